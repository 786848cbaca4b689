import sys

import numpy as np
import pytest

import quorvin as q


def entries(series):
    """(label, bytes) pairs of a memory_usage result."""
    return [(label, int(v)) for label, v in q.DataFrame({"v": series}).to_records()]


def range_bytes(start, stop, step):
    return sum(sys.getsizeof(o) for o in (range(start, stop, step), start, stop, step))


@pytest.mark.parametrize("deep", [False, True])
def test_range_index_counts_the_range_object(deep):
    df = q.DataFrame({"a": [1, 2, 3]})
    assert entries(df.memory_usage(deep=deep)) == [("Index", range_bytes(0, 3, 1)), ("a", 24)]


def test_without_index():
    df = q.DataFrame({"a": [1, 2, 3], "b": [1.0, 2.0, 3.0]})
    assert entries(df.memory_usage(index=False)) == [("a", 24), ("b", 24)]


@pytest.mark.parametrize(
    "make, shallow, deep",
    [
        (lambda: q.DataFrame({"c": np.array([1, 2, 3], dtype="int8")}), 3, 3),
        (lambda: q.DataFrame({"c": np.array([1, 2, 3], dtype="uint16")}), 6, 6),
        (lambda: q.DataFrame({"c": [1, None, 3]}).astype("Int64"), 27, 27),
        (lambda: q.DataFrame({"c": [True, None, False]}).astype("boolean"), 6, 6),
        (lambda: q.DataFrame({"c": [True, False, True]}), 3, 3),
        (lambda: q.DataFrame({"c": ["ab", "c", "def"]}).astype("string"), 24, 6),
        (
            lambda: q.DataFrame({"c": ["ab", "c", "def"]}),
            24,
            24 + sum(sys.getsizeof(s) for s in ("ab", "c", "def")),
        ),
    ],
)
def test_column_counts(make, shallow, deep):
    df = make()
    assert entries(df.memory_usage(index=False)) == [("c", shallow)]
    assert entries(df.memory_usage(index=False, deep=True)) == [("c", deep)]


def test_object_index_deep():
    df = q.DataFrame({"a": [1, 2]}, index=["x", "yy"])
    assert entries(df.memory_usage())[0] == ("Index", 16)
    deep = 16 + sys.getsizeof("x") + sys.getsizeof("yy")
    assert entries(df.memory_usage(deep=True))[0] == ("Index", deep)


def test_duplicate_names_counted_per_column():
    df = q.DataFrame([[1, "abc"], [2, "d"]], columns=["x", "x"])
    deep = 16 + sys.getsizeof("abc") + sys.getsizeof("d")
    assert entries(df.memory_usage(index=False, deep=True)) == [("x", 16), ("x", deep)]


def test_frame_without_columns():
    df = q.DataFrame(index=[0, 1])
    assert [label for label, _ in entries(df.memory_usage())] == ["Index"]


@pytest.mark.parametrize("kwargs, name", [({"index": 1}, "index"), ({"deep": "yes"}, "deep")])
def test_arguments_must_be_bools(kwargs, name):
    with pytest.raises(TypeError, match=name):
        q.DataFrame({"a": [1]}).memory_usage(**kwargs)
    assert entries(q.DataFrame({"a": [1]}).memory_usage(index=np.bool_(False))) == [("a", 8)]
