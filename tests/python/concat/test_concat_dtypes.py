import datetime
import math
import zoneinfo

import pytest

import quorvin as qv

UTC = datetime.timezone.utc
BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


def is_categorical(dtype):
    return type(dtype).__name__ == "CategoricalDtype"


def cat(values):
    return qv.Series(values).astype("category")


@pytest.mark.parametrize(
    "pieces, dtype, values",
    [
        ([[True, False], [5]], "object", [True, False, 5]),
        ([[True], [2], [2.5]], "object", [True, 2, 2.5]),
        ([[True], [False]], "bool", [True, False]),
        ([[1], [1.5]], "float64", [1.0, 1.5]),
    ],
)
def test_bool_beside_numbers_keeps_its_own_values(pieces, dtype, values):
    out = qv.concat([qv.Series(p) for p in pieces])
    assert str(out.dtype) == dtype
    got = out.tolist()
    assert got == values
    assert [type(v) for v in got] == [type(v) for v in values]


def test_same_categorical_dtype_is_kept():
    out = qv.concat([cat(["x", "y"]), cat(["y", "x"])])
    assert is_categorical(out.dtype)
    assert out.tolist() == ["x", "y", "y", "x"]
    # Different categories: the core's result.
    assert str(qv.concat([cat(["x", "y"]), cat(["x", "z"])]).dtype) == "object"


def test_frames_keep_categorical_columns():
    c = qv.DataFrame({"c": cat(["u", "v"]), "n": [1, 2]})
    out = qv.concat([c, c])
    assert is_categorical(out["c"].dtype)
    assert out["c"].tolist() == ["u", "v", "u", "v"]
    # A piece without the column leaves it as the core made it.
    partial = qv.concat([c, qv.DataFrame({"n": [3]})])
    assert not is_categorical(partial["c"].dtype)


def test_side_by_side_gets_no_dtype_steps():
    out = qv.concat([qv.Series([True]), qv.Series([5])], axis=1)
    assert str(out[0].dtype) == "bool"
    assert str(out[1].dtype) == "int64"


def test_none_entry_skips_the_dtype_steps():
    out = qv.concat([cat(["x"]), None, cat(["x"])])
    assert not is_categorical(out.dtype)


def test_time_zones_of_series_become_aware_timestamps():
    utc = qv.Series([datetime.datetime(2020, 1, 1, tzinfo=UTC)])
    berlin = qv.Series([datetime.datetime(2020, 1, 1, tzinfo=BERLIN)])
    out = qv.concat([utc, berlin])
    assert str(out.dtype) == "object"
    assert all(isinstance(v, qv.Timestamp) for v in out.tolist())
    same = qv.concat([utc, utc])
    assert type(same.dtype).__name__ == "DatetimeTZDtype"


def test_time_zones_of_frame_columns_become_aware_timestamps():
    utc = qv.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=UTC)]})
    berlin = qv.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=BERLIN)]})
    other = qv.DataFrame({"q": [1]})
    out = qv.concat([utc, berlin, other])
    values = out["t"].tolist()
    assert str(out["t"].dtype) == "object"
    assert isinstance(values[0], qv.Timestamp) and isinstance(values[1], qv.Timestamp)
    assert isinstance(values[2], float) and math.isnan(values[2])


def test_time_zones_of_row_indexes_are_appended():
    a = qv.Series([1], index=[datetime.datetime(2020, 1, 1, tzinfo=UTC)])
    b = qv.Series([2], index=[datetime.datetime(2020, 1, 1, tzinfo=zoneinfo.ZoneInfo("Asia/Tokyo"))])
    out = qv.concat([a, b])
    assert all(isinstance(v, qv.Timestamp) for v in out.index)
    assert type(qv.concat([a, a]).index).__name__ == "DatetimeIndex"


def test_categorical_row_indexes_are_kept():
    def keyed(labels):
        return qv.DataFrame({"c": cat(labels), "n": list(range(len(labels)))}).set_index("c")

    u_v = keyed(["u", "v"])
    assert type(qv.concat([u_v, u_v]).index).__name__ == "CategoricalIndex"
    assert type(qv.concat([u_v["n"], u_v["n"]]).index).__name__ == "CategoricalIndex"
    # Other categories: the core's index.
    assert type(qv.concat([u_v, keyed(["u", "w"])]).index).__name__ == "Index"
