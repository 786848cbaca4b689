import math
import warnings

import numpy as np
import pytest

import quorvin as qv

ARG_NA = ("The behavior of Series.argmax/argmin with skipna=False and NAs, or with all-NAs is deprecated. "
          "In a future version this will raise ValueError.")


def idx_na(cls, name):
    return (f"The behavior of {cls}.{name} with all-NA values, or any-NA and skipna=False, is deprecated. "
            "In a future version this will raise ValueError")


def quiet(f):
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        result = f()
    return result, [str(w.message) for w in record]


@pytest.mark.parametrize(
    "values, dtype, skipna, argmax, argmin",
    [
        ([1, 3, 3], None, True, 1, 0),
        ([2.0, np.nan, 5.0, -1.0], None, True, 2, 3),
        (["b", "a", "c"], None, True, 2, 1),
        ([True, False, True], None, True, 0, 1),
        ([4, None, 9], "Int64", True, 2, 0),
        # The object search: Python comparisons, first occurrence kept.
        ([3, 7.5, 7.5, -2], object, True, 1, 3),
    ],
)
def test_series_positions_and_labels(values, dtype, skipna, argmax, argmin):
    labels = [f"r{i}" for i in range(len(values))]
    s = qv.Series(values, dtype=dtype, index=labels) if dtype else qv.Series(values, index=labels)
    got_max, got_min = s.argmax(skipna=skipna), s.argmin(skipna=skipna)
    assert type(got_max) is np.int64 and type(got_min) is np.int64
    assert (got_max, got_min) == (argmax, argmin)
    assert s.idxmax(skipna=skipna) == f"r{argmax}"
    assert s.idxmin(skipna=skipna) == f"r{argmin}"


@pytest.mark.parametrize(
    "values",
    [[1.0, np.nan, 3.0], [np.nan, np.nan]],
)
def test_no_result_warns_and_answers_placeholders(values):
    s = qv.Series(values)
    for method in ("argmax", "argmin"):
        result, messages = quiet(lambda: getattr(s, method)(skipna=False))
        assert result == -1 and type(result) is int
        assert messages == [ARG_NA]
    for method in ("idxmax", "idxmin"):
        result, messages = quiet(lambda: getattr(s, method)(skipna=False))
        assert type(result) is float and math.isnan(result)
        assert messages == [idx_na("Series", method)]
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning):
            s.argmax(skipna=False)
        with pytest.raises(FutureWarning):
            s.idxmin(skipna=False)


def test_skipna_true_skips_nan():
    s = qv.Series([1.0, np.nan, 3.0])
    assert s.argmax() == 2 and s.idxmax() == 2


@pytest.mark.parametrize("axis", [0, -1, None, np.int64(0), False])
def test_argmax_accepted_axes(axis):
    assert qv.Series([1, 2]).argmax(axis=axis) == 1


@pytest.mark.parametrize("axis", [1, -2, "index", 0.0, 2**70])
def test_argmax_refused_axes(axis):
    with pytest.raises(ValueError, match=r"^`axis` must be fewer than the number of dimensions \(1\)$"):
        qv.Series([1, 2]).argmin(axis=axis)


def test_idxmax_axis_and_keyword_refusals():
    s = qv.Series([1, 2])
    assert s.idxmax(axis="index") == 1 and s.idxmax(axis="rows") == 1
    with pytest.raises(ValueError, match="^No axis named 1 for object type Series$"):
        s.idxmax(axis=1)
    with pytest.raises(TypeError, match="skipna"):
        s.argmax(skipna=None)
    with pytest.raises(TypeError, match=r"argmax\(\) got an unexpected keyword argument 'foo'"):
        s.argmax(foo=1)


def test_temporal_all_missing():
    s = qv.Series(np.array(["NaT", "NaT"], dtype="datetime64[ns]"))
    for method in ("argmax", "idxmax"):
        with pytest.raises(ValueError, match="^attempt to get argmax of an empty sequence$"):
            getattr(s, method)()
    with pytest.raises(ValueError, match="^attempt to get argmin of an empty sequence$"):
        s.idxmin()
    result, messages = quiet(lambda: s.argmax(skipna=False))
    assert result == -1 and messages == [ARG_NA]


def test_empty_series_is_an_engine_error():
    s = qv.Series([], dtype="float64")
    with pytest.raises(ValueError, match="argmax of empty series"):
        s.argmax()
    with pytest.raises(ValueError, match="attempt to get argmin of an empty sequence"):
        s.idxmin()


def test_object_search_raises_python_comparison_errors():
    s = qv.Series(["a", 1], dtype=object)
    with pytest.raises(TypeError, match="not supported between instances"):
        s.argmax()


def test_frame_idxmax_by_axis():
    df = qv.DataFrame({"a": [1, 5, 5], "b": [9.0, 2.0, 3.0]}, index=["x", "y", "z"])
    r = df.idxmax()
    assert list(r.index) == ["a", "b"] and list(r) == ["y", "x"]
    assert list(df.idxmin(axis="columns")) == ["a", "b", "b"]
    assert list(df.idxmax(axis=None)) == ["y", "x"]
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.idxmax(axis=2)
    with pytest.raises(TypeError, match="numeric_only"):
        df.idxmax(numeric_only=1)


def test_frame_missing_answers_warn_once():
    df = qv.DataFrame({"a": [1.0, 2.0], "b": [np.nan, np.nan], "c": [np.nan, np.nan]})
    result, messages = quiet(lambda: df.idxmax())
    assert result.iloc[0] == 1 and math.isnan(result.iloc[1]) and math.isnan(result.iloc[2])
    assert messages == [idx_na("DataFrame", "idxmax")]
    _, messages = quiet(lambda: qv.DataFrame({"a": [1.0, 2.0]}).idxmax())
    assert messages == []


def test_frame_row_search_over_multiindex_columns():
    df = qv.DataFrame({("a", 1): [1, 7, np.nan], ("b", 2): [5, 2, np.nan]})
    result, _ = quiet(lambda: df.idxmax(axis=1))
    values = list(result)
    assert values[:2] == [("b", 2), ("a", 1)]
    assert all(type(v) is tuple for v in values[:2])
    assert math.isnan(values[2])
    assert list(quiet(lambda: df.idxmin(axis=1))[0])[:2] == [("a", 1), ("b", 2)]
