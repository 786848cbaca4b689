import math
import re

import numpy as np
import pytest

import quorvin as qv

NAN = float("nan")


def rows(frame):
    return list(frame.index), frame.to_numpy().tolist()


def index_of(series):
    return list(qv.DataFrame({"v": series}).index)


def same(a, b):
    return all((x == y) or (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y))
               for x, y in zip(a, b)) and len(a) == len(b)


def sample():
    return qv.DataFrame({"a": [3, 1, 2, 1], "b": [1.0, NAN, 2.0, 5.0], "c": ["x", "y", "z", "y"]})


@pytest.mark.parametrize(
    "kwargs, order",
    [
        ({"by": "a"}, [1, 3, 2, 0]),
        ({"by": "a", "ascending": False}, [0, 2, 1, 3]),
        ({"by": ["a", "b"], "ascending": [True, False]}, [3, 1, 2, 0]),
        ({"by": "b"}, [0, 2, 3, 1]),
        ({"by": "b", "na_position": "first"}, [1, 0, 2, 3]),
        ({"by": "b", "ascending": False, "na_position": "first"}, [1, 3, 2, 0]),
        ({"by": ["c", "a"]}, [0, 1, 3, 2]),
        ({"by": "a", "key": lambda s: -s.to_numpy()}, [0, 2, 1, 3]),
    ],
)
def test_sort_values_orders_rows_stably(kwargs, order):
    labels, _ = rows(sample().sort_values(**kwargs))
    assert labels == order


def test_sort_values_ignore_index_and_inplace():
    df = sample()
    out = df.sort_values("a", ignore_index=True)
    assert list(out.index) == [0, 1, 2, 3]
    assert [r[0] for r in out.to_numpy().tolist()] == [1, 1, 2, 3]
    assert df.sort_values("a", inplace=True) is None
    assert list(df.index) == [1, 3, 2, 0]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"by": 5}, TypeError, "by must be a string or list of strings"),
        ({"by": []}, ValueError, "Must pass at least one column to sort by"),
        ({"by": ["a", "b"], "ascending": [True]}, ValueError,
         "Length of ascending (1) must match the length of by (2)"),
        ({"by": "a", "ascending": "yes"}, TypeError, "ascending must be a bool or list of bools"),
        ({"by": "a", "axis": 1}, ValueError, "No axis named 1 for object type DataFrame (axis=1 sort not supported)"),
        ({"by": "a", "axis": "x"}, ValueError, "No axis named x for object type DataFrame"),
        ({"by": "a", "kind": "bubble"}, ValueError, "sort kind must be one of 'quick', 'heap', or 'stable' (got 'bubble')"),
        ({"by": "a", "na_position": "middle"}, ValueError,
         "sort_values: na_position must be 'first' or 'last', got 'middle'"),
        ({"by": "zz"}, KeyError, "column 'zz' not found"),
        ({"by": "a", "inplace": 1}, TypeError, "inplace"),
        ({"by": "a", "key": lambda s: s.to_numpy()[:2]}, ValueError,
         "User-provided `key` function must not change the shape of the array."),
    ],
)
def test_sort_values_refusals_leave_the_frame(kwargs, exc, message):
    df = sample()
    with pytest.raises(exc, match=re.escape(message)):
        df.sort_values(**{**kwargs, "inplace": kwargs.get("inplace", True)})
    assert list(df.index) == [0, 1, 2, 3]


def test_sort_values_unknown_keyword():
    with pytest.raises(TypeError, match="got an unexpected keyword argument"):
        sample().sort_values("a", colour=1)


def test_sort_index_flat_and_columns():
    df = qv.DataFrame({"b": [1, 2, 3], "a": [4, 5, 6]}, index=[2, 0, 1])
    assert list(df.sort_index().index) == [0, 1, 2]
    assert list(df.sort_index(ascending=False).index) == [2, 1, 0]
    by_cols = df.sort_index(axis=1)
    assert list(by_cols.columns) == ["a", "b"]
    assert by_cols.to_numpy().tolist() == [[4, 1], [5, 2], [6, 3]]
    assert list(df.sort_index(axis="columns", ignore_index=True).columns) == [0, 1]
    assert list(df.sort_index(key=lambda i: -i.to_numpy() if hasattr(i, "to_numpy") else [-x for x in i]).index) == [2, 1, 0]


def test_sort_index_missing_labels_and_inplace():
    df = qv.DataFrame({"v": [1, 2, 3]}, index=[2.0, NAN, 1.0])
    assert same(list(df.sort_index().index), [1.0, 2.0, NAN])
    assert same(list(df.sort_index(na_position="first").index), [NAN, 1.0, 2.0])
    assert df.sort_index(inplace=True) is None
    assert same(list(df.index), [1.0, 2.0, NAN])
    assert df.to_numpy().tolist() == [[3], [1], [2]]


def test_sort_index_multiindex_levels():
    df = qv.DataFrame({"k1": ["b", "a", "b", "a"], "k2": [1, 2, 0, 1], "v": [10, 20, 30, 40]}).set_index(["k1", "k2"])
    assert list(df.sort_index().index) == [("a", 1), ("a", 2), ("b", 0), ("b", 1)]
    assert list(df.sort_index(level="k2").index) == [("b", 0), ("a", 1), ("b", 1), ("a", 2)]
    assert list(df.sort_index(ascending=[True, False]).index) == [("a", 2), ("a", 1), ("b", 1), ("b", 0)]
    with pytest.raises(ValueError, match="level must have same length as ascending"):
        df.sort_index(level=["k1"], ascending=[True, False])
    with pytest.raises(KeyError, match="Level zz not found"):
        df.sort_index(level="zz")


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"level": 1}, IndexError, "Too many levels: Index has only 1 level, not 2"),
        ({"axis": 1, "key": abs}, NotImplementedError,
         "DataFrame.sort_index(axis=1, key=...) is not supported by quorvin yet"),
        ({"na_position": "x"}, ValueError, "sort_index: na_position must be 'first' or 'last', got 'x'"),
        ({"axis": 2}, ValueError, "No axis named 2 for object type DataFrame"),
        ({"sort_remaining": 1}, TypeError, "sort_remaining"),
    ],
)
def test_sort_index_refusals(kwargs, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        sample().sort_index(**kwargs)


@pytest.mark.parametrize(
    "subset, keep, flags",
    [
        (None, None, [False, False, False, False]),
        (["a", "c"], "first", [False, False, False, True]),
        (["a", "c"], "last", [False, True, False, False]),
        (["a", "c"], False, [False, True, False, True]),
        ("c", "first", [False, False, False, True]),
        (("a",), "first", [False, False, False, True]),
    ],
)
def test_duplicated_keep_rules(subset, keep, flags):
    out = sample().duplicated(subset=subset, keep=keep)
    assert out.to_numpy().tolist() == flags
    assert index_of(out) == [0, 1, 2, 3]


def test_duplicated_missing_values_are_equal_and_labels_resolve():
    df = qv.DataFrame({1: [NAN, NAN, 1.0], "s": ["a", "a", "a"]})
    assert df.duplicated().to_numpy().tolist() == [False, True, False]
    assert df.duplicated(subset=[1]).to_numpy().tolist() == [False, True, False]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"subset": 5}, TypeError, "subset must be a column name or list of column names"),
        ({"subset": [5]}, TypeError, "subset must be a column name or list of column names"),
        ({"keep": "middle"}, ValueError, 'keep must be either "first", "last" or False'),
        ({"keep": True}, ValueError, 'keep must be either "first", "last" or False'),
        ({"subset": ["zz"]}, ValueError, "compatibility gate rejected operation: column 'zz' not found"),
    ],
)
def test_duplicated_and_drop_duplicates_refusals(kwargs, exc, message):
    df = sample()
    with pytest.raises(exc, match=re.escape(message)):
        df.duplicated(**kwargs)
    with pytest.raises(exc, match=re.escape(message)):
        df.drop_duplicates(**kwargs, inplace=True)
    assert list(df.index) == [0, 1, 2, 3]


def test_drop_duplicates_results():
    df = sample()
    assert rows(df.drop_duplicates(subset="a"))[0] == [0, 1, 2]
    assert rows(df.drop_duplicates(subset=["a"], keep="last"))[0] == [0, 2, 3]
    assert rows(df.drop_duplicates(subset=["a", "c"], keep=False))[0] == [0, 2]
    assert rows(df.drop_duplicates(subset="a", ignore_index=True))[0] == [0, 1, 2]
    assert df.drop_duplicates(subset="c", inplace=True) is None
    assert list(df.index) == [0, 1, 2]


def test_nsmallest():
    df = qv.DataFrame({"a": [5, 1, 5, 3, 1], "b": [2.0, NAN, 1.0, 0.0, 7.0], "t": list("vwxyz")})
    assert rows(df.nsmallest(2, "a"))[0] == [1, 4]
    assert rows(df.nsmallest(2, "a", keep="last"))[0] == [4, 1]
    assert rows(df.nsmallest(1, "a", keep="all"))[0] == [1, 4]
    assert rows(df.nsmallest(9, "b"))[0] == [3, 2, 0, 4]
    assert rows(df.nsmallest(3, ["a", "b"], keep="bogus"))[0] == [4, 1, 3]
    assert rows(df.nsmallest(0, "a"))[0] == []


@pytest.mark.parametrize(
    "args, kwargs, exc, message",
    [
        ((2, []), {}, ValueError, "columns cannot be empty"),
        ((-1, "a"), {}, OverflowError, "argument 'n': can't convert negative int to unsigned"),
        (("2", "a"), {}, TypeError, "argument 'n'"),
        ((2, "a"), {"keep": "middle"}, ValueError,
         "nsmallest_keep: invalid keep='middle', must be 'first', 'last', or 'all'"),
        ((2, "t"), {}, TypeError, "Column 't' has dtype object, cannot use method 'nsmallest' with this dtype"),
        ((2, "a"), {"keep": 1}, TypeError, "keep"),
    ],
)
def test_nsmallest_refusals(args, kwargs, exc, message):
    df = qv.DataFrame({"a": [5, 1], "t": ["x", "y"]})
    with pytest.raises(exc, match=re.escape(message)):
        df.nsmallest(*args, **kwargs)


def test_value_counts():
    df = qv.DataFrame({"a": [3, 1, 2, 1, 1], "b": ["x", "y", "y", "y", "x"]})
    counts = df.value_counts(subset="a")
    assert counts.to_numpy().tolist() == [3, 1, 1]
    assert index_of(counts) == [1, 2, 3]
    assert df.value_counts(subset="a", ascending=True).to_numpy().tolist() == [1, 1, 3]
    shares = df.value_counts(subset="a", normalize=True, sort=False)
    assert shares.to_numpy().tolist() == [0.6, 0.2, 0.2]  # key order when unsorted
    both = df.value_counts()
    assert both.to_numpy().tolist() == [2, 1, 1, 1]
    listed = df.value_counts(subset=["a"])
    assert listed.to_numpy().tolist() == [3, 1, 1]


def test_value_counts_dropna():
    df = qv.DataFrame({"a": [1.0, NAN, NAN]})
    assert df.value_counts(subset="a").to_numpy().tolist() == [1]
    assert sorted(df.value_counts(subset="a", dropna=False).to_numpy().tolist()) == [1, 2]
    with pytest.raises(TypeError, match="normalize"):
        df.value_counts(normalize="yes")


def test_first_and_last_valid_index():
    df = qv.DataFrame({"a": [NAN, 1.0, NAN, NAN], "b": [None, None, "x", None]}, index=list("pqrs"))
    assert df.first_valid_index() == "q"
    assert df.last_valid_index() == "r"
    empty = qv.DataFrame({"a": [NAN, NAN]})
    assert empty.first_valid_index() is None and empty.last_valid_index() is None
    assert qv.DataFrame().first_valid_index() is None


def test_in_place_methods_refuse_while_borrowed():
    df = sample()

    def key(series):
        df.sort_values("a", inplace=True)
        return series

    with pytest.raises(RuntimeError, match="Already borrowed"):
        df.sort_values("b", key=key)
    assert list(df.index) == [0, 1, 2, 3]
