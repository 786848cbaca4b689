import gc

import quorvin as qv


def test_frame_holding_its_own_indexers_is_collected():
    freed = []

    class Sentinel:
        def __del__(self):
            freed.append(True)

    for attr in ("loc", "iloc", "at", "iat"):
        df = qv.DataFrame({"a": [1, 2]})
        df.sentinel = Sentinel()
        df.keep = getattr(df, attr)  # the indexer holds the frame: a cycle
        del df
        gc.collect()
        assert freed.pop() is True, attr
