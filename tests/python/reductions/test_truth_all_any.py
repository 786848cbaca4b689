import warnings

import numpy as np
import pytest

import quorvin as qv

DT_TEXT = ("'{0}' with datetime64 dtypes is deprecated and will raise in a future version. "
           "Use (obj != dizuro.Timestamp(0)).{0}() instead.")


def nat_free(values):
    return np.array(values, dtype="datetime64[ns]")


@pytest.mark.parametrize(
    "values, dtype, method, skipna, expected",
    [
        # None in an object column is false; NaN anywhere is true.
        ([True, None], object, "all", False, False),
        ([True, None], object, "all", True, True),
        ([1.0, np.nan], None, "all", False, True),
        ([1.0, np.nan], None, "all", True, True),
        ([0.0, np.nan], None, "any", False, True),
        ([0.0, np.nan], None, "any", True, False),
        (["", None], object, "any", False, False),
        ([], "float64", "all", True, True),
        ([], "float64", "any", True, False),
        # A masked column: a deciding value answers, otherwise NA.
        ([True, None], "boolean", "any", False, True),
        ([True, None], "boolean", "all", False, qv.NA),
        ([False, None], "boolean", "all", False, False),
        ([False, None], "boolean", "any", False, qv.NA),
        ([0, None], "Int64", "all", False, False),
        ([0, None], "Int64", "any", False, qv.NA),
        ([True, None], "boolean", "all", True, True),
    ],
)
def test_series_truth_answers(values, dtype, method, skipna, expected):
    s = qv.Series(values, dtype=dtype) if dtype is not None else qv.Series(values)
    result = getattr(s, method)(skipna=skipna)
    if expected is qv.NA:
        assert result is qv.NA
    else:
        assert type(result) is np.bool_
        assert bool(result) is expected


@pytest.mark.parametrize("method", ["all", "any"])
def test_series_truth_argument_refusals(method):
    s = qv.Series([1, 0])
    f = getattr(s, method)
    for axis in (1, "columns", 2):
        with pytest.raises(ValueError, match=f"^No axis named {axis} for object type Series$"):
            f(axis=axis)
    with pytest.raises(TypeError, match=rf"^{method}\(\) got an unexpected keyword argument 'foo'$"):
        f(foo=1)
    with pytest.raises(ValueError, match="'out' parameter"):
        f(out=1)
    for name in ("skipna", "bool_only"):
        with pytest.raises(TypeError, match=name):
            f(**{name: 1})
    with pytest.raises(TypeError, match=rf"^Cannot perform reduction '{method}' with string dtype$"):
        getattr(qv.Series(["a"], dtype="string"), method)()
    # Accepted as given: axis 0 / "index" / None, bool_only on a Series, out=None.
    assert f(axis=0) == f(axis="index") == f(axis=None) == f(bool_only=True) == f(out=None)


@pytest.mark.parametrize("method", ["all", "any"])
def test_datetime_truth_warns_then_answers_or_raises(method):
    s = qv.Series(nat_free(["2020-01-01", "2021-01-01"]))
    with pytest.warns(FutureWarning) as record:
        assert getattr(s, method)() == np.True_
    assert [str(w.message) for w in record] == [DT_TEXT.format(method)]
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning, match="datetime64 dtypes is deprecated"):
            getattr(s, method)()


def test_frame_truth_by_axis():
    df = qv.DataFrame({"a": [True, False, True], "b": [1, 1, 0]}, index=["x", "y", "z"])
    cols = df.all()
    assert list(cols.index) == ["a", "b"] and list(cols) == [False, False]
    assert str(cols.dtype) == "bool"
    rows = df.any(axis="columns")
    assert list(rows.index) == ["x", "y", "z"] and list(rows) == [True, True, True]
    assert list(df.all(axis=1)) == [True, False, False]
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.all(axis=2)
    with pytest.raises(TypeError, match=r"^any\(\) got an unexpected keyword argument 'foo'$"):
        df.any(foo=True)


def test_frame_bool_only_keeps_plain_bool_columns():
    df = qv.DataFrame({"a": [True, True], "b": [0, 0], "m": qv.Series([True, False], dtype="boolean")})
    r = df.all(bool_only=True)
    assert list(r.index) == ["a"] and list(r) == [True]
    empty = qv.DataFrame({"b": [1, 2]}).all(bool_only=True)
    assert len(empty) == 0 and str(empty.dtype) == "bool"


def test_frame_axis_none_reduces_every_cell():
    df = qv.DataFrame({"a": [True, True], "b": [1, 0]})
    assert df.all(axis=None) == np.False_
    assert df.any(axis=None) == np.True_
    assert df.all(axis=None, bool_only=True) == np.True_


def test_frame_skipna_false_masked_columns():
    m = qv.Series([None, True], dtype="boolean")
    with pytest.raises(ValueError, match="^cannot convert float NaN to bool$"):
        qv.DataFrame({"m": m}).all(skipna=False)
    two = qv.DataFrame({"m": m, "x": [1, 2]})
    with pytest.raises(TypeError, match="^boolean value of NA is ambiguous$"):
        two.all(skipna=False)
    r = two.any(skipna=False)
    assert list(r) == [True, True] and type(r.dtype).__name__ == "BooleanDtype"
    # Along rows a missing masked value reads as true.
    assert list(two.all(axis=1, skipna=False)) == [True, True]


def test_frame_skipna_false_object_and_float_columns():
    df = qv.DataFrame({"o": qv.Series([True, None], dtype=object), "f": [1.0, np.nan]})
    assert list(df.all(skipna=False)) == [False, True]
    assert list(df.all(skipna=True)) == [True, True]
    assert list(df.all(axis=1, skipna=False)) == [True, False]


@pytest.mark.parametrize(
    "columns, warnings_expected",
    [
        ({"u1": "UTC", "u2": "UTC", "n": None}, 3),
        ({"n1": None, "n2": None}, 1),
        ({"x": "int"}, 0),
    ],
)
def test_frame_datetime_warning_count(columns, warnings_expected):
    data = {}
    for name, zone in columns.items():
        if zone == "int":
            data[name] = [1]
        else:
            zoned = {"dtype": f"datetime64[ns, {zone}]"} if zone else {}
            data[name] = qv.Series(nat_free(["2020-01-01"]), **zoned)
    df = qv.DataFrame(data)
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        df.all()
    assert [str(w.message) for w in record] == [DT_TEXT.format("all")] * warnings_expected
