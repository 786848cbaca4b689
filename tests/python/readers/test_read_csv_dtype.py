"""read_csv's dtype argument: engine types, casts after the read, categoricals and the
re-reads that keep columns as text."""
import io

import pytest

import quorvin as qv


@pytest.fixture
def read(tmp_path):
    def read(text, **kwargs):
        path = tmp_path / "data.csv"
        path.write_text(text, encoding="utf-8")
        return qv.read_csv(str(path), **kwargs)

    return read


def dtype_name(dtype):
    # numpy dtypes print their name; the module's own dtype objects are told by their class.
    text = str(dtype)
    return type(dtype).__name__ if text.startswith("<") else text


def dtypes(frame):
    return {str(name): dtype_name(dtype) for name, dtype in frame.dtypes.items()}


def missing(values):
    return [v is None or v is qv.NA or v != v for v in values]


def test_scalar_narrow_dtype_casts_every_column(read):
    df = read("a,b\n1,2\n3,4\n", dtype="int8")
    assert dtypes(df) == {"a": "int8", "b": "int8"}
    assert df["b"].tolist() == [2, 4]


@pytest.mark.parametrize(
    "dtype, expected",
    [
        ({"a": "Int8"}, {"a": "Int8Dtype", "b": "int64"}),
        ({"a": "uint16"}, {"a": "uint16", "b": "int64"}),
        ({"a": "float32"}, {"a": "float32", "b": "int64"}),
        ({"a": "Float32"}, {"a": "Float32Dtype", "b": "int64"}),
        ({"a": "float64"}, {"a": "float64", "b": "int64"}),
        ({"a": "string"}, {"a": "StringDtype", "b": "int64"}),
        ("float64", {"a": "float64", "b": "float64"}),
        ("string", {"a": "StringDtype", "b": "StringDtype"}),
    ],
)
def test_dtype_per_column_and_whole_frame(read, dtype, expected):
    df = read("a,b\n1,2\n3,4\n", dtype=dtype)
    assert dtypes(df) == expected


def test_nullable_narrow_keeps_missing(read):
    df = read("a,b\n1,x\n,y\n", dtype={"a": "Int8"})
    assert dtype_name(df["a"].dtype) == "Int8Dtype"
    assert missing(df["a"].tolist()) == [False, True]


def test_string_dtype_keeps_missing_missing(read):
    df = read("a,b\n1,x\n,y\n", dtype={"a": "string"})
    assert missing(df["a"].tolist()) == [False, True]
    assert df["a"].tolist()[0] == "1"


def test_category_per_column(read):
    df = read("a,b\nx,1\ny,2\nx,3\n", dtype={"a": "category"})
    assert dtype_name(df["a"].dtype) == "CategoricalDtype"
    assert df["a"].tolist() == ["x", "y", "x"]
    assert str(df["b"].dtype) == "int64"


def test_category_for_a_missing_column_changes_nothing(read):
    df = read("a,b\nx,1\ny,2\n", dtype={"zz": "category"})
    assert list(df.columns) == ["a", "b"]
    assert dtypes(df) == {"a": "object", "b": "int64"}


def test_integer_key_reaches_integer_labels(read):
    df = read("x,1\ny,2\n", header=None, dtype={0: "category"})
    assert list(df.columns) == [0, 1]
    assert dtype_name(df[0].dtype) == "CategoricalDtype"
    assert str(df[1].dtype) == "int64"


def test_str_dtype_keeps_index_column_inferred(read):
    df = read("i,a,b\n1,2,x\n3,4,y\n", dtype=str, index_col=0)
    assert list(df.index) == [1, 3]
    assert df["a"].tolist() == ["2", "4"]
    assert str(df["a"].dtype) == "object"


def test_bool_key_is_refused(read):
    with pytest.raises(TypeError):
        read("a\n1\n", dtype={True: "int8"})


def test_unknown_dtype_name_is_refused(read):
    with pytest.raises(TypeError, match="not understood"):
        read("a\n1\n", dtype={"a": "no-such-type"})


# Integers past the signed 64-bit range lose digits as float64: such a column stays text.
@pytest.mark.parametrize(
    "values, kept_as_text",
    [
        (["-1", "18446744073709551615"], True),
        (["18446744073709551615"], True),
        (["9223372036854775808", "1"], True),
        (["18446744073709551616"], True),
        (["-9223372036854775809"], True),
        (["1e20"], False),
        (["1.5", "18446744073709551615"], False),
        (["18446744073709551615", "2.5"], False),
        (["18446744073709551616", "2.5"], True),
    ],
)
def test_big_integers(read, values, kept_as_text):
    df = read("a,b\n" + "".join(f"{v},{i}\n" for i, v in enumerate(values)))
    if kept_as_text:
        assert str(df["a"].dtype) == "object"
        assert df["a"].tolist() == values
    else:
        assert str(df["a"].dtype) == "float64"
    assert str(df["b"].dtype) == "int64"


def test_big_integers_with_missing(read):
    df = read("a,b\n18446744073709551615,1\n,2\n 12 ,3\n")
    assert missing(df["a"].tolist()) == [False, True, False]
    assert df["a"].tolist()[0] == "18446744073709551615"


def test_big_integer_column_named_in_dtype_is_left_alone(read):
    df = read("a\n18446744073709551615\n", dtype={"a": "float64"})
    assert str(df["a"].dtype) == "float64"


def test_big_integers_stay_text_in_chunks(tmp_path):
    path = tmp_path / "big.csv"
    path.write_text("a\n1\n18446744073709551615\n2\n")
    chunks = list(qv.read_csv(str(path), chunksize=2))
    assert [c["a"].tolist() for c in chunks] == [["1", "18446744073709551615"], [2]]


@pytest.mark.parametrize(
    "text, dtype, message",
    [
        ("a\n300\n", "int8", "cannot read column 'a' as int8: 300 is out of range"),
        ("a\n-1\n", "uint8", "cannot read column 'a' as uint8: -1 is out of range"),
        ("a\n70000\n", {"a": "Int16"}, "cannot read column 'a' as int16: 70000 is out of range"),
        ("a\n2.5\n", "int8", "cannot read column 'a' as int8: 2.5 is not a whole number"),
        ("a\n2.5\n", {"a": "int64"}, "cannot read column 'a' as int64: 2.5 is not a whole number"),
        ("a\n2.5\n", "int64", "cannot read column 'a' as int64: 2.5 is not a whole number"),
        ("a\n2.5\n", "Int64", "cannot read column 'a' as Int64: 2.5 is not a whole number"),
    ],
)
def test_integer_dtypes_never_wrap_or_truncate(text, dtype, message):
    with pytest.raises(ValueError) as info:
        qv.read_csv(io.StringIO(text), dtype=dtype)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "text, dtype, expected",
    [
        ("a\n127\n-128\n", "int8", [127, -128]),
        ("a\n2.0\n", "int8", [2]),
        ("a\n4294967295\n", "uint32", [4294967295]),
        ("a\n2.0\n", {"a": "int64"}, [2]),
    ],
)
def test_integer_dtypes_take_values_that_fit(text, dtype, expected):
    assert qv.read_csv(io.StringIO(text), dtype=dtype)["a"].tolist() == expected
