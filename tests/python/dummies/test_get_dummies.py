import math

import numpy as np
import pytest

import quorvin as qv


EXTENSION_NAMES = {"BooleanDtype": "boolean", "Int64Dtype": "Int64", "Float64Dtype": "Float64", "Int8Dtype": "Int8",
                   "UInt8Dtype": "UInt8"}


def dtype_text(d):
    return d.name if isinstance(d, np.dtype) else EXTENSION_NAMES[type(d).__name__]


def labels(df):
    return list(df.columns)


def no_private_names(df):
    assert not [c for c in df.columns if str(c).startswith("__qv_") or str(c).startswith("\x01")]


def table():
    return qv.DataFrame({"a": ["y", "x", "y"], "b": [1, 2, 3]})


def test_table_keeps_other_columns_first_then_levels_in_order():
    r = qv.get_dummies(table())
    assert labels(r) == ["b", "a_x", "a_y"]
    assert r["a_x"].tolist() == [False, True, False]
    assert r["a_y"].tolist() == [True, False, True]
    assert str(r.dtypes["a_x"]) == "bool"
    assert r["b"].tolist() == [1, 2, 3]
    no_private_names(r)


def test_mixed_levels_true_one_and_float_and_text():
    # true and 1 are one level, kept as true; numbers before texts
    r = qv.get_dummies([True, 1, "x", 2.5])
    assert labels(r) == [True, 2.5, "x"]
    assert r[True].tolist() == [True, True, False, False]


@pytest.mark.parametrize(
    "data, kwargs, expected",
    [
        ([3, 1, 2], {}, [1, 2, 3]),
        ([3, 1, 2], dict(prefix="v"), ["v_1", "v_2", "v_3"]),
        (["b", "a", "b"], dict(drop_first=True), ["b"]),
        (["a"], dict(drop_first=True), []),
        (["a", "b"], dict(prefix="p", prefix_sep=""), ["pa", "pb"]),
    ],
)
def test_variable_labels(data, kwargs, expected):
    assert labels(qv.get_dummies(data, **kwargs)) == expected


def test_integer_levels_with_dummy_na_become_floats_and_nan():
    r = qv.get_dummies([3, 1, None, 2], dummy_na=True)
    cols = labels(r)
    assert cols[:3] == [1.0, 2.0, 3.0] and isinstance(cols[0], float)
    assert math.isnan(cols[3])
    assert r[cols[3]].tolist() == [False, False, True, False]


@pytest.mark.parametrize(
    "series, missing_text",
    [
        (qv.Series(["a", None], dtype="string"), "<NA>"),
        (qv.Series(["a", None]), "nan"),
        (qv.Series(["2024-01-01", None], dtype="datetime64[ns]"), "NaT"),
    ],
)
def test_missing_level_names(series, missing_text):
    r = qv.get_dummies(series, prefix="v", dummy_na=True)
    assert labels(r)[-1] == "v_" + missing_text
    assert r["v_" + missing_text].tolist() == [False, True]


def test_string_series_with_dummy_na_and_no_prefix_refused():
    with pytest.raises(NotImplementedError, match="get_dummies of a string Series with dummy_na"):
        qv.get_dummies(qv.Series(["a", None], dtype="string"), dummy_na=True)


def test_string_series_default_dtype_is_boolean():
    r = qv.get_dummies(qv.Series(["a", "b"], dtype="string"))
    assert dtype_text(r.dtypes["a"]) == "boolean"


def test_dummy_na_adds_a_level_even_without_missing_rows_and_all_missing_gives_one_column():
    assert len(labels(qv.get_dummies(["a"], dummy_na=True))) == 2
    r = qv.get_dummies([None, None], dummy_na=True)
    assert len(labels(r)) == 1 and r[labels(r)[0]].tolist() == [True, True]
    assert labels(qv.get_dummies([None, None])) == []


def test_categorical_levels_are_its_categories():
    # categories y and z; z unused once the last row is cut off; a missing row has no 1
    s = qv.Series(["y", None, "z"]).astype("category").iloc[:2]
    r = qv.get_dummies(s)
    assert labels(r) == ["y", "z"]
    assert r["y"].tolist() == [True, False]
    assert r["z"].tolist() == [False, False]
    r = qv.get_dummies(s, dummy_na=True)
    assert math.isnan(labels(r)[-1])
    assert r[labels(r)[-1]].tolist() == [False, True]


@pytest.mark.parametrize(
    "dtype, name",
    [
        ("uint8", "uint8"),
        ("<u1", "uint8"),
        ("UInt8", "UInt8"),
        ("Int8", "Int8"),
        ("uint64", "uint64"),
        ("float32", "float32"),
        ("int64", "int64"),
        ("Int64", "Int64"),
        ("float64", "float64"),
        ("Float64", "Float64"),
        ("bool", "bool"),
        ("boolean", "boolean"),
        (np.uint8, "uint8"),
    ],
)
def test_dtypes(dtype, name):
    r = qv.get_dummies(["a", "b", "a"], dtype=dtype)
    assert dtype_text(r.dtypes["a"]) == name
    assert [int(x) for x in r["a"].tolist()] == [1, 0, 1]


@pytest.mark.parametrize(
    "dtype, exc, text",
    [
        (object, ValueError, "dtype=object is not a valid dtype for get_dummies"),
        ("O", ValueError, "dtype=object is not a valid dtype for get_dummies"),
        ("category", NotImplementedError, "get_dummies with dtype=category is not supported by quorvin yet"),
        ("nonsense", TypeError, "nonsense"),
    ],
)
def test_dtype_refusals_come_before_data(dtype, exc, text):
    with pytest.raises(exc, match=text):
        qv.get_dummies(object(), dtype=dtype)


@pytest.mark.parametrize(
    "columns, expected",
    [
        (["a"], ["b", "a_x", "a_y"]),
        (("a",), ["b", "a_x", "a_y"]),
        ([], ["a", "b"]),
        (["b"], ["a", "b_1", "b_2", "b_3"]),
    ],
)
def test_columns_selection(columns, expected):
    assert labels(qv.get_dummies(table(), columns=columns)) == expected


@pytest.mark.parametrize("columns", ["a", "series", "index"])
def test_columns_as_one_string_refused(columns):
    df = table()
    arg = {"a": "a", "series": qv.Series(["a"]), "index": df.columns}[columns]
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        qv.get_dummies(df, columns=arg)


@pytest.mark.parametrize(
    "columns, text",
    [(5, "'int' object cannot be converted to 'Sequence'"), (("a", 1), "'int' object cannot be converted to 'PyString'")],
)
def test_columns_of_other_kinds_refused(columns, text):
    with pytest.raises(TypeError, match=f"^{text}$"):
        qv.get_dummies(table(), columns=columns)


def test_columns_naming_no_column_is_a_key_error_listing_them():
    with pytest.raises(KeyError, match=r"\['zz', 'yy'\]"):
        qv.get_dummies(table(), columns=["a", "zz", "yy"])


def test_integer_column_labels_are_matched_by_text():
    df = qv.DataFrame({0: ["u", "v"], 1: ["w", "w"]})
    assert labels(qv.get_dummies(df, columns=[0])) == [1, "0_u", "0_v"]


def test_prefixes():
    df = qv.DataFrame({"a": ["x", "y"], "c": ["x", "y"]})
    assert labels(qv.get_dummies(df, prefix="p")) == ["p_x", "p_y", "p_x", "p_y"]
    assert labels(qv.get_dummies(df, prefix=["p", "q"])) == ["p_x", "p_y", "q_x", "q_y"]
    assert labels(qv.get_dummies(df, columns=["a"], prefix={"a": "p"})) == ["c", "p_x", "p_y"]
    with pytest.raises(ValueError, match=r"Length of 'prefix' \(2\) did not match the length of the columns being encoded \(1\)\."):
        qv.get_dummies(df, columns=["a"], prefix=["p", "q"])
    with pytest.raises(KeyError):
        qv.get_dummies(df, prefix={"a": "p"} | {"zz": "q"})


@pytest.mark.parametrize("kwargs, name", [(dict(prefix_sep=1), "prefix_sep"), (dict(dummy_na=1), "dummy_na"), (dict(drop_first="x"), "drop_first")])
def test_argument_types(kwargs, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        qv.get_dummies(["a"], **kwargs)


def test_colliding_label_texts_refused():
    with pytest.raises(NotImplementedError, match=r"Int64\(1\) and Utf8\(\"1\"\)"):
        qv.get_dummies([1, "1"])


def test_series_keeps_its_index_and_input_is_unchanged():
    s = qv.Series(["a", "b"], index=[10, 20])
    r = qv.get_dummies(s)
    assert list(r.index) == [10, 20]
    df = table()
    qv.get_dummies(df)
    assert labels(df) == ["a", "b"]


def test_large_integers_past_float_precision_stay_apart():
    big = 2**53
    r = qv.get_dummies(qv.Series([big + 1, float(big)], dtype=object))
    assert r.shape == (2, 2)
    # true, 1 and 1.0 are one level
    assert qv.get_dummies(qv.Series([True, 1, 1.0, -0.0, 0], dtype=object)).shape == (5, 2)


@pytest.mark.parametrize(
    "data, kwargs, shape",
    [
        (["a"], dict(drop_first=True, dummy_na=True), (1, 1)),
        (qv.Series([], dtype=float), dict(dummy_na=True), (0, 1)),
        (qv.Series([], dtype=float), {}, (0, 0)),
    ],
)
def test_missing_level_with_drop_first_and_empty_columns(data, kwargs, shape):
    r = qv.get_dummies(data, **kwargs)
    assert r.shape == shape
    if shape[1]:
        assert math.isnan(list(r.columns)[-1])
