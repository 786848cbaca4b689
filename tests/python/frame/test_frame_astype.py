"""DataFrame.astype: dtype spellings, dict mappings, errors='ignore' and the two passes."""
import numpy as np
import pytest

import quorvin as qv


def dtype_names(df):
    # numpy dtypes by name, the module's extension dtypes by class.
    return [str(t) if isinstance(t, np.dtype) else type(t).__name__ for t in df.dtypes.to_numpy()]


def columns_of(df):
    return [(name, list(s.to_numpy())) for name, s in df.items()]


@pytest.mark.parametrize("spelling", ["float64", float, np.float64, np.dtype("float64")])
def test_spellings_of_one_dtype_agree(spelling):
    df = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    out = df.astype(spelling)
    assert dtype_names(out) == ["float64", "float64"]
    assert out.equals(df.astype("float64"))
    assert dtype_names(df) == ["int64", "int64"]  # the input is not changed


def test_dict_casts_only_named_columns_and_empty_dict_copies():
    df = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert dtype_names(df.astype({"a": "float64"})) == ["float64", "int64"]
    same = df.astype({})
    assert dtype_names(same) == ["int64", "int64"] and same.equals(df) and same is not df


def test_dict_key_matched_to_a_non_text_label():
    df = qv.DataFrame({0: [1, 2], 1: [3, 4]})
    assert dtype_names(df.astype({0: "float64"})) == ["float64", "int64"]


@pytest.mark.parametrize(
    "dtype, kind, text",
    [
        ({"zz": "int64"}, KeyError,
         "Only a column name can be used for the key in a dtype mappings argument. 'zz' not found in columns."),
        ("no_such_type", TypeError, "data type 'no_such_type' not understood"),
        ({"a": "no_such_type"}, TypeError, "data type 'no_such_type' not understood"),
    ],
)
def test_refusals_also_under_ignore(dtype, kind, text):
    df = qv.DataFrame({"a": [1, 2]})
    for errors in ("raise", "ignore"):
        if kind is KeyError and errors == "ignore":
            continue
        with pytest.raises(kind) as info:
            df.astype(dtype, errors=errors)
        assert text in str(info.value)


def test_python_int_rules_and_the_column_in_the_message():
    df = qv.DataFrame({"a": ["1", "x"]})
    with pytest.raises(ValueError, match=r"^invalid literal for int\(\) with base 10: 'x'$"):
        df.astype("int64")
    with pytest.raises(ValueError) as info:
        df.astype({"a": "int64"})
    assert str(info.value) == "invalid literal for int() with base 10: 'x': Error while type casting for column 'a'"


def test_ignore_returns_the_input_without_partial_conversions():
    # Pass 1 converts "a" and then fails on "b"; nothing of "a" is kept.
    df = qv.DataFrame({"a": ["1", "2"], "b": ["x", "y"]})
    out = df.astype("int64", errors="ignore")
    assert dtype_names(out) == ["object", "object"] and out.equals(df)
    # The engine cast of "a" succeeds and that of "b" fails.
    df2 = qv.DataFrame({"a": [1, 2], "b": ["x", "y"]})
    out2 = df2.astype("float64", errors="ignore")
    assert dtype_names(out2) == ["int64", "object"] and out2.equals(df2)
    # Only the exact lower-case text ignores.
    with pytest.raises(ValueError):
        df.astype("int64", errors="IGNORE")


def test_errors_must_be_text():
    with pytest.raises(TypeError, match="errors"):
        qv.DataFrame({"a": [1]}).astype("int64", errors=1)


def test_object_ints_narrowed_through_int_rules():
    df = qv.DataFrame({"a": np.array([1, 2], dtype=object)})
    assert dtype_names(df) == ["object"]
    out = df.astype("int8")
    assert dtype_names(out) == ["int8"]
    assert columns_of(out) == [("a", [1, 2])]


@pytest.mark.parametrize(
    "dtype, want",
    [
        ("object", ["object", "object"]),
        ("string", ["StringDtype", "StringDtype"]),
        ({"b": "string"}, ["int64", "StringDtype"]),
        ({"a": object}, ["object", "object"]),
        ({"a": "Int8"}, ["Int8Dtype", "object"]),
        ({"a": "category"}, ["CategoricalDtype", "object"]),
        ({"a": "uint16", "b": "string"}, ["uint16", "StringDtype"]),
    ],
)
def test_object_string_and_width_targets(dtype, want):
    df = qv.DataFrame({"a": [1, 2], "b": ["x", None]})
    assert dtype_names(df.astype(dtype)) == want


def test_string_target_keeps_missing_values_missing():
    out = qv.DataFrame({"b": ["x", None]}).astype("string")
    assert columns_of(out)[0][1][0] == "x"
    assert columns_of(out)[0][1][1] is qv.NA


def test_duplicate_names_convert_each_column_from_its_own_values():
    texts = qv.DataFrame(np.array([["1", "2"], ["3", "4"]], dtype=object), columns=["a", "a"])
    want = [("a", [1, 3]), ("a", [2, 4])]
    for dtype in ("int64", {"a": "int64"}):
        out = texts.astype(dtype)
        assert dtype_names(out) == ["int64", "int64"]
        assert columns_of(out) == want
    floats = qv.DataFrame(np.array([[1, 2], [3, 4]]), columns=["a", "a"])
    assert columns_of(floats.astype({"a": "string"})) == [("a", ["1", "3"]), ("a", ["2", "4"])]
    assert columns_of(floats.astype({"a": "int8"})) == [("a", [1, 3]), ("a", [2, 4])]


def test_result_is_a_new_object_without_attrs():
    df = qv.DataFrame({"a": [1]})
    df.attrs["unit"] = "m"
    out = df.astype("float64", copy=False)
    assert out is not df and out.attrs == {}
