import math
import warnings

import numpy as np
import pytest

import quorvin as q
from cell_lists import cells, dtype_name, frame_cells

NAN = math.nan
DEFAULT_TEXT = r"^The default fill_method='pad' in {}\.pct_change is deprecated"
KEYWORD_TEXT = r"^The 'fill_method' keyword being not None and the 'limit' keyword in {}\.pct_change are deprecated"


def future_warnings(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in seen if issubclass(w.category, FutureWarning)]


@pytest.mark.parametrize(
    "values, kwargs, expected, warned",
    [
        ([1, 2, 4], {}, [None, 1.0, 1.0], None),
        ([1, 2, 4], {"periods": -1}, [-0.5, -0.5, None], None),
        ([NAN, 1, 2], {}, [None, None, 1.0], None),
        ([1, NAN, 4], {}, [None, 0.0, 3.0], "default"),
        ([NAN, NAN], {}, [None, None], "default"),
        ([1, NAN, 4], {"fill_method": None}, [None, None, None], None),
        ([1, NAN, 4], {"fill_method": "bfill"}, [None, 3.0, 0.0], "keyword"),
        ([1, NAN, NAN, 4], {"fill_method": "pad", "limit": 1}, [None, 0.0, None, None], "keyword"),
        ([1, NAN, 4], {"limit": None}, [None, 0.0, 3.0], "keyword"),
        ([0, 2, 0, 0, -1], {"fill_method": None}, [None, math.inf, -1.0, None, -math.inf], None),
        ([1, 2, 4], {"periods": -(2**63)}, [None, None, None], None),
    ],
)
def test_series_pct_change_fills_and_warnings(values, kwargs, expected, warned):
    s = q.Series(values, dtype="float64" if NAN in values or any(isinstance(v, float) for v in values) else None)
    r, seen = future_warnings(lambda: s.pct_change(**kwargs))
    assert cells(r) == expected
    if warned is None:
        assert seen == []
    else:
        assert len(seen) == 1
        pattern = (DEFAULT_TEXT if warned == "default" else KEYWORD_TEXT).format("Series")
        assert __import__("re").match(pattern, seen[0])
        assert seen[0].endswith("specify 'fill_method=None' to not fill NA values.")


def test_empty_series_does_not_warn():
    _, seen = future_warnings(lambda: q.Series([], dtype="float64").pct_change())
    assert seen == []


def test_warnings_turned_into_errors_are_raised():
    s = q.Series([1.0, NAN, 2.0])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FutureWarning):
            s.pct_change()
        with pytest.raises(FutureWarning):
            s.pct_change(fill_method="pad")
        s.pct_change(fill_method=None)


def test_limit_warns_then_refuses_a_negative_count():
    s = q.Series([1.0, 2.0])
    with pytest.warns(FutureWarning):
        with pytest.raises(OverflowError, match="limit"):
            s.pct_change(limit=-1)
    with pytest.warns(FutureWarning):
        with pytest.raises(TypeError, match="fill_method"):
            s.pct_change(fill_method=3)


@pytest.mark.parametrize(
    "values, dtype, exc, text",
    [
        (["a", "b"], "string", TypeError, r"^unsupported operand type\(s\) for /: 'str' and 'str'$"),
        ([True, None], "boolean", TypeError, r"^operator 'truediv' not implemented for bool dtypes$"),
        (np.array(["2020-01-01"], dtype="datetime64[ns]"), None, TypeError,
         r"^cannot perform __truediv__ with this index type: DatetimeArray$"),
        ([1.0, 2.0], "float64", ValueError,
         r"^fill_method must be one of \['ffill', 'pad', 'bfill', 'backfill'\], got 'Pad'$"),
    ],
)
def test_series_pct_change_refusals(values, dtype, exc, text):
    s = q.Series(values, dtype=dtype) if dtype else q.Series(values)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(exc, match=text):
            s.pct_change(fill_method="Pad")


def test_masked_and_duration_values():
    r = q.Series([1, None, 4], dtype="Int64").pct_change(fill_method=None)
    assert dtype_name(r) == "Float64" and cells(r) == [None, None, None]
    r = q.Series([1, 2, 4], dtype="Int64").pct_change()
    assert dtype_name(r) == "Float64" and cells(r) == [None, 1.0, 1.0]
    td = q.Series(np.array([2, 3], dtype="timedelta64[ns]")).pct_change()
    assert cells(td) == [None, 0.5]


@pytest.mark.parametrize(
    "values, periods, expected",
    [
        ([True, True, False], 1, [None, 0.0, -1.0]),
        ([False, True, True], -1, [-1.0, 0.0, None]),
        ([True, True], -(2**63), [None, None]),
    ],
)
def test_plain_bools_divide_in_python(values, periods, expected):
    r = q.Series(values).pct_change(periods=periods)
    assert dtype_name(r) == "object"
    assert cells(r) == expected


def test_plain_bools_refuse_a_false_prior():
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        q.Series([True, False, True]).pct_change()
    assert cells(q.Series([True, False]).pct_change(periods=0)) == [0.0, None]


def test_frame_pct_change():
    df = q.DataFrame({"a": [1.0, NAN, 4.0], "b": [2.0, NAN, 8.0], "c": [1, 2, 4]})
    r, seen = future_warnings(lambda: df.pct_change())
    assert frame_cells(r) == {"a": [None, 0.0, 3.0], "b": [None, 0.0, 3.0], "c": [None, 1.0, 1.0]}
    assert len(seen) == 1 and "DataFrame.pct_change" in seen[0]
    # Along rows the gaps are forward-filled whatever fill method was named.
    r, seen = future_warnings(lambda: df.pct_change(axis=1, fill_method=None))
    assert seen == []
    assert frame_cells(r) == {"a": [None, None, None], "b": [1.0, None, 1.0], "c": [-0.5, None, -0.5]}
    assert frame_cells(df.pct_change(periods=-(2**63), axis=1, fill_method=None)) == {
        "a": [None] * 3, "b": [None] * 3, "c": [None] * 3}
    with pytest.raises(TypeError, match="unsupported operand"):
        q.DataFrame({"a": [1.0], "t": ["x"]}).pct_change(fill_method=None)


def test_frame_pct_change_refusals():
    df = q.DataFrame({"a": [1.0, 2.0]})
    with pytest.raises(NotImplementedError, match=r"^DataFrame\.pct_change\(freq=\.\.\.\) is not supported by quorvin yet$"):
        df.pct_change(freq="D", axis=1)
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.pct_change(axis=2)
    with pytest.raises(TypeError, match="freq"):
        df.pct_change(freq=1)
    with pytest.raises(TypeError, match="periods"):
        df.pct_change(periods="1")


@pytest.mark.skipif(not (hasattr(q.Series, "ffill") and hasattr(q.Series, "reindex_like")),
                    reason="needs Series.ffill and Series.reindex_like")
def test_series_pct_change_by_freq():
    idx = np.array(["2020-01-01", "2020-01-02", "2020-01-04"], dtype="datetime64[ns]")
    r = q.Series([1.0, 2.0, 4.0], index=idx).pct_change(freq="D", fill_method=None)
    assert cells(r) == [None, 1.0, None]


@pytest.mark.skipif(not (hasattr(q.DataFrame, "ffill") and hasattr(q.DataFrame, "reindex_like")
                         and hasattr(q.Index, "duplicated")),
                    reason="needs DataFrame.ffill, reindex_like and Index.duplicated")
def test_frame_pct_change_by_freq():
    days = np.array(["2024-01-01", "2024-01-02", "2024-01-04"], dtype="datetime64[ns]")
    df = q.DataFrame({"a": [1.0, 2.0, 4.0]}, index=days)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert frame_cells(df.pct_change(freq="D")) == {"a": [None, 1.0, None]}
        assert frame_cells(df.pct_change(freq="D", periods=2)) == {"a": [None, None, 1.0]}
    with pytest.raises(ValueError, match="unsupported frequency: M"):
        df.pct_change(freq="M", fill_method=None)


def test_float32_values_change_in_single_precision():
    r = q.Series(np.array([3.0, 1.0, 7.0], dtype="float32")).pct_change()
    assert dtype_name(r) == "float32"
    assert cells(r) == [None, float(np.float32(1 / 3) - np.float32(1)), 6.0]
