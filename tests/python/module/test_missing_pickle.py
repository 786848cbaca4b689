import pickle

import quorvin as qv


def test_missing_value_singletons_reduce_to_restore_and_unpickle_as_themselves():
    assert qv.NA.__reduce__() == (qv._restore, ("NA", None))
    for proto in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(qv.NA, protocol=proto)) is qv.NA
        assert pickle.loads(pickle.dumps(qv.NaT, protocol=proto)) is qv.NaT


def test_named_agg_belongs_to_the_module_and_pickles():
    import sys

    assert qv.NamedAgg.__module__ == "quorvin"
    agg = qv.NamedAgg(column="a", aggfunc="sum")
    for proto in range(pickle.HIGHEST_PROTOCOL + 1):
        back = pickle.loads(pickle.dumps(agg, protocol=proto))
        assert back == ("a", "sum")
        assert type(back) is sys.modules["quorvin"].NamedAgg
