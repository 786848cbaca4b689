import math
import sys

import numpy as np
import pytest

import quorvin as q


def test_copy_like_methods_give_independent_copies():
    s = q.Series([1.0, math.nan], index=["a", "b"], name="x")
    for c in (s.copy(), s.copy(deep=True), s.view(), s.view(None), s.transpose(), s.transpose(axes=None, keepdims=False),
              s.swapaxes(0, 0), s.set_flags(allows_duplicate_labels=True), s.set_flags(copy=True)):
        assert c is not s and c.equals(s) and c.name == "x"
    c = s.copy()
    c.name = "y"
    c.index = ["p", "q"]
    assert s.name == "x" and list(s.index) == ["a", "b"]


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda s: s.copy(deep=False), NotImplementedError,
         r"Series.copy\(deep=False\) \(a shallow copy sharing the original's data\) is not supported by quorvin yet"),
        (lambda s: s.copy(deep=None), TypeError, "deep"),
        (lambda s: s.view("int64"), NotImplementedError, r"Series.view\(dtype=...\) is not supported by quorvin yet"),
        (lambda s: s.view(5), TypeError, "dtype"),
        (lambda s: s.transpose(1), ValueError, "the 'axes' parameter is not supported"),
        (lambda s: s.transpose(axes=(0,)), ValueError, "'axes' parameter"),
        (lambda s: s.transpose(foo=1), TypeError, r"transpose\(\) got an unexpected keyword argument 'foo'"),
        (lambda s: s.swapaxes(0, 1), ValueError, "No axis named 1 for object type Series"),
        (lambda s: s.swapaxes(2, 0), ValueError, "No axis named 2 for object type Series"),
        (lambda s: s.swapaxes(-1, 0), OverflowError, "axis1"),
        (lambda s: s.swapaxes("a", 0), TypeError, "axis1"),
        (lambda s: s.set_flags(allows_duplicate_labels=False), NotImplementedError,
         r"Series.set_flags\(allows_duplicate_labels=...\) is not supported by quorvin yet"),
        (lambda s: s.set_flags(True), TypeError, "positional"),
    ],
)
def test_copy_like_refusals(call, exc, message):
    with pytest.raises(exc, match=message):
        call(q.Series([1, 2]))


def test_casts():
    assert str(q.Series([1, 2]).astype("float32").dtype) == "float32"
    assert str(q.Series([1], name="v").astype({"v": "float64"}).dtype) == "float64"
    with pytest.raises(KeyError, match="Only the Series name can be used for the key in Series dtype mappings."):
        q.Series([1], name="v").astype({"w": "float64"})
    assert q.Series(["a", "b"]).astype("int64", errors="ignore").tolist() == ["a", "b"]
    with pytest.raises(TypeError, match="errors"):
        q.Series([1]).astype("int64", errors=1)
    inferred = q.Series([1, 2], dtype=object).infer_objects()
    assert str(inferred.dtype) == "int64" and inferred.tolist() == [1, 2]
    assert type(q.Series([1, None]).convert_dtypes().dtype).__name__ == "Int64Dtype"
    assert type(q.Series([1, None]).convert_dtypes(convert_integer=False).dtype).__name__ == "Float64Dtype"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"dtype_backend": "arrow"}, ValueError,
         "dtype_backend arrow is invalid, only 'numpy_nullable' and 'pyarrow' are allowed."),
        ({"dtype_backend": "pyarrow"}, NotImplementedError,
         r"convert_dtypes\(dtype_backend='pyarrow'\) is not supported by quorvin yet"),
        ({"convert_string": None}, TypeError, "convert_string"),
    ],
)
def test_convert_dtypes_refusals(kwargs, exc, message):
    with pytest.raises(exc, match=message):
        q.Series([1]).convert_dtypes(**kwargs)


def test_pop_removes_one_row_or_nothing():
    s = q.Series([1, 2, 3], index=["a", "b", "c"], name="n")
    assert s.pop("b") == 2
    assert s.tolist() == [1, 3] and list(s.index) == ["a", "c"] and s.name == "n"
    with pytest.raises(KeyError, match="pop: label"):
        s.pop("b")
    d = q.Series([1, 2], index=["a", "a"])
    with pytest.raises(KeyError):
        d.pop("a")
    assert d.tolist() == [1, 2]


def test_repeat():
    r = q.Series([1, 2], index=["a", "b"], name="n").repeat(2)
    assert list(r.index) == ["a", "a", "b", "b"] and r.tolist() == [1, 1, 2, 2] and r.name == "n"
    assert len(q.Series([1, 2]).repeat(0)) == 0
    assert q.Series([1]).repeat(np.int64(3)).tolist() == [1, 1, 1]
    with pytest.raises(ValueError, match="negative dimensions are not allowed"):
        q.Series([1]).repeat(-1)
    with pytest.raises(ValueError, match="the 'axis' parameter is not supported in the dizuro implementation of repeat"):
        q.Series([1]).repeat(2, axis=0)
    with pytest.raises(TypeError):
        q.Series([1]).repeat([1, 2])
    with pytest.raises(ValueError, match="array is too big"):
        q.Series([1, 2]).repeat(2**62)


def test_equals_ignores_names_and_dtypes_not_labels():
    a = q.Series([1.0, math.nan], index=["a", "b"], name="x")
    assert a.equals(q.Series([1.0, math.nan], index=["a", "b"], name="y"))
    assert not a.equals(q.Series([1.0, math.nan], index=["a", "c"]))
    assert not a.equals(q.Series([1.0, 2.0], index=["a", "b"]))
    assert q.Series([1, 2], dtype="int32").equals(q.Series([1, 2]))
    with pytest.raises(TypeError, match="other"):
        a.equals([1.0, math.nan])


def test_factorize_unique_duplicated():
    codes, uniques = q.Series([3, 1, 3, None]).factorize()
    assert codes.tolist() == [0, 1, 0, -1] and list(uniques) == [3.0, 1.0]
    codes, uniques = q.Series([3, 1, 3]).factorize(sort=True)
    assert codes.tolist() == [1, 0, 1] and list(uniques) == [1, 3]
    codes, uniques = q.Series([3.0, None]).factorize(use_na_sentinel=False)
    assert codes.tolist() == [0, 1] and math.isnan(list(uniques)[1])
    u = q.Series([3, 1, 3, 2]).unique()
    assert u.dtype == np.int64 and u.tolist() == [3, 1, 2]
    assert q.Series(["b", "a", "b"]).unique().tolist() == ["b", "a"]
    s = q.Series([1, 1, 2, 1])
    assert s.duplicated().tolist() == [False, True, False, True]
    assert s.duplicated(keep="last").tolist() == [True, True, False, False]
    assert s.duplicated(keep=False).tolist() == [True, True, False, True]
    with pytest.raises(ValueError, match="keep must be either"):
        s.duplicated(keep="middle")


def test_add_prefix_and_suffix():
    s = q.Series([1, 2], name="n")
    p = s.add_prefix("p_")
    assert list(p.index) == ["p_0", "p_1"] and p.tolist() == [1, 2] and p.name == "n"
    assert list(s.add_suffix("_s", axis="index").index) == ["0_s", "1_s"]
    with pytest.raises(ValueError, match="No axis named 1 for object type Series"):
        s.add_prefix("p", axis=1)
    with pytest.raises(TypeError, match="prefix"):
        s.add_prefix(1)


def test_memory_usage():
    range_size = sys.getsizeof(range(0, 2, 1))
    assert q.Series([1, 2]).memory_usage() == 16 + range_size
    assert q.Series(range(1000)).memory_usage() == 8000 + sys.getsizeof(range(0, 1000, 1))
    assert q.Series([1, 2]).memory_usage(index=False) == 16
    assert q.Series([1, 2], index=["a", "b"]).memory_usage() == 32
    texts = q.Series(["a", "bb"], index=["x", "y"])
    values_deep = 16 + sys.getsizeof("a") + sys.getsizeof("bb")
    index_deep = 16 + sys.getsizeof("x") + sys.getsizeof("y")
    assert texts.memory_usage(deep=True) == values_deep + index_deep
    assert texts.memory_usage(index=False, deep=True) == values_deep
    with pytest.raises(TypeError, match="deep"):
        texts.memory_usage(deep=None)


def test_numpy_ufuncs_give_series():
    s = q.Series([4.0, 9.0], index=["a", "b"], name="n")
    r = np.sqrt(s)
    assert isinstance(r, q.Series) and r.tolist() == [2.0, 3.0] and list(r.index) == ["a", "b"] and r.name == "n"
    assert np.add(q.Series([1, 2]), 1).tolist() == [2, 3]
