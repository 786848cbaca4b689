import math
import warnings

import numpy as np
import pytest

import quorvin as qv

AXIS_NONE_TEXT = (
    "The behavior of DataFrame.{} with axis=None is deprecated, in a future version this will reduce over both "
    "axes and return a scalar. To retain the old behavior, pass axis=0 (or do not pass axis)"
)


def mixed():
    return qv.DataFrame({"a": [1, 2, 3], "b": [1.5, None, 2.0], "c": [True, False, True]})


def empty(**columns):
    return qv.DataFrame({name: np.array([], dtype=dtype) for name, dtype in columns.items()})


def dtype_of(series):
    """The dtype the Series shows (masked dtypes included)."""
    return repr(series).rsplit("dtype: ", 1)[1].rstrip(")")


def same(got, want):
    """Element-wise equality where NaN equals NaN and the Python types match."""
    assert len(got) == len(want), (got, want)
    for g, w in zip(got, want):
        if isinstance(w, float) and math.isnan(w):
            assert isinstance(g, float) and math.isnan(g), (got, want)
        else:
            assert g == w and type(g) is type(w), (got, want)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda df: df.sum(axis=2), ValueError, "No axis named 2 for object type DataFrame"),
        (lambda df: df.max(axis="cols"), ValueError, "No axis named cols for object type DataFrame"),
        (lambda df: df.sum(foo=1), TypeError, "sum() got an unexpected keyword argument 'foo'"),
        (lambda df: df.product(foo=1), TypeError, "prod() got an unexpected keyword argument 'foo'"),
        (lambda df: df.median(bar=None), TypeError, "median() got an unexpected keyword argument 'bar'"),
        (lambda df: df.sum(out=1), ValueError, "the 'out' parameter is not supported"),
        (lambda df: df.sum(min_count=None), TypeError, "min_count"),
        (lambda df: df.sum(min_count=-1), OverflowError, "can't convert negative int to unsigned"),
        (lambda df: df.mean(skipna=1), TypeError, "skipna"),
        (lambda df: df.min(numeric_only="yes"), TypeError, "numeric_only"),
        (lambda df: df.sum(0, True, False, 0, 5), TypeError, "positional arguments"),
        (lambda df: df.mean(0, True, False, 0), TypeError, "positional arguments"),
    ],
)
def test_argument_refusals(call, exc, message):
    with pytest.raises(exc) as info:
        call(mixed())
    assert message in str(info.value)


def test_keyword_and_axis_forms_agree():
    df = mixed()
    base = df.sum().tolist()
    for kwargs in [{"axis": 0}, {"axis": "index"}, {"axis": "rows"}, {"out": None}, {"keepdims": False},
                   {"skipna": np.bool_(True)}]:
        same(df.sum(**kwargs).tolist(), base)
    rows = df.sum(axis=1).tolist()
    same(df.sum(axis="columns").tolist(), rows)
    same(df.product(min_count=1).tolist(), df.prod(min_count=1).tolist())
    # None stands for 0 for prod and product only.
    same(df.prod(min_count=None).tolist(), df.prod().tolist())
    same(df.product(min_count=None).tolist(), df.prod().tolist())


@pytest.mark.parametrize("name", ["sum", "prod"])
def test_axis_none_warns_and_reduces_columns(name):
    df = mixed()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = getattr(df, name)(axis=None)
    assert [str(w.message) for w in caught] == [AXIS_NONE_TEXT.format(name)]
    assert caught[0].category is FutureWarning
    same(got.tolist(), getattr(df, name)().tolist())
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FutureWarning):
            getattr(df, name)(axis=None)


def test_product_warns_under_the_name_prod():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mixed().product(axis=None)
    assert str(caught[0].message) == AXIS_NONE_TEXT.format("prod")


@pytest.mark.parametrize(
    "method, kwargs, values, dtype",
    [
        ("sum", {}, [6.0, 3.5, 2.0], "float64"),
        ("sum", {"skipna": False}, [6.0, float("nan"), 2.0], "float64"),
        ("sum", {"min_count": 3}, [6.0, float("nan"), 2.0], "float64"),
        ("prod", {}, [6.0, 3.0, 0.0], "float64"),
        ("mean", {}, [2.0, 1.75, 2 / 3], "float64"),
        ("mean", {"skipna": False}, [2.0, float("nan"), 2 / 3], "float64"),
        ("median", {}, [2.0, 1.75, 1.0], "float64"),
    ],
)
def test_column_results(method, kwargs, values, dtype):
    got = getattr(mixed(), method)(**kwargs)
    assert list(got.index) == ["a", "b", "c"]
    assert dtype_of(got) == dtype
    assert got.tolist() == pytest.approx(values, nan_ok=True)


def test_extremes_keep_each_columns_own_kind():
    got = mixed().max(numeric_only=True)
    assert dtype_of(got) == "object"
    same(got.tolist(), [3, 2.0, True])


def test_int_columns_keep_int_results_and_masked_columns_stay_masked():
    ints = qv.DataFrame({"x": [1, 2], "y": [3, 4]})
    assert (dtype_of(ints.sum()), ints.sum().tolist()) == ("int64", [3, 7])
    assert (dtype_of(ints.sum(axis=1)), ints.sum(axis=1).tolist()) == ("int64", [4, 6])
    masked = qv.DataFrame({"i": qv.Series([1, None, 3], dtype="Int64"), "j": [1, 2, 3]})
    for method, axis, dtype in [("sum", 0, "Int64"), ("mean", 0, "Float64"), ("sum", 1, "Int64"),
                                ("min", 1, "Int64"), ("max", 0, "Int64")]:
        assert dtype_of(getattr(masked, method)(axis=axis)) == dtype, (method, axis)
    assert masked.sum().tolist() == [4, 6]
    flags = qv.DataFrame({"b": qv.Series([True, None, False], dtype="boolean")})
    assert dtype_of(flags.max()) == "boolean"


@pytest.mark.parametrize(
    "frame, call, exc, message",
    [
        (lambda: qv.DataFrame({"t": np.array(["2020-01-01"], dtype="datetime64[ns]")}), lambda df: df.sum(),
         TypeError, "'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'"),
        (lambda: qv.DataFrame({"d": np.array([1], dtype="timedelta64[ns]")}), lambda df: df.prod(),
         TypeError, "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'"),
        (lambda: qv.DataFrame({"t": np.array(["2020-01-01"], dtype="datetime64[ns]"), "x": [1.0]}),
         lambda df: df.max(axis=1), TypeError,
         "max cannot reduce non-numeric columns across axis=1 without numeric_only=True"),
        (lambda: qv.DataFrame({"i": qv.Series([1, None], dtype="Int64"), "c": [True, False]}),
         lambda df: df.min(axis=1), NotImplementedError,
         "DataFrame.min(axis=1) of masked columns beside bool columns, or kurt of several is not supported by "
         "quorvin yet"),
        (lambda: qv.DataFrame({"b": [True, False], "f": [0.5, 1.5]}), lambda df: df.median(axis=1), TypeError,
         "Cannot convert the rows' bool and float values to numeric"),
        (lambda: empty(t="datetime64[ns]"), lambda df: df.sum(), TypeError,
         "'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'"),
    ],
)
def test_refusals(frame, call, exc, message):
    with pytest.raises(exc) as info:
        call(frame())
    assert message in str(info.value)


def test_temporal_columns_pass_where_allowed():
    df = qv.DataFrame({"t": np.array(["2020-01-01", "2020-01-03"], dtype="datetime64[ns]"), "x": [1.0, 2.0],
                       "d": np.array([1, 2], dtype="timedelta64[s]")})
    assert df.sum(numeric_only=True).tolist() == [3.0]
    assert list(df.min().index) == ["t", "x", "d"]
    assert df.max(axis=1, numeric_only=True).tolist() == [1.0, 2.0]
    assert dtype_of(df[["d"]].sum()) == "timedelta64[ns]"
    masked_beside_bool = qv.DataFrame({"b": qv.Series([True, None], dtype="boolean"), "c": [True, False]})
    assert masked_beside_bool.min(axis=1).tolist()[1] is False


@pytest.mark.parametrize(
    "columns, method, kwargs, values",
    [
        ({"b": [True, False], "i": [2, 5]}, "sum", {}, [3, 5]),
        ({"b": [True, False], "f": [0.5, 1.0]}, "sum", {}, [1.5, 1.0]),
        ({"b": [True, True], "f": [None, 2.0]}, "prod", {}, [1, 2.0]),
        ({"b": [True, False], "f": [0.5, 2.0]}, "max", {}, [True, 2.0]),
        ({"b": [True, False], "f": [None, 4.0]}, "mean", {}, [1.0, 2.0]),
        ({"b": [True, False], "f": [None, 4.0]}, "sum", {"min_count": 2}, [None, 4.0]),
        ({"b": [True, False], "i": [3, 1]}, "median", {}, None),
        # A missing value without skipna makes the row missing, whatever follows it.
        ({"f": [None, 1.0], "b": [True, False]}, "min", {"skipna": False}, [float("nan"), False]),
        ({"f": [None, 1.0], "b": [True, False]}, "max", {"skipna": False}, [float("nan"), 1.0]),
        ({"b": [True, False], "f": [None, 1.0]}, "min", {"skipna": False}, [float("nan"), False]),
        ({"b": [True, False], "f": [None, 1.0]}, "sum", {"skipna": False}, [float("nan"), 1.0]),
    ],
)
def test_rows_of_bools_beside_numbers(columns, method, kwargs, values):
    got = getattr(qv.DataFrame(columns), method)(axis=1, **kwargs)
    if values is None:
        assert got.tolist() == [2.0, 0.5]
        return
    assert dtype_of(got) == "object"
    same(got.tolist(), values)


def test_big_bool_mix_sums_do_not_overflow():
    df = qv.DataFrame({"b": [True], "i": [2**63 - 1]})
    # The exact sum leaves int64: the row path gives way to the engine instead of wrapping.
    got = df.sum(axis=1).tolist()[0]
    assert got != -(2**63)


@pytest.mark.parametrize(
    "frame, method, kwargs, labels, values, dtype",
    [
        (lambda: empty(i="int64", j="int64"), "sum", {}, ["i", "j"], [0, 0], "int64"),
        (lambda: empty(i="int64", j="int64"), "prod", {}, ["i", "j"], [1, 1], "int64"),
        (lambda: empty(i="int64"), "sum", {"min_count": 1}, ["i"], [float("nan")], "float64"),
        (lambda: empty(i="int64"), "prod", {"min_count": 1}, ["i"], [float("nan")], "float64"),
        (lambda: empty(i="int64", f="float64"), "sum", {}, ["i", "f"], [0.0, 0.0], "float64"),
        (lambda: empty(u="uint8"), "sum", {}, ["u"], [0], "uint64"),
        (lambda: empty(f="float32"), "mean", {}, ["f"], [float("nan")], "float64"),
        (lambda: empty(f="float32"), "sum", {}, ["f"], [0.0], "float32"),
        (lambda: empty(i="int64", o="object"), "mean", {}, ["i", "o"], [float("nan"), float("nan")], "object"),
        (lambda: empty(i="int64", o="object"), "sum", {}, ["i", "o"], [0, 0], "object"),
        (lambda: empty(o="object"), "sum", {"min_count": 1}, ["o"], [None], "object"),
        (lambda: empty(d="timedelta64[ns]"), "sum", {}, ["d"], None, "timedelta64[ns]"),
        (lambda: empty(t="datetime64[ns]"), "min", {}, ["t"], None, "datetime64[ns]"),
        (lambda: qv.DataFrame(), "sum", {}, [], [], "float64"),
        (lambda: qv.DataFrame(index=[1, 2]), "max", {}, [], [], "float64"),
        (lambda: empty(s="object", i="int64"), "sum", {"numeric_only": True}, ["i"], [0], "int64"),
    ],
)
def test_frames_without_rows(frame, method, kwargs, labels, values, dtype):
    got = getattr(frame(), method)(**kwargs)
    assert list(got.index) == labels
    assert dtype_of(got) == dtype
    assert got.name is None
    if values is not None:
        same(got.tolist(), values)


def test_frames_without_rows_along_rows():
    got = empty(i="int64", j="int64").sum(axis=1)
    assert (len(got), dtype_of(got)) == (0, "int64")
    got = empty(i="int64", o="object").sum(axis=1)
    assert (len(got), dtype_of(got)) == (0, "object")


def test_empty_result_index_keeps_the_column_axis_name_and_labels():
    df = empty(s="object", i="int64")
    df.columns.name = "k"
    got = df.sum(numeric_only=True)
    assert got.index.name == "k"
    ints = qv.DataFrame({3: np.array([], dtype="int64"), 1: np.array([], dtype="int64")})
    assert list(ints.sum().index) == [3, 1]


def test_namesakes_of_frames_without_rows_are_read_by_position():
    df = empty(a="int64", b="float64")
    df.columns = ["a", "a"]
    got = df.sum()
    # An int column beside a float column: mixed kinds give float64, not the first namesake's int64.
    assert (dtype_of(got), got.tolist()) == ("float64", [0.0, 0.0])
    df = qv.DataFrame({"a": np.array([], dtype=object), "b": qv.Series([], dtype="Float64")})
    df.columns = ["a", "a"]
    got = df.sum()
    # Only the object column takes the integer 0; the Float64 column keeps its own total.
    same(got.tolist(), [0, 0.0])


def test_nullable_column_beside_object_column_without_rows():
    df = qv.DataFrame({"i": qv.Series([], dtype="Int64"), "o": np.array([], dtype=object)})
    got = df.sum()
    assert dtype_of(got) == "object"
    same(got.tolist(), [0, 0])


def test_results_are_new_objects_and_self_is_unchanged():
    df = mixed()
    before = repr(df)
    for method in ["sum", "prod", "product", "mean", "median", "min", "max"]:
        for axis in [0, 1]:
            getattr(df, method)(axis=axis)
    assert repr(df) == before


def test_dense_block_frames_sum_and_mean_by_column_and_row():
    a = np.arange(12, dtype=np.float64).reshape(4, 3)
    a[1, 2] = np.nan
    df = qv.DataFrame(a)
    assert df.sum().tolist() == pytest.approx(np.nansum(a, axis=0).tolist())
    assert df.mean(axis=1).tolist() == pytest.approx(np.nanmean(a, axis=1).tolist())
    assert df.sum(min_count=4).tolist()[2] != df.sum(min_count=4).tolist()[2]
    assert df.sum(skipna=False).tolist()[2] != df.sum(skipna=False).tolist()[2]
    assert df.sum(skipna=False).tolist()[:2] == [18.0, 22.0]
    t = df.T
    assert t.sum().tolist() == pytest.approx(np.nansum(a.T, axis=0).tolist())
    assert t.mean(axis=1).tolist() == pytest.approx(np.nanmean(a.T, axis=1).tolist())
    same(t.sum(min_count=3).tolist(), [3.0, float("nan"), 21.0, 30.0])


needs_series_reductions = pytest.mark.skipif(
    not all(hasattr(qv.Series, m) for m in ["mean", "min", "max", "median"]),
    reason="the all-values reduction goes through the Series methods",
)


@needs_series_reductions
@pytest.mark.parametrize(
    "method, kwargs, want",
    [
        ("mean", {}, 2.0),
        ("max", {}, 4),
        ("min", {}, 0),
        ("median", {}, 2.0),
        ("max", {"numeric_only": True}, 4),
    ],
)
def test_axis_none_reduces_every_cell(method, kwargs, want):
    df = qv.DataFrame({"x": [0, 1, 2], "y": [2, 3, 4]})
    if kwargs.get("numeric_only"):
        df = qv.DataFrame({"s": ["p", "q", "r"], "x": [0, 1, 2], "y": [2, 3, 4]})
    got = getattr(df, method)(axis=None, **kwargs)
    assert not isinstance(got, qv.Series)
    assert got == want


@needs_series_reductions
def test_axis_none_mean_of_a_frame_without_cells():
    got = qv.DataFrame().mean(axis=None)
    assert isinstance(got, float) and math.isnan(got)
