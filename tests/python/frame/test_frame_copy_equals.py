"""DataFrame.copy and DataFrame.equals."""
import numpy as np
import pytest

import quorvin as qv


def test_copy_is_independent_both_ways():
    df = qv.DataFrame({"a": [1, 2], "b": [3.0, 4.0]})
    c = df.copy()
    assert c is not df and c.equals(df)
    c["a"] = [9, 9]
    assert list(df["a"].to_numpy()) == [1, 2]
    df["b"] = [0.0, 0.0]
    assert list(c["b"].to_numpy()) == [3.0, 4.0]


def test_copy_arguments():
    df = qv.DataFrame({"a": [1]})
    assert df.copy(deep=np.bool_(True)).equals(df)
    with pytest.raises(NotImplementedError) as info:
        df.copy(deep=False)
    assert str(info.value) == ("DataFrame.copy(deep=False) (a shallow copy sharing the original's data)"
                               " is not supported by quorvin yet")
    for bad in (None, 1):
        with pytest.raises(TypeError, match="deep"):
            df.copy(deep=bad)
    with pytest.raises(TypeError, match="unexpected keyword argument"):
        df.copy(shallow=True)


def test_copy_keeps_flags_and_drops_attrs():
    df = qv.DataFrame({"a": [1]}).set_flags(allows_duplicate_labels=False)
    df.attrs["k"] = 1
    c = df.copy()
    assert c.flags.allows_duplicate_labels is False and c.attrs == {}


@pytest.mark.parametrize(
    "left, right, want",
    [
        (lambda: qv.DataFrame({"a": [1.0, np.nan]}), lambda: qv.DataFrame({"a": [1.0, np.nan]}), True),
        (lambda: qv.DataFrame({"a": ["x", None]}), lambda: qv.DataFrame({"a": ["x", None]}), True),
        (lambda: qv.DataFrame({"a": [1, 2]}), lambda: qv.DataFrame({"a": [1.0, 2.0]}), False),
        (lambda: qv.DataFrame({"a": [1], "b": [2]}), lambda: qv.DataFrame({"b": [2], "a": [1]}), False),
        (lambda: qv.DataFrame({"a": [1]}, index=["x"]), lambda: qv.DataFrame({"a": [1]}, index=["y"]), False),
        (lambda: qv.DataFrame({"a": [1]}), lambda: qv.DataFrame({"a": [1], "b": [1]}), False),
        (lambda: qv.DataFrame({"a": [1]}), lambda: qv.DataFrame({"a": [1, 1]}), False),
        (lambda: qv.DataFrame({"a": [1]}), lambda: qv.DataFrame({"b": [1]}), False),
        (lambda: qv.DataFrame(), lambda: qv.DataFrame(), True),
        (lambda: qv.DataFrame({"a": [True, False]}), lambda: qv.DataFrame({"a": [True, True]}), False),
        (lambda: qv.DataFrame({"a": [1, None]}).astype("Int64"), lambda: qv.DataFrame({"a": [1, None]}).astype("Int64"), True),
        (lambda: qv.DataFrame({"a": [1, None]}).astype("Int64"), lambda: qv.DataFrame({"a": [1, 2]}).astype("Int64"), False),
        # One frame from a 2-D block, the other from lists: the storages differ, the values agree.
        (lambda: qv.DataFrame(np.array([[1.0, np.nan], [3.0, 4.0]]), columns=["a", "b"]),
         lambda: qv.DataFrame({"a": [1.0, 3.0], "b": [np.nan, 4.0]}), True),
        (lambda: qv.DataFrame(np.array([[1, 2], [3, 4]]), columns=["a", "b"]),
         lambda: qv.DataFrame({"a": [1, 3], "b": [2, 5]}), False),
    ],
)
def test_equals(left, right, want):
    assert left().equals(right()) is want
    assert right().equals(left()) is want


def test_equals_compares_namesakes_by_position():
    a = qv.DataFrame(np.array([[1, 2], [3, 4]]), columns=["a", "a"])
    b = qv.DataFrame(np.array([[1, 9], [3, 4]]), columns=["a", "a"])
    assert a.equals(a.copy())
    assert a.equals(b) is False and b.equals(a) is False


def test_copy_with_duplicate_names_keeps_each_column():
    a = qv.DataFrame(np.array([[1, 2], [3, 4]]), columns=["a", "a"])
    c = a.copy()
    assert [list(s.to_numpy()) for _, s in c.items()] == [[1, 3], [2, 4]]


def test_equals_refuses_other_kinds():
    df = qv.DataFrame({"a": [1]})
    for other in (qv.Series([1]), 1, None):
        with pytest.raises(TypeError, match="other"):
            df.equals(other)
