import datetime
import math
import re

import numpy as np
import pytest

import quorvin as qv


def cells(df):
    return [[float(x) for x in row] for row in df.to_numpy().tolist()]


def same(got, want):
    assert len(got) == len(want)
    for g_row, w_row in zip(got, want):
        for g, w in zip(g_row, w_row):
            assert (math.isnan(g) and math.isnan(w)) or abs(g - w) < 1e-12, (got, want)


# ---- DataFrame.corr ----


@pytest.mark.parametrize(
    "kwargs, want",
    [
        ({}, [[1.0, -1.0], [-1.0, 1.0]]),
        ({"method": None}, [[1.0, -1.0], [-1.0, 1.0]]),
        ({"method": "spearman"}, [[1.0, -1.0], [-1.0, 1.0]]),
        ({"method": "kendall", "min_periods": 2}, [[1.0, -1.0], [-1.0, 1.0]]),
        ({"min_periods": 4}, [[math.nan, math.nan], [math.nan, math.nan]]),
        ({"min_periods": 3}, [[1.0, -1.0], [-1.0, 1.0]]),
    ],
)
def test_frame_corr(kwargs, want):
    df = qv.DataFrame({"a": [1.0, 2, 3], "b": [3, 2, 1]})
    got = df.corr(**kwargs)
    assert list(got.columns) == ["a", "b"] and list(got.index) == ["a", "b"]
    same(cells(got), want)


@pytest.mark.parametrize(
    "method, min_periods, exc, message",
    [
        ("kendall", 3, NotImplementedError, "DataFrame.corr(min_periods=...) is not supported by quorvin yet"),
        ("spearman", 5, NotImplementedError, "DataFrame.corr(min_periods=...) is not supported by quorvin yet"),
        # The large min_periods is refused before the method is looked at.
        ("bogus", 10, NotImplementedError, "DataFrame.corr(min_periods=...) is not supported by quorvin yet"),
        ("Kendall", None, ValueError, "unsupported correlation method: 'Kendall'"),
        ("bogus", 2, ValueError, "unsupported correlation method: 'bogus'"),
    ],
)
def test_frame_corr_refusals(method, min_periods, exc, message):
    df = qv.DataFrame({"a": [1.0, 2, 3], "b": [3, 2, 1]})
    with pytest.raises(exc, match=re.escape(message)):
        df.corr(method=method, min_periods=min_periods)


@pytest.mark.parametrize(
    "kwargs",
    [{"method": len}, {"numeric_only": None}, {"numeric_only": 1}, {"min_periods": -1}, {"foo": 1}],
)
def test_frame_corr_argument_conversion(kwargs):
    with pytest.raises((TypeError, OverflowError)):
        qv.DataFrame({"a": [1.0, 2]}).corr(**kwargs)


def test_frame_corr_text_column_is_a_value_error():
    df = qv.DataFrame({"a": [1.0, 2, 3], "s": [None, "x", "y"]})
    with pytest.raises(ValueError, match=re.escape("could not convert string to float: 'x'")) as info:
        df.corr()
    assert "compatibility" not in str(info.value)
    assert list(df.corr(numeric_only=np.bool_(True)).columns) == ["a"]


# ---- DataFrame.cov ----


def test_cov_numeric_only_and_refusal():
    df = qv.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"], "c": [1.0, 0.0, 5.0]})
    with pytest.raises(ValueError, match=re.escape("could not convert string to float: 'x'")):
        df.cov()
    got = df.cov(numeric_only=True)
    assert list(got.index) == ["a", "c"] and list(got.columns) == ["a", "c"]
    same(cells(got), [[1.0, 2.0], [2.0, 7.0]])


@pytest.mark.parametrize(
    "column, shown",
    [
        ([None, None, None], ""),
        ([None, "x", "y"], "x"),
        (np.array(["NaT", "2020-01-01T05:00:00", "2020-01-03"], dtype="datetime64[ns]"), "2020-01-01 05:00:00"),
        ([datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)] * 3, "2020-01-01 00:00:00+00:00"),
    ],
)
def test_cov_refusal_quotes_first_present_value(column, shown):
    df = qv.DataFrame({"a": [1.0, 2, 3], "z": column, "s": ["later", "b", "c"]})
    with pytest.raises(ValueError, match="^" + re.escape(f"could not convert string to float: '{shown}'") + "$"):
        df.cov()


def test_cov_takes_durations_and_bools():
    df = qv.DataFrame({"t": np.array([1, 2, 4], dtype="timedelta64[ns]"), "b": [True, False, True]})
    got = df.cov()
    assert list(got.columns) == ["t", "b"]
    same(cells(got), [[7 / 3, 1 / 6], [1 / 6, 1 / 3]])


@pytest.mark.parametrize(
    "a, kwargs, want",
    [
        # No missing value: ddof divides as asked.
        ([1.0, 2, 3], {"ddof": 0}, [[2 / 3, 2 / 3], [2 / 3, 2 / 3]]),
        ([1.0, 2, 3], {"ddof": None}, [[1.0, 1.0], [1.0, 1.0]]),
        # A NaN anywhere makes every pair divide by its own count minus 1.
        ([1.0, 2, None], {"ddof": 0}, [[0.5, 0.5], [0.5, 1.0]]),
        ([1.0, 2, 3], {"min_periods": 10}, [[math.nan] * 2] * 2),
        ([1.0, 2, 3], {"min_periods": 3}, [[1.0, 1.0], [1.0, 1.0]]),
    ],
)
def test_cov_ddof_and_min_periods(a, kwargs, want):
    df = qv.DataFrame({"a": a, "b": [1.0, 2, 3]})
    same(cells(df.cov(**kwargs)), want)


def test_cov_shapes_of_degenerate_frames():
    empty_rows = qv.DataFrame({"a": qv.Series([], dtype="float64"), "b": qv.Series([], dtype="float64")}).cov()
    assert empty_rows.shape == (2, 2)
    same(cells(empty_rows), [[math.nan] * 2] * 2)
    assert qv.DataFrame({"s": ["x"]}).cov(numeric_only=True).shape == (0, 0)


def test_cov_keeps_integer_column_labels():
    got = qv.DataFrame({0: [1.0, 2, 3], 1: [1, 0, 5]}).cov()
    assert list(got.index) == [0, 1] and list(got.columns) == [0, 1]
    ranged = qv.DataFrame(np.array([[1.0, 2], [3, 1], [0, 5]])).cov()
    assert type(ranged.index).__name__ == "RangeIndex" and list(ranged.index) == [0, 1]
    sub = qv.DataFrame({0: [1.0, 2, 3], 1: ["x", "y", "z"], 2: [1, 0, 5]}).cov(numeric_only=True)
    assert list(sub.index) == [0, 2] and list(sub.columns) == [0, 2]


def test_corr_and_cov_leave_the_frame_unchanged():
    df = qv.DataFrame({"a": [1.0, None, 3], "b": [1, 2, 3]})
    df.corr()
    df.cov(ddof=0)
    assert list(df.columns) == ["a", "b"]
    assert df["b"].tolist() == [1, 2, 3]
