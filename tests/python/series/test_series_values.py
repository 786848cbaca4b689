import math
import sys
import types

import numpy as np
import pytest

import quorvin as q


def test_masked_integer_values_by_route():
    s = q.Series([1, None, 3], dtype="Int64")
    listed = s.tolist()
    assert listed[0] == 1 and type(listed[0]) is int and listed[1] is q.NA and listed[2] == 3
    iterated = list(s)
    assert isinstance(iterated[0], np.int64) and iterated[1] is q.NA
    arr = s.to_numpy()
    assert arr.dtype == np.float64 and math.isnan(arr[1]) and arr[0] == 1.0
    assert s.to_numpy(na_value=0).tolist() == [1, 0, 3]
    assert s.to_numpy(dtype="float32", na_value=-1).tolist() == [1.0, -1.0, 3.0]
    assert np.asarray(s).dtype == np.float64
    assert type(s.values).__name__ == "IntegerArray"
    assert [v for _, v in s.items()][1] is q.NA


def test_masked_bool_to_numpy_is_object_with_na():
    arr = q.Series([True, None], dtype="boolean").to_numpy()
    assert arr.dtype == object and arr[0] is True and arr[1] is q.NA


def test_plain_columns_give_numpy():
    s = q.Series([1, 2, 3])
    a = s.to_numpy()
    assert a.dtype == np.int64 and a.tolist() == [1, 2, 3]
    a[0] = 99
    assert s.tolist() == [1, 2, 3]
    assert s.values.dtype == np.int64
    assert type(s.array).__name__ == "NumpyExtensionArray"
    assert s.to_numpy(dtype="float32").dtype == np.float32
    with pytest.raises(TypeError):
        s.to_numpy(copy=None)


def test_zoned_datetimes_keep_zone_in_object_array():
    d = np.array(["2020-01-01"], dtype="datetime64[ns]")
    s = q.Series(d, dtype="datetime64[ns, UTC]")
    arr = s.to_numpy()
    assert arr.dtype == object and type(arr[0]).__name__ == "Timestamp"
    assert np.asarray(s).dtype == object
    assert s.values.dtype == np.dtype("datetime64[ns]")


def test_categorical_values_and_ravel():
    s = q.Series(["a", "b", "a"], dtype="category")
    assert type(s.values).__name__ == "Categorical"
    assert type(s.array).__name__ == "Categorical"
    assert s.ravel() == ["a", "b", "a"]
    assert s.tolist() == ["a", "b", "a"]


def test_item_squeeze_and_bool():
    assert q.Series([1.5]).item() == 1.5
    assert math.isnan(q.Series([math.nan]).item())
    with pytest.raises(ValueError, match=r"item\(\) requires exactly 1 element, got 0"):
        q.Series([], dtype="float64").item()
    assert q.Series([3]).squeeze() == 3
    two = q.Series([1, 2]).squeeze()
    assert isinstance(two, q.Series) and two.tolist() == [1, 2]
    for axis in (0, "index", "rows", None):
        assert q.Series([3]).squeeze(axis=axis) == 3
    for axis, shown in ((1, "1"), ("columns", "columns"), (1.5, "1.5")):
        with pytest.raises(ValueError, match=f"No axis named {shown} for object type Series"):
            q.Series([3]).squeeze(axis=axis)
    assert q.Series([0.0]).bool() is False
    assert q.Series(["x"]).bool() is True
    with pytest.raises(ValueError, match="The truth value of a Series is ambiguous"):
        q.Series([], dtype="float64").bool()


def test_items_keys_and_contains_use_labels():
    s = q.Series([2, 2], index=["a", "b"])
    assert list(s.items()) == [("a", 2), ("b", 2)]
    assert 2 not in s and "a" in s
    k = s.keys()
    k.name = "x"
    assert s.index.name is None


@pytest.mark.parametrize("name, expected", [(None, [0]), ("v", ["v"]), (0, [0])])
def test_to_frame_column_label(name, expected):
    frame = q.Series([1, 2]).to_frame(name)
    assert list(frame.columns) == expected
    assert type(list(frame.columns)[0]) is type(expected[0])
    if name is None:
        assert type(frame.columns).__name__ == "RangeIndex"


def test_to_frame_keeps_series_name_and_index():
    frame = q.Series([1, 2], index=["a", "b"], name="n").to_frame()
    assert list(frame.columns) == ["n"] and list(frame.index) == ["a", "b"]


def test_to_xarray_falls_back_only_without_xarray(monkeypatch):
    monkeypatch.setitem(sys.modules, "xarray", None)
    assert q.Series([1, 2], name="a").to_xarray() == {"a": [1, 2]}
    assert q.Series([1.5]).to_xarray() == {None: [1.5]}

    fake = types.ModuleType("xarray")

    def failing(values):
        raise RuntimeError("DataArray failed")

    fake.DataArray = failing
    monkeypatch.setitem(sys.modules, "xarray", fake)
    with pytest.raises(RuntimeError, match="DataArray failed"):
        q.Series([1, 2]).to_xarray()
    fake.DataArray = lambda values: ("built", values)
    assert q.Series([1, 2]).to_xarray() == ("built", [1, 2])
