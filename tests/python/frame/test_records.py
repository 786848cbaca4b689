import numpy as np
import pytest

import quorvin as q


def frame():
    return q.DataFrame({"a": [1, 2], "b": [0.5, 1.5]})


def test_to_records_fields():
    r = frame().to_records()
    assert r.dtype.names == ("index", "a", "b")
    assert list(r.index) == [0, 1] and list(r.a) == [1, 2] and list(r.b) == [0.5, 1.5]
    assert frame().to_records(index=False).dtype.names == ("a", "b")
    df = q.DataFrame({"a": [1, 2]}, index=[10, 20])
    df.index.name = "key"
    named = df.to_records()
    assert named.dtype.names == ("key", "a") and list(named.key) == [10, 20]


def test_to_records_index_must_be_bool():
    with pytest.raises(TypeError, match="index"):
        frame().to_records(index=1)


def test_integer_column_labels_are_field_texts_and_dict_keys():
    df = q.DataFrame([[1, 2], [3, 4]])
    r = df.to_records(index=False, column_dtypes={1: "int32"})
    assert r.dtype.names == ("0", "1")
    assert r.dtype["0"] == np.int64 and r.dtype["1"] == np.int32


@pytest.mark.parametrize(
    "column_dtypes, expected",
    [
        ({"a": "int32"}, ("int32", "float64")),
        ({1: "float32"}, ("int64", "float32")),
        ("float32", ("float32", "float32")),
        (np.dtype("float32"), ("float32", "float32")),
        (None, ("int64", "float64")),
    ],
)
def test_column_dtypes(column_dtypes, expected):
    r = frame().to_records(index=False, column_dtypes=column_dtypes)
    assert (r.dtype["a"].name, r.dtype["b"].name) == expected


def test_dtype_argument_of_another_kind():
    with pytest.raises(ValueError, match=r"Invalid dtype \['int32'\] specified for column a"):
        frame().to_records(column_dtypes=["int32"])
    with pytest.raises(ValueError, match=r"Invalid dtype \[1\] specified for index index"):
        frame().to_records(index_dtypes=[1])


def test_index_dtypes():
    r = frame().to_records(index_dtypes="int32")
    assert r.dtype["index"] == np.int32 and r.dtype["a"] == np.int64
    by_name = frame().to_records(index_dtypes={"index": "float64"})
    assert by_name.dtype["index"] == np.float64


def test_text_index_is_object_field():
    r = q.DataFrame({"a": [1, 2]}, index=["x", "y"]).to_records()
    assert r.dtype["index"] == object and list(r.index) == ["x", "y"]


def test_dtypes_objects():
    df = q.DataFrame({"a": [1.0], "b": [2.0], "c": [1], "d": ["x"], "e": [True]})
    d = df.dtypes.to_numpy()
    assert d[0] is d[1]
    assert list(d) == [np.dtype(n) for n in ("float64", "float64", "int64", "object", "bool")]
    # Elements compare as dtype objects do: with their names too.
    assert list(df.dtypes.to_numpy() == "float64") == [True, True, False, False, False]


def test_dtypes_extension_and_narrow():
    df = q.DataFrame({"a": [1, None], "b": np.array([1, 2], dtype="int8")}).astype({"a": "Int64"})
    d = df.dtypes.to_numpy()
    assert isinstance(d[0], q.Int64Dtype)
    assert d[1] == np.dtype("int8")
    assert isinstance(q.DataFrame({"s": ["x"]}).astype("string").dtypes.to_numpy()[0], q.StringDtype)


def test_dtypes_labels_follow_columns():
    r = q.DataFrame({"v": q.DataFrame([[1, 2.5]]).dtypes}).to_records()
    assert list(r.index) == [0, 1]
