import math

import numpy as np
import pytest

import quorvin as q
from cell_lists import cells, dtype_name, frame_cells, nanos

NAN = math.nan


@pytest.mark.parametrize(
    "method, values, skipna, expected, dtype",
    [
        ("cumsum", [1.0, NAN, 2.0], True, [1.0, None, 3.0], "float64"),
        ("cumsum", [1.0, NAN, 2.0], False, [1.0, None, None], "float64"),
        ("cumprod", [2.0, NAN, 3.0], True, [2.0, None, 6.0], "float64"),
        ("cummax", [1.0, NAN, 0.5, 3.0], True, [1.0, None, 1.0, 3.0], "float64"),
        ("cummin", [1.0, NAN, 0.5, 3.0], True, [1.0, None, 0.5, 0.5], "float64"),
        ("cummin", [NAN, 1.0, 0.5], False, [None, None, None], "float64"),
        ("cumsum", [2**63 - 1, 1], True, [2**63 - 1, -(2**63)], "int64"),
        ("cumprod", [3, -2, 4], True, [3, -6, -24], "int64"),
        ("cummin", [3, 1, 2], True, [3, 1, 1], "int64"),
        ("cumsum", [True, False, True], True, [1, 1, 2], "int64"),
        ("cumprod", [True, False, True], True, [1, 0, 0], "int64"),
        ("cummax", [False, True, False], True, [False, True, True], "bool"),
        ("cummin", [True, False, True], True, [True, False, False], "bool"),
        ("cumsum", [math.inf, -math.inf, 1.0], True, [math.inf, None, None], "float64"),
    ],
)
def test_series_running_values_by_dtype(method, values, skipna, expected, dtype):
    s = q.Series(values, index=list("abcd"[: len(values)]), name="v")
    r = getattr(s, method)(skipna=skipna)
    assert cells(r) == expected
    assert dtype_name(r) == dtype
    assert r.name == "v" and list(r.index) == list(s.index)


@pytest.mark.parametrize(
    "method, values, source, expected, dtype",
    [
        ("cumsum", [1, None, 3], "Int64", [1, None, 4], "Int64"),
        ("cummax", [1, None, 3], "Int64", [1, None, 3], "Int64"),
        ("cumsum", [True, None, True], "boolean", [1, None, 2], "Int64"),
        ("cummax", [False, None, True], "boolean", [False, None, True], "boolean"),
        ("cumprod", [1.5, None, 2.0], "Float64", [1.5, None, 3.0], "Float64"),
        ("cumsum", [1, None, 3], "Int64", [1, None, 4], "Int64"),
    ],
)
def test_masked_series_keep_masked_results(method, values, source, expected, dtype):
    r = getattr(q.Series(values, dtype=source), method)()
    assert dtype_name(r) == dtype
    assert cells(r) == expected


def test_empty_series_results_by_dtype():
    assert str(q.Series([], dtype="bool").cumsum().dtype) == "int64"
    assert str(q.Series([], dtype="bool").cummax().dtype) == "bool"
    assert dtype_name(q.Series([], dtype="boolean").cumsum()) == "Int64"
    assert dtype_name(q.Series([], dtype="boolean").cummin()) == "boolean"
    assert str(q.Series([], dtype="float64").cumprod().dtype) == "float64"


DAY = 86_400 * 10**9


def test_durations_and_instants():
    td = q.Series(np.array([DAY, "NaT", 2 * DAY], dtype="timedelta64[ns]"))
    assert nanos(td.cumsum()) == [DAY, None, 3 * DAY]
    assert nanos(td.cummin()) == [DAY, None, DAY]
    assert nanos(td.cumsum(skipna=False)) == [DAY, None, None]
    big = q.Series(np.array([2**62, 2**62, 5], dtype="timedelta64[ns]"))
    assert nanos(big.cumsum()) == [2**62, None, None]
    dt = q.Series(np.array(["2020-01-02", "NaT", "2020-01-01", "2020-01-03"], dtype="datetime64[ns]"))
    assert nanos(dt.cummax()) == [nanos(dt)[0], None, nanos(dt)[0], nanos(dt)[3]]
    assert nanos(dt.cummin()) == [nanos(dt)[0], None, nanos(dt)[2], nanos(dt)[2]]
    with pytest.raises(TypeError, match="non-numeric"):
        dt.cumsum()


def test_zoned_instants_keep_their_zone_through_running_extremes():
    dt = q.Series(np.array(["2020-01-02", "2020-01-01"], dtype="datetime64[ns]"), dtype="datetime64[ns, UTC]")
    for r in (dt.cummax(), dt.cummin()):
        assert dtype_name(r) == "datetime64[ns, UTC]"
    rows = repr(dt.cummax()).splitlines()[:2]
    assert all(row.endswith("2020-01-02 00:00:00+00:00") for row in rows)


@pytest.mark.parametrize(
    "values, method, skipna, expected",
    [
        ([1, NAN, 0.5], "cummax", True, [1, None, 1]),
        # A missing value ends the running extreme: that row and every later one.
        ([1, NAN, 0.5], "cummax", False, [1, None, None]),
        ([3, NAN, 5], "cummin", False, [3, None, None]),
        ([3, 1.0, 5], "cummin", True, [3, 1.0, 1.0]),
    ],
)
def test_object_running_extremes(values, method, skipna, expected):
    r = getattr(q.Series(values, dtype=object), method)(skipna=skipna)
    assert str(r.dtype) == "object"
    assert cells(r) == expected


def test_object_extremes_keep_the_earlier_of_equal_values():
    r = q.Series([1, 1.0], dtype=object).cummax()
    assert [type(v) for v in r.tolist()] == [int, int]


@pytest.mark.parametrize(
    "values, method",
    [
        ([3, "a", 2], "cummax"),  # 3 >= "a"
        (["b", None, "a"], "cummax"),  # the gap compares as -inf against a text
    ],
)
def test_object_extremes_raise_pythons_comparison_error(values, method):
    with pytest.raises(TypeError, match="not supported between"):
        getattr(q.Series(values, dtype=object), method)()


def test_object_texts_cumsum():
    assert cells(q.Series(["a", "b"], dtype=object).cumsum()) == ["a", "ab"]
    with pytest.raises(TypeError, match="can only concatenate str"):
        q.Series(["a", None, "b"], dtype=object).cumsum()
    with pytest.raises(TypeError, match="non-numeric"):
        q.Series(["a", "b"], dtype=object).cumprod()


@pytest.mark.parametrize("method", ["cumsum", "cumprod", "cummin", "cummax"])
def test_series_argument_errors(method):
    s = q.Series([1.0, 2.0])
    f = getattr(s, method)
    with pytest.raises(TypeError, match=rf"^{method}\(\) got an unexpected keyword argument 'foo'$"):
        f(foo=1)
    with pytest.raises(ValueError, match="'out'"):
        f(out=np.zeros(2))
    assert cells(f(out=None, keepdims=False)) == cells(f())
    for axis, text in [(1, "1"), ("columns", "columns"), (2, "2")]:
        with pytest.raises(ValueError, match=rf"^No axis named {text} for object type Series$"):
            f(axis=axis)
    assert cells(f(axis="index")) == cells(f(axis=0)) == cells(f(axis=None))
    with pytest.raises(TypeError, match="skipna"):
        f(skipna=1)
    with pytest.raises(NotImplementedError, match=rf"^cannot perform {method} with type string$"):
        getattr(q.Series(["a"], dtype="string"), method)(axis=7)


def test_timedelta_cumprod_refused():
    td = q.Series(np.array([1, 2], dtype="timedelta64[ns]"))
    with pytest.raises(TypeError, match=r"^cumprod not supported for Timedelta\.$"):
        td.cumprod()
    assert nanos(td.cumsum()) == [1, 3]


FRAME = {"a": [1, 2, 3], "b": [4.0, NAN, 6.0], "c": [True, False, True]}


@pytest.mark.parametrize(
    "method, axis, skipna, expected",
    [
        ("cumsum", 0, True, {"a": [1, 3, 6], "b": [4.0, None, 10.0], "c": [1, 1, 2]}),
        ("cummax", "index", False, {"a": [1, 2, 3], "b": [4.0, None, None], "c": [True, True, True]}),
        ("cumsum", 1, True, {"a": [1.0, 2.0, 3.0], "b": [5.0, None, 9.0], "c": [6.0, 2.0, 10.0]}),
        ("cumsum", "columns", False, {"a": [1.0, 2.0, 3.0], "b": [5.0, None, 9.0], "c": [6.0, None, 10.0]}),
        ("cummax", 1, True, {"a": [1.0, 2.0, 3.0], "b": [4.0, None, 6.0], "c": [4.0, 2.0, 6.0]}),
        ("cumprod", 1, True, {"a": [1.0, 2.0, 3.0], "b": [4.0, None, 18.0], "c": [4.0, 0.0, 18.0]}),
    ],
)
def test_frame_running_values_along_both_axes(method, axis, skipna, expected):
    df = q.DataFrame(FRAME, index=["x", "y", "z"])
    r = getattr(df, method)(axis=axis, skipna=skipna)
    assert frame_cells(r) == expected
    assert list(r.index) == ["x", "y", "z"] and list(r.columns) == ["a", "b", "c"]


def test_frame_across_columns_typed_paths():
    ints = q.DataFrame({"a": [2**63 - 1], "b": [1]})
    r = ints.cumsum(axis=1)
    assert frame_cells(r) == {"a": [2**63 - 1], "b": [-(2**63)]}
    assert [str(t) for t in r.dtypes] == ["int64", "int64"]
    mixed = q.DataFrame({"a": [1], "b": [0.5]}).cummin(axis=1)
    assert [str(t) for t in mixed.dtypes] == ["float64", "float64"]
    td = q.DataFrame({"a": np.array([DAY, DAY], dtype="timedelta64[ns]"), "b": np.array([DAY, 2**63 - 1], dtype="timedelta64[ns]")})
    r = td.cumsum(axis=1)
    assert (nanos(r["a"]), nanos(r["b"])) == ([DAY, DAY], [2 * DAY, None])
    p = td.cumprod(axis=1)
    assert (nanos(p["a"]), nanos(p["b"])) == ([None, None], [None, None])
    with pytest.raises(TypeError, match="^value x has non-numeric dtype Utf8$"):
        q.DataFrame({"a": [1.0], "b": ["x"]}).cumsum(axis=1)


def test_frame_columns_share_the_series_rules_in_parallel():
    rng = np.random.default_rng(3)
    data = rng.normal(size=(20000, 3))
    data[::7, 1] = np.nan
    df = q.DataFrame({"a": data[:, 0], "b": data[:, 1], "c": data[:, 2]})
    r = df.cumsum()
    for name in "abc":
        assert cells(r[name]) == cells(df[name].cumsum())


def test_frame_argument_errors():
    df = q.DataFrame({"a": [1, 2]})
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.cummax(axis=2)
    with pytest.raises(TypeError, match=r"^cumprod\(\) got an unexpected keyword argument 'foo'$"):
        df.cumprod(foo=None)
    with pytest.raises(TypeError, match="skipna"):
        df.cumsum(skipna="yes")
    assert frame_cells(df.cumsum(out=None)) == {"a": [1, 3]}


@pytest.mark.parametrize(
    "values, np_dtype, method, expected, dtype",
    [
        # Each float32 step is rounded to float32: 2**24 + 1 stays 2**24.
        ([16777216.0, 1.0, NAN, 2.0], "float32", "cumsum", [16777216.0, 16777216.0, None, 16777218.0], "float32"),
        ([2.0, 0.5], "float32", "cumprod", [2.0, 1.0], "float32"),
        ([1.0, 3.0, 2.0], "float32", "cummax", [1.0, 3.0, 3.0], "float32"),
        ([200, 100], "uint8", "cumsum", [200, 300], "uint64"),
        ([200, 100], "uint8", "cummin", [200, 100], "uint8"),
        ([100, 100], "int8", "cumsum", [100, 200], "int64"),
        ([100, 100], "int8", "cumprod", [100, 10000], "int64"),
        ([-5, 7], "int8", "cummax", [-5, 7], "int8"),
    ],
)
def test_narrow_numpy_types(values, np_dtype, method, expected, dtype):
    r = getattr(q.Series(np.array(values, dtype=np_dtype)), method)()
    assert cells(r) == expected
    assert dtype_name(r) == dtype
