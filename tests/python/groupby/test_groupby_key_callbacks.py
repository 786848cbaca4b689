"""Key callables and iterables run user code; groupby no longer holds the frame borrowed
while they run, so a key that changes the frame gave "Already borrowed". The grouping
reads the frame as it was when groupby was called."""
import quorvin as qv


def test_a_callable_key_may_change_the_frame():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})

    def key(i):
        df["a"] = [5, 5, 5]
        return i % 2

    r = df.groupby(key).sum()
    assert list(r.index) == [0, 1]
    assert r["a"].tolist() == [4, 2]
    assert r["b"].tolist() == [10.0, 5.0]
    assert df["a"].tolist() == [5, 5, 5]


def test_a_key_iterable_may_change_the_frame():
    df = qv.DataFrame({"a": [1, 2, 1], "b": [4.0, 5.0, 6.0]})

    class Keys(list):
        def __iter__(self):
            df["c"] = 1
            return super().__iter__()

    r = df.groupby(["a", Keys([0, 0, 1])]).size()
    assert r.tolist() == [1, 1, 1]
    assert "c" in list(df.columns)
