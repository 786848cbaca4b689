import datetime
import math

import numpy as np
import pytest

import quorvin as qv

NUMERIC_ROWS = ["count", "mean", "std", "min", "25%", "50%", "75%", "max"]
OBJECT_ROWS = ["count", "unique", "top", "freq"]
UNION_ROWS = OBJECT_ROWS + ["mean", "std", "min", "25%", "50%", "75%", "max"]

needs_series_statistics = pytest.mark.skipif(
    not all(hasattr(qv.Series, m) for m in ("count", "mean", "min", "max")),
    reason="the datetime rows are computed through Series.count, mean, min and max",
)


def cells(df):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in df.to_numpy().tolist()]


def column(df, j):
    return [row[j] for row in cells(df)]


def dtype_names(df):
    return [type(t).__name__ if not isinstance(t, np.dtype) else str(t) for t in df.dtypes]


def mixed():
    return qv.DataFrame({
        "i": [1, 2, 3],
        "n": qv.Series([1, None, 3], dtype="Int64"),
        "f": [0.5, 1.5, 2.5],
        "s": ["x", "y", "x"],
        "b": [True, False, True],
    })


@pytest.mark.parametrize(
    "kwargs, columns, rows",
    [
        ({}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": []}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": None, "exclude": ()}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": "int64"}, ["i"], NUMERIC_ROWS),
        ({"include": "int"}, ["i"], NUMERIC_ROWS),
        ({"include": float}, ["f"], NUMERIC_ROWS),
        ({"include": np.float64}, ["f"], NUMERIC_ROWS),
        ({"include": "number"}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": "numeric"}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": np.number}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": ["object"]}, ["s"], OBJECT_ROWS),
        ({"include": "O"}, ["s"], OBJECT_ROWS),
        ({"include": str}, ["s"], OBJECT_ROWS),
        ({"include": "bool"}, ["b"], OBJECT_ROWS),
        ({"exclude": "number"}, ["s", "b"], OBJECT_ROWS),
        ({"include": ("int64", "object")}, ["i", "s"], UNION_ROWS),
        ({"include": "all"}, ["i", "n", "f", "s", "b"], UNION_ROWS),
        ({"include": "all", "exclude": ["object", "bool"]}, ["i", "n", "f"], NUMERIC_ROWS),
        ({"include": "category"}, [], NUMERIC_ROWS),
        ({"include": "timedelta"}, [], NUMERIC_ROWS),
    ],
)
def test_selection_and_layout(kwargs, columns, rows):
    d = mixed().describe(**kwargs)
    assert list(d.columns) == columns
    assert list(d.index) == rows


def test_union_layout_cells():
    d = qv.DataFrame({"a": [1, 2, 3], "s": ["x", "y", "x"]}).describe(include="all")
    assert list(d.index) == UNION_ROWS
    assert column(d, 0) == [3.0, None, None, None, 2.0, 1.0, 1.0, 1.5, 2.0, 2.5, 3.0]
    assert column(d, 1) == [3, 2, "x", 2] + [None] * 7


def test_nullable_numbers_come_out_nullable_float_in_the_union_layout():
    d = mixed().describe(include="all")
    assert dtype_names(d)[:3] == ["float64", "Float64Dtype", "float64"]
    assert column(d, 1)[4:6] == [2.0, 1.4142135623730951]


def test_only_text_columns_are_counted():
    d = qv.DataFrame({"s": ["a", "b", "a"], "t": ["u", "u", "v"]}).describe()
    assert list(d.index) == OBJECT_ROWS
    assert cells(d) == [[3, 3], [2, 2], ["a", "u"], [2, 2]]


def test_zoned_datetimes_are_left_out_beside_numbers():
    utc = datetime.timezone.utc
    df = qv.DataFrame({"a": [1, 2], "t": [datetime.datetime(2020, 1, 1, tzinfo=utc)] * 2})
    d = df.describe()
    assert list(d.columns) == ["a"] and list(d.index) == NUMERIC_ROWS
    alone = qv.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=utc)] * 2, "s": ["a", "b"]}).describe()
    assert list(alone.columns) == ["t", "s"] and list(alone.index) == OBJECT_ROWS


@pytest.mark.parametrize(
    "percentiles, rows",
    [
        ([0.1], ["count", "mean", "std", "min", "10%", "50%", "max"]),
        ((0.9, 0.125), ["count", "mean", "std", "min", "12.5%", "50%", "90%", "max"]),
        ([], ["count", "mean", "std", "min", "50%", "max"]),
    ],
)
def test_percentile_rows(percentiles, rows):
    d = qv.DataFrame({"a": [1.0, 2.0, 3.0, 4.0]}).describe(percentiles=percentiles)
    assert list(d.index) == rows
    d = qv.DataFrame({"a": [1.0, 2.0, 3.0, 4.0], "s": list("abcd")}).describe(percentiles=percentiles, include="all")
    assert list(d.index) == OBJECT_ROWS + rows[1:]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"percentiles": "0.5"}, TypeError, "argument 'percentiles': Can't extract `str` to `Vec`"),
        ({"percentiles": [1.5]}, ValueError, "describe: percentiles should all be in the interval [0, 1]"),
        ({"percentiles": [0.3, 0.3]}, ValueError, "describe: percentiles cannot contain duplicates"),
        ({"include": "Int64"}, TypeError, "data type 'Int64' not understood"),
        ({"include": ["number", "float32"]}, TypeError, "data type 'float32' not understood"),
        ({"exclude": "Float64"}, TypeError, "data type 'Float64' not understood"),
        ({"include": 3}, TypeError, "data type '3' not understood"),
        ({"foo": 1}, TypeError, "DataFrame.describe() got an unexpected keyword argument 'foo'"),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        mixed().describe(**kwargs)
    assert str(info.value).endswith(message)


def test_object_only_paths_ignore_percentiles():
    d = mixed().describe(percentiles=[1.5], include="object")
    assert list(d.index) == OBJECT_ROWS


def test_namesakes_are_each_described_by_their_own_kind():
    df = qv.DataFrame([[1, "x", 2.5], [2, "y", 3.5]], columns=["a", "a", "b"])
    d = df.describe(include="all")
    assert list(d.columns) == ["a", "a", "b"]
    assert list(d.index) == UNION_ROWS
    assert column(d, 0)[:5] == [2.0, None, None, None, 1.5]
    assert column(d, 1)[:5] == [2, 2, "x", 1, None]
    numbers = qv.DataFrame([[1, 2.0], [3, 4.0]], columns=["a", "a"]).describe()
    assert list(numbers.columns) == ["a", "a"]
    assert cells(numbers)[1] == [2.0, 3.0]


def test_bad_percentile_is_refused_before_any_datetime_statistic():
    df = qv.DataFrame({"a": [1, 2], "t": np.array(["2020-01-01", "2020-01-02"], dtype="datetime64[ns]")})
    with pytest.raises(ValueError, match="percentiles should all be in the interval"):
        df.describe(percentiles=[1.5])


@needs_series_statistics
def test_numbers_beside_naive_datetimes():
    df = qv.DataFrame({
        "a": [1, 2, 3],
        "t": np.array(["2020-01-01", "2020-01-02", "2020-01-03"], dtype="datetime64[ns]"),
        "s": ["x", "y", "z"],
    })
    d = df.describe()
    assert list(d.columns) == ["a", "t"]
    assert list(d.index) == ["count", "mean", "min", "25%", "50%", "75%", "max", "std"]
    t = column(d, 1)
    assert t[0] == 3 and t[-1] is None
    assert all(type(v).__name__ == "Timestamp" for v in t[1:-1])


@needs_series_statistics
@pytest.mark.parametrize(
    "include, rows",
    [
        ("all", ["count", "unique", "top", "freq", "mean", "min", "25%", "50%", "75%", "max", "std"]),
        (["datetime"], ["count", "mean", "min", "25%", "50%", "75%", "max"]),
        (["datetime", "object"], ["count", "unique", "top", "freq", "mean", "min", "25%", "50%", "75%", "max"]),
    ],
)
def test_datetime_layouts(include, rows):
    df = qv.DataFrame({
        "a": [1, 2],
        "t": np.array(["2020-01-01", "2020-01-02"], dtype="datetime64[ns]"),
        "s": ["x", "y"],
    })
    assert list(df.describe(include=include).index) == rows


@needs_series_statistics
def test_datetime_rows_follow_the_percentiles():
    df = qv.DataFrame({"t": np.array(["2020-01-01", "2020-01-05"], dtype="datetime64[ns]"), "a": [1, 2]})
    d = df.describe(percentiles=[0.1, 0.9])
    assert list(d.index) == ["count", "mean", "min", "10%", "50%", "90%", "max", "std"]


def test_column_multiindex_is_carried_over():
    src = qv.DataFrame({("a", 1): [0], ("b", 2): [0]})
    df = qv.DataFrame({"u": [1, 2], "v": ["x", "y"]})
    df.columns = src.columns
    for kwargs, labels in [({}, [("a", 1)]), ({"include": "all"}, [("a", 1), ("b", 2)])]:
        d = df.describe(**kwargs)
        assert type(d.columns).__name__ == "MultiIndex"
        assert list(d.columns) == labels


def test_repeated_flat_names_keep_the_column_multiindex():
    # Both columns are keyed "a_b_c": each is still described by its own kind.
    df = qv.DataFrame({("a", "b_c"): [1, 2], ("a_b", "c"): ["x", "y"]})
    d = df.describe(include="all")
    assert type(d.columns).__name__ == "MultiIndex"
    assert list(d.columns) == [("a", "b_c"), ("a_b", "c")]
    assert column(d, 0)[:5] == [2.0, None, None, None, 1.5]
    assert column(d, 1)[:4] == [2, 2, "x", 1]


@pytest.mark.parametrize("include", [None, "all"])
def test_typed_column_labels_come_back(include):
    d = qv.DataFrame({0: [1, 2], 1: ["a", "b"], 2.5: [1.0, 2.0]}).describe(include=include)
    expected = [0, 2.5] if include is None else [0, 1, 2.5]
    assert list(d.columns) == expected
    assert [type(c) for c in d.columns] == [type(c) for c in expected]
