import numpy as np
import pytest

import quorvin as qv

BOOL_MESSAGE = ("numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` "
                "operator, or the logical_xor function instead.")


def dtype_names(df):
    return [type(t).__name__ if not isinstance(t, np.dtype) else str(t) for t in df.dtypes]


def numbers():
    return qv.DataFrame({"a": [1, 2, 3, 4], "b": [1.5, 2.5, 3.5, 10.0]}, index=["w", "x", "y", "z"])


@pytest.mark.parametrize(
    "kwargs, index, values",
    [
        ({}, ["a", "b"], [2.5, 3.0]),
        ({"q": 0.25}, ["a", "b"], [1.75, 2.25]),
        ({"q": 0.5, "axis": 1}, ["w", "x", "y", "z"], [1.25, 2.25, 3.25, 7.0]),
        ({"q": 0.5, "axis": "columns"}, ["w", "x", "y", "z"], [1.25, 2.25, 3.25, 7.0]),
        ({"q": 0.5, "axis": "index", "method": None}, ["a", "b"], [2.5, 3.0]),
        ({"q": 0.5, "interpolation": "nearest"}, ["a", "b"], [3.0, 3.5]),
        ({"q": 0.4, "interpolation": "lower"}, ["a", "b"], [2.0, 2.5]),
        ({"q": 0.5, "interpolation": "higher", "axis": 1}, ["w", "x", "y", "z"], [1.5, 2.5, 3.5, 10.0]),
    ],
)
def test_one_fraction_gives_a_series_named_by_it(kwargs, index, values):
    r = numbers().quantile(**kwargs)
    assert type(r).__name__ == "Series"
    assert r.name == kwargs.get("q", 0.5)
    assert list(r.index) == index
    assert r.to_numpy().tolist() == values


def test_several_fractions_give_a_frame_without_datetimes():
    df = numbers()
    df["t"] = np.array(["2020-01-01"] * 4, dtype="datetime64[ns]")
    r = df.quantile([0.25, 0.75])
    assert list(r.index) == [0.25, 0.75]
    assert list(r.columns) == ["a", "b"]
    assert r.to_numpy().tolist() == [[1.75, 2.25], [3.25, 5.125]]
    rows = numbers().quantile([0.5], axis=1)
    assert list(rows.index) == [0.5] and list(rows.columns) == ["w", "x", "y", "z"]
    assert rows.to_numpy().tolist() == [[1.25, 2.25, 3.25, 7.0]]


def test_nullable_columns_give_nullable_floats_in_the_list_form():
    df = qv.DataFrame({"n": qv.Series([1, None, 3], dtype="Int64"), "i": [1, 2, 3]})
    r = df.quantile([0.5])
    assert dtype_names(r) == ["Float64Dtype", "float64"]
    assert r.to_numpy().tolist() == [[2.0, 2.0]]


def test_frame_without_quantile_columns():
    r = qv.DataFrame({"s": ["a", "b"]}).quantile([0.5], numeric_only=True)
    assert list(r.index) == [0.5] and list(r.columns) == []


def test_namesakes_are_each_computed():
    df = qv.DataFrame([[1, 2.0], [3, 4.0]], columns=["a", "a"])
    listed = df.quantile([0.5])
    assert list(listed.columns) == ["a", "a"]
    assert listed.to_numpy().tolist() == [[2.0, 3.0]]
    one = df.quantile(0.5, interpolation="lower")
    assert list(one.index) == ["a", "a"] and one.to_numpy().tolist() == [1.0, 2.0]


@pytest.mark.parametrize(
    "df, kwargs",
    [
        (qv.DataFrame({"a": [1, 2], "b": [True, False]}), {}),
        (qv.DataFrame({"a": [1, 2], "b": [True, False]}), {"numeric_only": True}),
        (qv.DataFrame({"b": [True, False], "c": [False, False]}), {"axis": 1}),
    ],
)
def test_boolean_operands_are_refused(df, kwargs):
    with pytest.raises(TypeError) as info:
        df.quantile(**kwargs)
    assert str(info.value) == BOOL_MESSAGE


def test_a_boolean_beside_numbers_passes_along_rows():
    r = qv.DataFrame({"a": [1.0, 3.0], "b": [True, False]}).quantile(axis=1)
    assert list(r.index) == [0, 1]


def test_text_columns_are_refused_unless_numeric_only_drops_them():
    df = qv.DataFrame({"a": [1, 3], "s": ["x", "y"]})
    with pytest.raises(TypeError, match=r"unsupported operand type\(s\) for -: 'str' and 'str'"):
        df.quantile()
    assert df.quantile(numeric_only=True).to_numpy().tolist() == [2.0]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"method": "table"}, NotImplementedError, "DataFrame.quantile(method=...) is not supported by quorvin yet"),
        ({"method": 1}, TypeError, "argument 'method': 'int' object cannot be converted to 'PyString'"),
        ({"axis": 2}, ValueError, "No axis named 2 for object type DataFrame"),
        ({"numeric_only": "yes"}, TypeError, "argument 'numeric_only': 'str' object cannot be converted to 'PyBool'"),
        ({"interpolation": 1}, TypeError, "argument 'interpolation': 'int' object cannot be converted to 'PyString'"),
        ({"q": "x"}, TypeError, "must be real number, not str"),
        ({"q": object()}, TypeError, "q must be a float or sequence of floats"),
        ({"q": 1.5}, ValueError, "quantile must be between 0 and 1, got 1.5"),
        ({"q": [0.5, 1.5]}, ValueError, "quantile must be between 0 and 1, got 1.5"),
        ({"q": 0.5, "interpolation": "cubic"}, ValueError, "interpolation must be one of 'linear', 'lower', "
                                                           "'higher', 'nearest', 'midpoint', got cubic"),
        ({"foo": 1}, TypeError, "DataFrame.quantile() got an unexpected keyword argument 'foo'"),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        numbers().quantile(**kwargs)
    assert str(info.value).endswith(message)
