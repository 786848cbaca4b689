import datetime
import math

import numpy as np
import pytest

import quorvin as qv


def dtype_of(obj):
    d = obj.dtype
    return str(d) if isinstance(d, np.dtype) else type(d).__name__


def missing(series):
    return [v is qv.NA or v is None or (isinstance(v, float) and math.isnan(v)) for v in series.tolist()]


def values(series):
    return [None if m else v for v, m in zip(series.tolist(), missing(series))]


def cells(frame):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in frame.to_numpy().tolist()]


# ---- Series with number bounds ----


@pytest.mark.parametrize(
    "data, dtype, lower, upper, expected, expected_dtype",
    [
        ([1.0, float("nan"), 5.0], None, 2, 4, [2.0, None, 4.0], "float64"),
        ([1.0, float("nan"), 5.0], None, 4, 2, [2.0, None, 4.0], "float64"),  # bounds swapped
        ([1, 5], None, 2.0, None, [2, 5], "int64"),
        ([1, 5], None, 2.5, None, [2.5, 5.0], "float64"),
        ([1, 5], None, 0.5, None, [1, 5], "int64"),  # nothing below the bound
        ([1, 5], None, None, 4.5, [1.0, 4.5], "float64"),
        ([1, None, 5], "Int64", 2, None, [2, None, 5], "Int64Dtype"),
        ([True, False], None, 0.5, None, [1.0, 0.5], "float64"),
        ([True, False], None, 0, None, [True, False], "bool"),
        ([1, 100], "int8", 0, 50, [1, 50], "int8"),
        ([1.5, 100.0], "float32", 0, 50, [1.5, 50.0], "float32"),
        ([1.0, 2.0], None, None, None, [1.0, 2.0], "float64"),
        ([1.0, 2.0], None, float("nan"), 1.5, [1.0, 1.5], "float64"),  # NaN is no bound
    ],
)
def test_series_number_bounds(data, dtype, lower, upper, expected, expected_dtype):
    s = qv.Series(data, dtype=dtype, index=list("ab"[: len(data)] if len(data) <= 2 else "abc"), name="v")
    r = s.clip(lower, upper)
    assert values(r) == expected and dtype_of(r) == expected_dtype
    assert r.name == "v" and list(r.index) == list(s.index)
    assert values(s) == [None if isinstance(v, float) and math.isnan(v) else v for v in data]  # unchanged


def test_series_number_bound_errors():
    with pytest.raises(ValueError, match=r"clip: Invalid value '2\.5' for dtype Int64"):
        qv.Series([1, None, 5], dtype="Int64").clip(2.5)
    with pytest.raises(TypeError, match="^value a has non-numeric dtype"):
        qv.Series(["a", "b"]).clip(1)
    with pytest.raises(TypeError, match="^bound must be a number or Series$"):
        qv.Series([1.0]).clip("a")
    with pytest.raises(TypeError, match="^bound must be a number or Series$"):
        qv.Series([1.0]).clip(upper=[1, 2])


def test_empty_series_comes_back_unchanged():
    r = qv.Series([], dtype="float64").clip(0, 1)
    assert r.tolist() == [] and dtype_of(r) == "float64"


# ---- Series with Series bounds ----


def test_series_bounds_row_by_row():
    s = qv.Series([1.0, 5.0, 9.0], index=["a", "b", "c"])
    upper = qv.Series([4.0, 4.0, 4.0], index=["a", "b", "c"])
    assert s.clip(2, upper).tolist() == [2.0, 4.0, 4.0]  # the number becomes a Series
    # no swap: a row whose lower is above its upper takes the upper
    lo = qv.Series([5.0, 5.0, 5.0], index=["a", "b", "c"])
    hi = qv.Series([3.0, 3.0, 3.0], index=["a", "b", "c"])
    assert s.clip(lo, hi).tolist() == [3.0, 3.0, 3.0]
    ints = qv.Series([1, 5, 9], index=["a", "b", "c"])
    r = ints.clip(qv.Series([2, 2, 2], index=["a", "b", "c"]), 6.0)
    assert r.tolist() == [2, 5, 6] and dtype_of(r) == "int64"


def test_series_bounds_align_by_label():
    s = qv.Series([1.0, 5.0, 9.0], index=["a", "b", "c"])
    lower = qv.Series([3.0, 6.0], index=["c", "a"])  # b has no bound
    assert s.clip(lower).tolist() == [6.0, 5.0, 9.0]
    with pytest.raises(ValueError, match="clip: Invalid value '-inf' for dtype Int64"):
        s.clip(qv.Series([3, 6], index=["c", "a"]))
    with pytest.raises(ValueError, match="clip: Invalid value 'inf' for dtype Int64"):
        s.clip(upper=qv.Series([3, 6], index=["c", "a"]))


# ---- temporal Series ----


def test_datetime_and_timedelta_bounds():
    days = np.array(["2020-01-01", "2020-01-05", "NaT"], dtype="datetime64[ns]")
    s = qv.Series(days)
    r = s.clip(lower="2020-01-02")
    assert r.to_numpy().tolist()[:2] == [
        np.datetime64("2020-01-02", "ns").astype(int),
        np.datetime64("2020-01-05", "ns").astype(int),
    ] or list(r.to_numpy()[:2]) == [np.datetime64("2020-01-02", "ns"), np.datetime64("2020-01-05", "ns")]
    assert np.isnat(r.to_numpy()[2])
    r = s.clip(upper=datetime.datetime(2020, 1, 3))
    assert list(r.to_numpy()[:2]) == [np.datetime64("2020-01-01", "ns"), np.datetime64("2020-01-03", "ns")]
    td = qv.Series(np.array([1, 10], dtype="timedelta64[s]").astype("timedelta64[ns]"))
    r = td.clip(datetime.timedelta(seconds=2), datetime.timedelta(seconds=5))
    assert list(r.to_numpy()) == [np.timedelta64(2, "s"), np.timedelta64(5, "s")]


@pytest.mark.parametrize("bound", [5, qv.Series(np.array(["2020-01-01"], dtype="datetime64[ns]")), "not a date"])
def test_datetime_refuses_other_bounds(bound):
    s = qv.Series(np.array(["2020-01-01"], dtype="datetime64[ns]"))
    with pytest.raises(TypeError, match=r"^clip bound must be a datetime64\[ns\] scalar$"):
        s.clip(bound)


# ---- Series arguments and inplace ----


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"axis": 1}, ValueError, "^No axis named 1 for object type Series$"),
        ({"axis": "columns"}, ValueError, "^No axis named columns for object type Series$"),
        ({"foo": 1, "lower": "a"}, TypeError, "unexpected keyword argument 'foo'"),  # keywords first
        ({"inplace": "yes"}, TypeError, "inplace"),
    ],
)
def test_series_argument_errors(kwargs, error, message):
    s = qv.Series([1.0, 2.0])
    with pytest.raises(error, match=message):
        s.clip(**kwargs)


def test_series_inplace():
    s = qv.Series([1.0, 5.0], name="v")
    assert s.clip(2, 4, inplace=True) is None
    assert s.tolist() == [2.0, 4.0] and s.name == "v"
    assert s.clip(axis=0, inplace=True) is None and s.tolist() == [2.0, 4.0]
    t = qv.Series([1, None], dtype="Int64")
    with pytest.raises(ValueError):
        t.clip(1.5, inplace=True)
    assert values(t) == [1, None]


# ---- DataFrame with number bounds ----


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 5, 9], "b": [1.5, float("nan"), 7.5]}, index=["x", "y", "z"])


def test_frame_number_bounds(df):
    r = df.clip(2, 6)
    assert cells(r) == [[2.0, 2.0], [5.0, None], [6.0, 6.0]]
    assert [dtype_of(r["a"]), dtype_of(r["b"])] == ["int64", "float64"]
    assert list(r.index) == ["x", "y", "z"] and list(r.columns) == ["a", "b"]
    assert cells(df.clip()) == cells(df)
    assert cells(df.clip(upper=2.5)) == [[1.0, 1.5], [2.5, None], [2.5, 2.5]]


def test_frame_number_bounds_in_parallel_match_the_columns():
    rng = np.random.default_rng(3)
    data = {f"c{i}": rng.normal(size=20000) for i in range(3)}
    data["i"] = rng.integers(-50, 50, size=20000)
    frame = qv.DataFrame(data)
    r = frame.clip(-0.5, 0.5)
    for name in data:
        assert r[name].tolist() == qv.Series(data[name]).clip(-0.5, 0.5).tolist()
    assert r["i"].tolist() == np.clip(data["i"], -0.5, 0.5).tolist()
    assert frame.clip(-3, 3)["i"].tolist() == np.clip(data["i"], -3, 3).tolist()
    assert dtype_of(frame.clip(-3, 3)["i"]) == "int64"


@pytest.mark.parametrize("rows", [3, 20000])  # serial and column-parallel
def test_frame_number_bounds_refuse_text_columns(rows):
    frame = qv.DataFrame({"a": [1.0] * rows, "t": ["x"] * rows, "b": [2.0] * rows})
    with pytest.raises(TypeError, match="^value x has non-numeric dtype"):
        frame.clip(0, 1)


def test_frame_inplace(df):
    assert df.clip(2, 6, inplace=True) is None
    assert cells(df) == [[2.0, 2.0], [5.0, None], [6.0, 6.0]]
    before = cells(df)
    with pytest.raises(ValueError, match="Must specify axis=0 or 1"):
        df.clip(qv.Series([1.0]), inplace=True)
    assert cells(df) == before


# ---- DataFrame with Series and dict bounds ----


def test_frame_dict_bounds_clip_by_column(df):
    r = df.clip({"a": 3, "b": 2})
    assert cells(r) == [[3.0, 2.0], [5.0, None], [9.0, 7.5]]
    assert dtype_of(r["a"]) == "int64"
    # a column the bound does not name becomes NaN
    r = df.clip(upper={"a": 4})
    assert cells(r) == [[1.0, None], [4.0, None], [4.0, None]]


def test_frame_series_bounds_need_an_axis(df):
    with pytest.raises(ValueError, match="^Must specify axis=0 or 1$"):
        df.clip(qv.Series([1.0, 2.0], index=["a", "b"]))
    by_column = df.clip(qv.Series([2.0, 5.0], index=["a", "b"]), axis=1)
    assert cells(by_column) == [[2.0, 5.0], [5.0, None], [9.0, 7.5]]
    by_row = df.clip(lower=qv.Series([2, 6, 8], index=["x", "y", "z"]), upper=8, axis="index")
    assert cells(by_row) == [[2.0, 2.0], [6.0, None], [8.0, 8.0]]
    assert dtype_of(by_row["a"]) == "int64"


def test_frame_row_bound_missing_a_label(df):
    r = df.clip(qv.Series([0.0, 0.0], index=["x", "y"]), axis=0)
    assert cells(r) == [[1.0, 1.5], [5.0, None], [None, None]]
    assert dtype_of(r["a"]) == "float64"


def test_frame_text_columns_with_series_bounds():
    frame = qv.DataFrame({"a": [1.0, 9.0], "t": ["p", "q"]})
    r = frame.clip({"a": 2.0, "t": 0.0})
    assert r["a"].tolist() == [2.0, 9.0] and r["t"].tolist() == ["p", "q"]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda f: f.clip([1, 2]), TypeError, "^bound must be a number, Series, or dict$"),
        (lambda f: f.clip("a"), TypeError, "^bound must be a number, Series, or dict$"),
        (lambda f: f.clip({1: 0}), TypeError, "'int' object cannot be converted to 'PyString'"),
        (lambda f: f.clip({"a": "x"}), TypeError, "must be real number, not str"),
        (lambda f: f.clip(1, axis=2), ValueError, "No axis named 2 for object type DataFrame"),
        (lambda f: f.clip(1, foo=3), TypeError, "unexpected keyword argument 'foo'"),
        (lambda f: f.clip(qv.DataFrame({"a": [1]}), {"a": 1}), NotImplementedError,
         "^DataFrame.clip with a DataFrame bound beside a Series or dict bound is not supported by quorvin yet$"),
    ],
)
def test_frame_bound_errors(df, call, error, message):
    with pytest.raises(error, match=message):
        call(df)


# ---- DataFrame with DataFrame bounds ----


def test_frame_bounds_cell_by_cell(df):
    lower = qv.DataFrame({"a": [2.0, float("nan")], "b": [3.0, 3.0]}, index=["x", "y"])
    r = df.clip(lower, 7)
    # row z is not in the bound: NaN; a NaN bound cell leaves the value; a missing cell stays missing
    assert cells(r) == [[2, 3.0], [5, None], [None, None]]
    assert values(r["a"])[:2] == [2, 5]


def test_frame_bounds_missing_column_and_int_rule():
    frame = qv.DataFrame({"a": [1, 5], "b": [1, 5]})
    lower = qv.DataFrame({"a": [2.0, 2.0]})
    r = frame.clip(lower)
    assert cells(r) == [[2, None], [5, None]] and dtype_of(r["a"]) == "int64"
    r = frame.clip(qv.DataFrame({"a": [2.5, 2.5], "b": [0, 0]}))
    assert r["a"].tolist() == [2.5, 5.0] and r["b"].tolist() == [1, 5]


def test_frame_bounds_refuse_text_columns():
    frame = qv.DataFrame({"a": [1.0], "t": ["x"]})
    with pytest.raises(
        NotImplementedError,
        match="^DataFrame.clip with a DataFrame bound over a non-numeric column is not supported by quorvin yet$",
    ):
        frame.clip(qv.DataFrame({"a": [0.0]}))
