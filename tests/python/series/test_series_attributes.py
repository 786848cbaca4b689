import math

import pytest

import numpy as np

import quorvin as q

DATES = np.array(["2020-01-01", "2020-01-02"], dtype="datetime64[ns]")
DURATIONS = np.array([1, 2], dtype="timedelta64[D]").astype("timedelta64[ns]")


def test_shape_attributes_of_empty_and_filled():
    e = q.Series([], dtype="float64")
    assert (len(e), e.size, e.shape, e.ndim, e.empty, e.nbytes, e.hasnans) == (0, 0, (0,), 1, True, 0, False)
    assert e.is_unique and e.is_monotonic_increasing and e.is_monotonic_decreasing
    s = q.Series([1, 2, 3], index=["a", "b", "c"])
    assert (len(s), s.size, s.shape, s.empty) == (3, 3, (3,), False)
    assert str(s.dtype) == str(s.dtypes) == "int64"


@pytest.mark.parametrize(
    "values, hasnans, unique, inc, dec",
    [
        ([1.0, math.nan], True, True, False, False),
        ([math.nan, math.nan], True, False, False, False),
        ([math.nan], True, True, True, True),
        ([1.0, 2.0, 2.0], False, False, True, False),
    ],
)
def test_missing_values_flags(values, hasnans, unique, inc, dec):
    s = q.Series(values)
    assert (s.hasnans, s.is_unique, s.is_monotonic_increasing, s.is_monotonic_decreasing) == (hasnans, unique, inc, dec)


@pytest.mark.parametrize("dtype, nbytes", [("Int64", 27), ("bool", 3), ("int32", 12)])
def test_nbytes_by_dtype(dtype, nbytes):
    values = [True, False, True] if dtype == "bool" else [1, 2, 3]
    assert q.Series(values, dtype=dtype).nbytes == nbytes


def test_name_reads_back_its_label():
    assert q.Series([1], name=0).name == 0
    assert isinstance(q.Series([1], name=0).name, int)
    assert q.Series([1], name="").name is None
    s = q.Series([1], name="a")
    s.name = None
    assert s.name is None
    s.name = 5
    assert s.name == 5


def test_index_setter_checks_length_and_keeps_old_index():
    s = q.Series([1, 2], index=["a", "b"])
    with pytest.raises(ValueError, match="Length mismatch: Expected axis has 2 elements, new values have 3 elements"):
        s.index = ["x", "y", "z"]
    assert list(s.index) == ["a", "b"]
    s.index = ["x", "y"]
    assert list(s.index) == ["x", "y"]
    assert s.tolist() == [1, 2]


@pytest.mark.parametrize(
    "index",
    [["a", "b"], None, DATES, DURATIONS],
)
def test_renaming_index_object_renames_series_index(index):
    s = q.Series([1, 2], index=index)
    s.index.name = "ix"
    assert s.index.name == "ix"
    s.axes[0].name = "other"
    assert s.index.name == "ix"


def test_attrs_and_flags_are_new_each_read():
    s = q.Series([1])
    s.attrs["k"] = 1
    assert s.attrs == {}
    assert s.attrs is not s.attrs
    assert s.flags.allows_duplicate_labels is True
    assert s.flags is not s.flags


def test_transpose_attributes_copy():
    s = q.Series([1, 2], name="v")
    t = s.T
    assert t is not s and t.tolist() == [1, 2] and t.name == "v" and s.t.tolist() == [1, 2]


def test_dt_accessor_guard():
    with pytest.raises(AttributeError, match="Can only use .dt accessor with datetimelike values"):
        q.Series([1, 2]).dt
    assert not hasattr(q.Series([1, 2]), "dt")
    assert type(q.Series(["2020-01", "2020-02"], dtype="period[M]").dt).__name__ == "PeriodProperties"
    aware = q.Series(DATES, dtype="datetime64[ns, UTC]")
    assert type(aware.dt).__name__ == "DatetimeProperties"
    assert type(q.Series(DURATIONS).dt).__name__ == "DatetimeProperties"


@pytest.mark.parametrize(
    "values, dtype, allowed",
    [
        ([None, None], object, True),
        (["a", 1], object, True),
        (["a", "b"], None, True),
        (["a", "b"], "category", True),
        ([1, 2], None, False),
        ([1, 2], "category", False),
    ],
)
def test_str_accessor_guard(values, dtype, allowed):
    s = q.Series(values, dtype=dtype)
    assert hasattr(s, "str") is allowed
    if not allowed:
        with pytest.raises(AttributeError, match="Can only use .str accessor with string values!"):
            s.str


def test_cat_accessor_guard():
    with pytest.raises(AttributeError, match="Can only use .cat accessor with a 'category' dtype"):
        q.Series(["a"]).cat
    assert type(q.Series(["a"], dtype="category").cat).__name__ == "CategoricalAccessor"


def test_accessor_and_indexer_classes():
    s = q.Series([1])
    names = {a: type(getattr(s, a)).__name__ for a in ("list", "struct", "sparse", "plot", "loc", "iloc", "at", "iat")}
    assert names == {
        "list": "ListAccessor", "struct": "StructAccessor", "sparse": "SparseAccessor", "plot": "PlotAccessor",
        "loc": "_SeriesLoc", "iloc": "_SeriesILoc", "at": "_SeriesAt", "iat": "_SeriesIAt",
    }


def test_arrays_answer_shape_like_a_series():
    c = q.Series(["a", "b", "a"], dtype="category").values
    assert (len(c), c.ndim, c.shape, c.size) == (3, 1, (3,), 3)
    e = q.Series([1, None, 3], dtype="Int64").array
    assert (len(e), e.ndim, e.shape) == (3, 1, (3,))
    assert type(e.dtype).__name__ == "Int64Dtype"
    assert str(q.Series([1, 2]).array.dtype) == "int64"
