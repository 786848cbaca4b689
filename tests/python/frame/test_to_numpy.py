import datetime
import math

import numpy as np
import pytest

import quorvin as q


def i8(*v):
    return np.array(v, dtype="int8")


def typed(name, *v):
    return np.array(v, dtype=name)


@pytest.mark.parametrize(
    "data, dtype",
    [
        ({"a": [1, 2], "b": [1.5, 2.5]}, "float64"),
        ({"a": [1, 2], "b": [True, False]}, "object"),
        ({"a": [1, 2], "b": [3, 4]}, "int64"),
        ({"a": [True, False], "b": [False, True]}, "bool"),
        ({"a": i8(1, 2), "b": i8(3, 4)}, "int8"),
        ({"a": i8(1, 2), "b": typed("uint8", 3, 4)}, "int16"),
        ({"a": typed("int32", 1, 2), "b": typed("uint32", 3, 4)}, "int64"),
        ({"a": typed("uint64", 1, 2), "b": [3, 4]}, "int64"),
        ({"a": typed("float32", 1, 2), "b": typed("int16", 3, 4)}, "float32"),
        ({"a": typed("float32", 1, 2), "b": typed("int32", 3, 4)}, "float64"),
        ({"a": typed("float32", 1, 2), "b": typed("float32", 3, 4)}, "float32"),
        ({"a": [1, 2], "b": ["x", "y"]}, "object"),
        ({"a": [True, None], "b": [True, False]}, "object"),
    ],
)
def test_common_dtype(data, dtype):
    a = q.DataFrame(data).to_numpy()
    assert a.dtype == np.dtype(dtype)
    assert a.shape == (2, 2)


def test_values_by_cell_and_layout():
    df = q.DataFrame({"a": [1, 2, 3], "b": [0.5, 1.5, 2.5]})
    a = df.to_numpy()
    np.testing.assert_array_equal(a, [[1, 0.5], [2, 1.5], [3, 2.5]])
    # The block is filled column by column and handed out as its transpose.
    assert a.flags["F_CONTIGUOUS"] and a.flags["WRITEABLE"]
    a[0, 0] = 99
    np.testing.assert_array_equal(df.to_numpy()[:, 0], [1, 2, 3])


def test_missing_int_widens_to_float_nan():
    a = q.DataFrame({"a": [1, None, 3], "b": [1, 2, 3]}).to_numpy()
    assert a.dtype == np.float64
    assert math.isnan(a[1, 0]) and a[2, 0] == 3.0


def test_empty_shapes():
    assert q.DataFrame(index=[0, 1, 2]).to_numpy().shape == (3, 0)
    assert q.DataFrame(index=[0, 1, 2]).to_numpy().dtype == np.float64
    a = q.DataFrame({"a": np.array([], dtype="int64"), "b": np.array([], dtype="int64")}).to_numpy()
    assert a.shape == (0, 2) and a.dtype == np.int64


def test_single_masked_column():
    with_missing = q.DataFrame({"a": [1, None, 3]}).astype("Int64").to_numpy()
    assert with_missing.shape == (3, 1) and with_missing.dtype == np.float64
    assert math.isnan(with_missing[1, 0])
    whole = q.DataFrame({"a": [1, 2]}).astype("Int64").to_numpy()
    assert whole.dtype == np.int64
    narrow = q.DataFrame({"a": [1, 2]}).astype("Int8").to_numpy()
    assert narrow.dtype == np.int8


def test_masked_bool_gives_na_objects():
    single = q.DataFrame({"a": [True, None, False]}).astype("boolean").to_numpy()
    assert single.dtype == object and single.shape == (3, 1)
    assert single[0, 0] is True and single[1, 0] is q.NA and single[2, 0] is False
    two = q.DataFrame({"a": [True, None], "b": [1, 2]}).astype({"a": "boolean"}).to_numpy()
    assert two.dtype == object and two[1, 0] is q.NA and two[1, 1] == 2


def test_masked_column_among_others_keeps_na():
    a = q.DataFrame({"a": [1, None], "b": [1.0, 2.0]}).astype({"a": "Int64"}).to_numpy()
    assert a.dtype == object and a[1, 0] is q.NA and a[0, 0] == 1


def test_string_column_na():
    a = q.DataFrame({"a": ["x", None]}).astype("string").to_numpy()
    assert a.shape == (2, 1) and a[0, 0] == "x" and a[1, 0] is q.NA


def test_datetime_column_with_nat():
    a = q.DataFrame({"t": [datetime.datetime(2020, 1, 1), None]}).to_numpy()
    assert a.dtype == np.dtype("datetime64[ns]")
    assert np.isnat(a[1, 0]) and a[0, 0] == np.datetime64("2020-01-01")


def test_na_value_and_dtype():
    df = q.DataFrame({"a": [1.0, None], "b": [2.0, 3.0]})
    filled = df.to_numpy(na_value=0)
    np.testing.assert_array_equal(filled, [[1.0, 2.0], [0.0, 3.0]])
    # None is a value to write, not an omitted argument.
    with_none = df.to_numpy(na_value=None)
    assert with_none[1, 0] is None and with_none.dtype == object
    assert df.to_numpy(dtype="float32").dtype == np.float32
    with pytest.raises(ValueError):
        df.to_numpy(na_value="gone")
    assert df.to_numpy(na_value="gone", dtype=object)[1, 0] == "gone"
    one = q.DataFrame({"a": [1.0, None]}).to_numpy(na_value=-1.0)
    np.testing.assert_array_equal(one, [[1.0], [-1.0]])


def test_copy_must_be_bool():
    df = q.DataFrame({"a": [1, 2]})
    with pytest.raises(TypeError, match="copy"):
        df.to_numpy(copy=1)
    np.testing.assert_array_equal(df.to_numpy(copy=True), df.to_numpy(copy=False))
    with pytest.raises(TypeError, match="unexpected keyword argument"):
        df.to_numpy(order="C")


def test_array_protocol_and_values():
    df = q.DataFrame({"a": [1, 2], "b": [3, 4]})
    np.testing.assert_array_equal(np.asarray(df), [[1, 3], [2, 4]])
    assert np.asarray(df, dtype="float64").dtype == np.float64
    np.testing.assert_array_equal(df.values, df.to_numpy())


def test_large_frame_fans_out():
    data = np.arange(300_000 * 8, dtype="float64").reshape(300_000, 8)
    a = q.DataFrame(data).to_numpy()
    np.testing.assert_array_equal(a, data)
    ints = q.DataFrame({f"c{i}": np.arange(200_000) * i for i in range(6)}).to_numpy()
    assert ints.dtype == np.int64 and ints[199_999, 5] == 199_999 * 5


def test_duplicate_names_keep_their_own_values():
    df = q.DataFrame([[1, 2], [3, 4]], columns=["x", "x"])
    np.testing.assert_array_equal(df.to_numpy(), [[1, 2], [3, 4]])


def test_zoned_datetimes_become_timestamps():
    utc = datetime.timezone.utc
    cells = [datetime.datetime(2020, 1, 1, tzinfo=utc), None]
    for df in (q.DataFrame({"t": cells}), q.DataFrame({"t": cells, "n": [1, 2]})):
        a = df.to_numpy()
        assert a.dtype == object
        assert isinstance(a[0, 0], q.Timestamp) and a[1, 0] is q.NaT


def test_na_value_per_column_kind():
    df = q.DataFrame(
        {
            "i": [1, None, 3],
            "f": [0.5, 1.5, None],
            "t": [datetime.datetime(2020, 1, 1), None, datetime.datetime(2020, 1, 3)],
            "s": ["x", None, "z"],
        }
    )
    a = df.to_numpy(na_value="-")
    assert [list(r) for r in a.tolist()] == [
        [1.0, 0.5, a[0, 2], "x"],
        ["-", 1.5, "-", "-"],
        [3.0, "-", a[2, 2], "z"],
    ]
    big = q.DataFrame({"f": np.where(np.arange(300_000) % 3 == 0, np.nan, 1.0), "g": np.ones(300_000)})
    filled = big.to_numpy(na_value=0.0)
    assert filled.dtype == np.float64 and filled[:, 0].sum() == 200_000 and filled[:, 1].sum() == 300_000
