import pickle

import quorvin as qv


def test_missing_value_singletons_reduce_to_restore_and_unpickle_as_themselves():
    assert qv.NA.__reduce__() == (qv._restore, ("NA", None))
    for proto in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(qv.NA, protocol=proto)) is qv.NA
        assert pickle.loads(pickle.dumps(qv.NaT, protocol=proto)) is qv.NaT
