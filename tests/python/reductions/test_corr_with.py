import math
import re

import numpy as np
import pytest

import quorvin as qv


def pairs(s):
    return list(zip(list(s.index), [float(v) for v in s.tolist()]))


def same(got, want):
    assert [g[0] for g in got] == [w[0] for w in want], got
    for (_, g), (_, w) in zip(got, want):
        assert (math.isnan(g) and math.isnan(w)) or abs(g - w) < 1e-12, got


def two_frames():
    left = qv.DataFrame({"a": [1.0, 2, 3], "b": [1.0, 2, 4]})
    right = qv.DataFrame({"b": [2.0, 4, 8], "c": [3.0, 2, 1]})
    return left, right


@pytest.mark.parametrize(
    "drop, want",
    [(False, [("a", math.nan), ("b", 1.0), ("c", math.nan)]), (True, [("b", 1.0)])],
)
def test_frames_by_column_take_the_union_of_names(drop, want):
    left, right = two_frames()
    got = left.corrwith(right, drop=drop)
    assert got.name is None
    assert str(got.dtype) == "float64"
    same(pairs(got), want)


def test_drop_removes_any_nan_correlation():
    left = qv.DataFrame({"a": [1.0, 2, 3], "k": [5.0, 5, 5]})
    right = qv.DataFrame({"a": [1.0, 2, 3], "k": [1.0, 2, 3]})
    same(pairs(left.corrwith(right, drop=True)), [("a", 1.0)])


@pytest.mark.parametrize(
    "method, want",
    [("pearson", 0.5), (None, 0.5), ("spearman", 0.5), ("kendall", 1 / 3)],
)
def test_series_by_column_methods(method, want):
    df = qv.DataFrame({"x": [1.0, 2, 3], "y": [3.0, 1, 2]})
    got = df.corrwith(qv.Series([3.0, 2, 1]), method=method)
    same(pairs(got), [("x", -1.0), ("y", want)])


def test_integer_column_labels_stay_integers():
    df = qv.DataFrame({0: [1.0, 2, 3], 1: [3.0, 2, 1]})
    got = df.corrwith(qv.Series([1.0, 2, 3]))
    assert list(got.index) == [0, 1]
    assert all(type(label) is not str for label in got.index)
    same(pairs(got), [(0, 1.0), (1, -1.0)])


def test_series_by_row_matches_column_labels_with_the_series_index():
    df = qv.DataFrame({"p": [1.0, 3], "q": [2.0, 2], "r": [3.0, 1]}, index=["u", "v"])
    other = qv.Series([30.0, 10, 20], index=["r", "p", "q"])
    same(pairs(df.corrwith(other, axis=1)), [("u", 1.0), ("v", -1.0)])
    same(pairs(df.corrwith(other, axis="columns")), [("u", 1.0), ("v", -1.0)])
    # Integer column labels meet an integer index too.
    ints = qv.DataFrame({0: [1.0], 1: [2.0], 2: [4.0]})
    same(pairs(ints.corrwith(qv.Series([1.0, 2, 4]), axis=1)), [(0, 1.0)])


def test_frames_by_row_union_of_labels():
    left = qv.DataFrame({"a": [1.0, 2], "b": [2.0, 1], "c": [3.0, 0]}, index=[0, 1])
    right = qv.DataFrame({"a": [3.0, 1], "b": [2.0, 2], "c": [1.0, 3]}, index=[1, 2])
    got = left.corrwith(right, axis=1)
    # Label 1 is row 1 of the left frame and row 0 of the right one.
    same(pairs(got), [(0, math.nan), (1, 1.0), (2, math.nan)])


def test_frames_by_row_with_one_shared_column_is_all_nan():
    left = qv.DataFrame({"a": [1.0, 2], "b": [2.0, 1]})
    right = qv.DataFrame({"a": [1.0, 2], "z": [5.0, 5]})
    same(pairs(left.corrwith(right, axis=1)), [(0, math.nan), (1, math.nan)])
    assert len(left.corrwith(right, axis=1, drop=True)) == 0


def test_non_numeric_columns():
    df = qv.DataFrame({"a": [1.0, 2, 3], "s": ["x", "y", "z"], "t": np.array([1, 2, 3], dtype="timedelta64[ns]")})
    other = qv.Series([1.0, 2, 3])
    with pytest.raises(TypeError, match=re.escape("Could not convert non-numeric column 's' to float")):
        df.corrwith(other)
    same(pairs(df.corrwith(other, numeric_only=True)), [("a", 1.0)])
    # Along rows only the columns both frames share are looked at.
    shared = qv.DataFrame({"a": [1.0, 2, 3], "b": [3.0, 2, 1]})
    mixed = qv.DataFrame({"a": [1.0, 2, 3], "b": [3.0, 2, 1], "s": ["x", "y", "z"]})
    same(pairs(mixed.corrwith(shared, axis=1)), [(0, 1.0), (1, math.nan), (2, 1.0)])
    with pytest.raises(TypeError, match=re.escape("Could not convert non-numeric column 't' to float")):
        qv.DataFrame({"t": np.array([1, 2], dtype="timedelta64[ns]")}).corrwith(qv.Series([1.0, 2]))


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"other": [1, 2, 3]}, TypeError, "other must be a Series or DataFrame"),
        ({"other": qv.Series(["a", "b", "c"])}, ValueError, "could not convert non-numeric series to float"),
        ({"other": [1, 2], "method": "Kendall", "axis": 5}, ValueError, "unsupported correlation method: 'Kendall'"),
        ({"other": [1, 2], "axis": 2}, ValueError, "No axis named 2 for object type DataFrame"),
    ],
)
def test_refusals_in_order(kwargs, exc, message):
    df = qv.DataFrame({"a": [1.0, 2, 3]})
    with pytest.raises(exc, match=re.escape(message)):
        df.corrwith(**kwargs)


@pytest.mark.parametrize("kwargs", [{"drop": None}, {"numeric_only": 1}, {"method": 3}, {"foo": 1}])
def test_argument_conversion(kwargs):
    with pytest.raises(TypeError):
        qv.DataFrame({"a": [1.0, 2]}).corrwith(qv.Series([1.0, 2]), **kwargs)
