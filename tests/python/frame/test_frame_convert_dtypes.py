"""infer_objects and convert_dtypes: argument checks and the dtypes they choose."""
import numpy as np
import pytest

import quorvin as qv


def dtype_names(df):
    return [str(t) if isinstance(t, np.dtype) else type(t).__name__ for t in df.dtypes.to_numpy()]


def test_infer_objects_retypes_object_columns_only():
    df = qv.DataFrame({"a": np.array([1, 2], dtype=object), "b": ["x", "y"], "c": [1.5, 2.5]})
    for copy in (None, True, False):
        out = df.infer_objects(copy=copy) if copy is not None else df.infer_objects()
        assert dtype_names(out) == ["int64", "object", "float64"]
    assert dtype_names(df) == ["object", "object", "float64"]
    plain = qv.DataFrame({"c": [1.5]})
    assert plain.infer_objects().equals(plain)
    with pytest.raises(TypeError, match="copy"):
        df.infer_objects(copy=1)


def test_convert_dtypes_switches():
    df = qv.DataFrame({"i": [1, 2], "f": [1.5, None], "w": [1.0, 2.0], "b": [True, False], "s": ["x", "y"]})
    assert dtype_names(df.convert_dtypes()) == [
        "Int64Dtype", "Float64Dtype", "Int64Dtype", "BooleanDtype", "StringDtype"]
    off = df.convert_dtypes(infer_objects=False, convert_string=False, convert_integer=False,
                            convert_boolean=False, convert_floating=False)
    assert dtype_names(off) == dtype_names(df) and off.equals(df)
    assert dtype_names(df.convert_dtypes(convert_integer=False))[2] == "Float64Dtype"
    assert dtype_names(df.convert_dtypes(convert_string=np.bool_(False)))[4] == "object"


@pytest.mark.parametrize(
    "kwargs, kind, text",
    [
        ({"dtype_backend": "pyarrow"}, NotImplementedError,
         "convert_dtypes(dtype_backend='pyarrow') is not supported by quorvin yet"),
        ({"dtype_backend": "PyArrow"}, ValueError,
         "dtype_backend PyArrow is invalid, only 'numpy_nullable' and 'pyarrow' are allowed."),
        ({"convert_integer": 1}, TypeError, None),
        ({"dtype_backend": 1}, TypeError, None),
    ],
)
def test_convert_dtypes_refusals(kwargs, kind, text):
    with pytest.raises(kind) as info:
        qv.DataFrame({"a": [1]}).convert_dtypes(**kwargs)
    if text is None:
        assert next(iter(kwargs)) in str(info.value)
    else:
        assert str(info.value) == text
