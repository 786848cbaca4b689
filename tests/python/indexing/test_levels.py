import math
import re

import numpy as np
import pytest

import quorvin as qv


def three_levels():
    return qv.DataFrame(
        {"a": ["p", "q", "p"], "b": [2, 1, 1], "c": ["z", "y", "x"], "v": [1, 2, 3]}
    ).set_index(["a", "b", "c"])


def rows(frame):
    return list(frame.index)


@pytest.mark.parametrize(
    "level, exc, message",
    [
        (-4, IndexError, "Too many levels: Index has only 3 levels, -4 is not a valid level number"),
        (3, IndexError, "Too many levels: Index has only 3 levels, not 4"),
        (10**30, TypeError, "int"),  # too large for a position, and not a name either
        ("nope", KeyError, "Level nope not found"),
        ("A", KeyError, "Level A not found"),
        (2.0, TypeError, "float"),
        (("a", "b"), TypeError, "tuple"),
        (["a", 7], IndexError, "Too many levels: Index has only 3 levels, not 8"),
    ],
)
def test_level_refusals_on_many_levels(level, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        three_levels().sort_index(level=level)


@pytest.mark.parametrize(
    "level, expected",
    [
        (-1, [("p", 1, "x"), ("q", 1, "y"), ("p", 2, "z")]),  # c, then a and b
        (-3, [("p", 1, "x"), ("p", 2, "z"), ("q", 1, "y")]),
        (True, [("p", 1, "x"), ("q", 1, "y"), ("p", 2, "z")]),  # position 1
        (np.int64(1), [("p", 1, "x"), ("q", 1, "y"), ("p", 2, "z")]),
        ("b", [("p", 1, "x"), ("q", 1, "y"), ("p", 2, "z")]),
        ([1, "a", 1], [("p", 1, "x"), ("q", 1, "y"), ("p", 2, "z")]),
        ([], [("p", 1, "x"), ("p", 2, "z"), ("q", 1, "y")]),
    ],
)
def test_levels_resolve_by_position_name_and_list(level, expected):
    assert rows(three_levels().sort_index(level=level)) == expected


def test_integer_level_is_a_position_even_when_a_name_is_an_integer():
    df = qv.DataFrame({1: ["b", "a"], 0: [1, 2], "v": [1, 2]}).set_index([1, 0])
    # 0 is the first level (named 1); "0" is the level whose name prints as 0.
    assert rows(df.sort_index(level=0, sort_remaining=False)) == [("a", 2), ("b", 1)]
    assert rows(df.sort_index(level="0", sort_remaining=False)) == [("b", 1), ("a", 2)]


@pytest.mark.parametrize(
    "level, exc, message",
    [
        (1, IndexError, "Too many levels: Index has only 1 level, not 2"),
        (-2, IndexError, "Too many levels: Index has only 1 level, -2 is not a valid level number"),
        ("y", KeyError, "Requested level (y) does not match index name (x)"),
    ],
)
def test_flat_index_level_refusals(level, exc, message):
    df = qv.DataFrame({"v": [1, 2]}, index=[2, 1]).rename_axis("x")
    with pytest.raises(exc, match=re.escape(message)):
        df.sort_index(level=level)


def test_flat_index_names_its_one_level():
    df = qv.DataFrame({"v": [1, 2]}, index=[2, 1]).rename_axis("x")
    for level in (0, -1, "x"):
        assert rows(df.sort_index(level=level)) == [1, 2]
    # an empty sequence of directions means ascending
    assert rows(df.sort_index(ascending=[])) == [1, 2]
    unnamed = qv.DataFrame({"v": [1, 2]}, index=[2, 1])
    with pytest.raises(KeyError, match=re.escape("Requested level (None) does not match index name (None)")):
        unnamed.sort_index(level="None")


def test_swaplevel_defaults_exchange_last_two_levels():
    swapped = three_levels().swaplevel()
    assert rows(swapped) == [("p", "z", 2), ("q", "y", 1), ("p", "x", 1)]
    assert list(swapped.reset_index().columns) == ["a", "c", "b", "v"]


def two_levels():
    return qv.DataFrame({"a": [2, 1, 1], "b": ["x", "y", "x"], "v": [1, 2, 3]}).set_index(["a", "b"])


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"level": "a"}, [(1, "x"), (1, "y"), (2, "x")]),
        ({"level": "a", "sort_remaining": False}, [(1, "y"), (1, "x"), (2, "x")]),
        ({"level": [1, 0], "ascending": [False, True]}, [(1, "y"), (1, "x"), (2, "x")]),
        # a sequence without levels pairs with the leading levels only; ties keep their order
        ({"ascending": [False]}, [(2, "x"), (1, "y"), (1, "x")]),
        # one direction serves the listed level and the remaining ones
        ({"level": "b", "ascending": False}, [(1, "y"), (2, "x"), (1, "x")]),
    ],
)
def test_sort_index_by_level_orders(kwargs, expected):
    assert rows(two_levels().sort_index(**kwargs)) == expected


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"level": [0, 1], "ascending": [False]}, ValueError, "level must have same length as ascending"),
        ({"ascending": "yes"}, TypeError, "ascending must be a bool or sequence of bools"),
        ({"ascending": [True, 1]}, TypeError, "ascending must be a bool or sequence of bools"),
        ({"na_position": "middle"}, ValueError, "invalid na_position: middle"),
        # level errors are found before na_position is read
        ({"level": "zz", "na_position": "middle"}, KeyError, "Level zz not found"),
    ],
)
def test_sort_index_by_level_refusals(kwargs, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        two_levels().sort_index(**kwargs)


def test_sort_index_missing_level_labels_and_inplace():
    df = qv.DataFrame({"a": [1.0, math.nan, 2.0], "b": [1, 2, 3], "v": [1, 2, 3]}).set_index(["a", "b"])
    for ascending in (True, False):
        first = rows(df.sort_index(level="a", na_position="first", ascending=ascending))[0]
        assert math.isnan(first[0])
        last = rows(df.sort_index(level="a", ascending=ascending))[-1]
        assert math.isnan(last[0])
    assert df.sort_index(level="b", ascending=False, inplace=True) is None
    assert df["v"].tolist() == [3, 2, 1]


def multi_columns():
    # Columns (top, sub) from a transposed frame whose rows carry those two levels.
    f = qv.DataFrame({"top": ["a", "b"], "sub": ["x", "y"], "v": [1, 3], "w": [2, 4]}).set_index(["top", "sub"])
    return f.T.rename_axis("id")


@pytest.mark.parametrize(
    "kwargs, first",
    [
        ({}, ("id", "")),
        ({"col_level": 1, "col_fill": "x"}, ("x", "id")),
        ({"col_level": "sub", "col_fill": "x"}, ("x", "id")),
        ({"col_level": -1}, ("", "id")),
        ({"col_fill": None}, ("id", "id")),
        ({"col_level": None, "col_fill": 7}, ("id", 7)),
    ],
)
def test_reset_index_column_levels(kwargs, first):
    out = multi_columns().reset_index(**kwargs)
    assert list(out.columns) == [first, ("a", "x"), ("b", "y")]
    assert out.to_numpy().tolist() == [["v", 1, 3], ["w", 2, 4]]


def test_reset_index_column_level_refusals_and_flat_columns():
    with pytest.raises(KeyError, match=re.escape("Level nope not found")):
        multi_columns().reset_index(col_level="nope")
    with pytest.raises(IndexError, match=re.escape("Too many levels: Index has only 2 levels, not 3")):
        multi_columns().reset_index(col_level=2)
    flat = qv.DataFrame({"v": [1, 2]}, index=[5, 6]).rename_axis("id")
    out = flat.reset_index(col_level="nope", col_fill=object())
    assert list(out.columns) == ["id", "v"]
    # no column is moved when it is dropped: the arguments are not read
    assert list(multi_columns().reset_index(drop=True, col_level="nope").columns) == [("a", "x"), ("b", "y")]


def test_sort_index_level_with_key_on_multiindex_is_refused():
    with pytest.raises(NotImplementedError, match=re.escape("DataFrame.sort_index(level=...) with key or axis=1")):
        two_levels().sort_index(level="a", key=lambda i: i)
