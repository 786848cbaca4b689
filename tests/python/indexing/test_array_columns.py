import datetime
import json
import zoneinfo

import numpy as np
import pytest

import quorvin as qv

UTC = zoneinfo.ZoneInfo("UTC")
PARIS = zoneinfo.ZoneInfo("Europe/Paris")


def value_field(s):
    """The table-schema field of a Series' values: its type and zone as written out."""
    return json.loads(s.to_json(orient="table"))["schema"]["fields"][-1]


def stamp(*args, tz=None):
    """A Timestamp of this library, made by reading one back out of a Series."""
    return qv.Series([datetime.datetime(*args, tzinfo=tz)])[0]


def duration(**kw):
    return qv.Series([datetime.timedelta(**kw)])[0]


def frame_column(values):
    return qv.DataFrame({"a": values})["a"]


@pytest.mark.parametrize("build", [qv.Series, frame_column], ids=["series", "frame"])
@pytest.mark.parametrize("dtype", ["<u8", ">u8"], ids=["little", "big"])
def test_uint64_arrays_fit_below_two_to_the_63(build, dtype):
    with pytest.raises(ValueError, match="9223372036854775808"):
        build(np.array([1, 2**63, 5], dtype=dtype))
    top = build(np.array([0, 2**63 - 1], dtype=dtype))
    assert top.tolist() == [0, 2**63 - 1]
    assert value_field(top)["type"] == "integer"


@pytest.mark.parametrize("build", [qv.Series, frame_column], ids=["series", "frame"])
def test_narrow_arrays_widen_exactly(build):
    f32 = build(np.array([0.1, -2.5], dtype=np.float32))
    assert f32.tolist()[0] == float(np.float32(0.1)) != 0.1
    assert f32.tolist()[1] == -2.5
    for dtype in [np.int8, np.int16, np.int32, np.uint8, np.uint16, np.uint32]:
        info = np.iinfo(dtype)
        s = build(np.array([info.min, info.max], dtype=dtype))
        assert s.tolist() == [int(info.min), int(info.max)], dtype
    # A byte-swapped array goes by its values, not its bytes.
    swapped = build(np.array([1, 300], dtype=">i4"))
    assert swapped.tolist() == [1, 300]


def is_nat(v):
    return v is qv.NaT


@pytest.mark.parametrize(
    "items, kind, missing",
    [
        ([datetime.datetime(2020, 1, 1), None, float("nan")], "datetime", [False, True, True]),
        ([qv.NaT, None], "datetime", [True, True]),
        ([None, float("nan")], "string", None),
        ([stamp(2020, 1, 1), duration(days=1)], "string", None),
        ([1, "a"], "string", None),
        ([duration(hours=1), None], "duration", [False, True]),
    ],
    ids=["datetimes-with-missing", "nat-and-none", "none-and-nan", "stamp-and-duration", "int-and-str",
         "durations"],
)
def test_object_arrays_take_one_time_kind_or_stay_objects(items, kind, missing):
    for s in (qv.Series(np.array(items, dtype=object)), frame_column(np.array(items, dtype=object))):
        field = value_field(s)
        assert field["type"] == kind, (items, field)
        values = s.tolist()
        if missing is not None:
            assert [is_nat(v) for v in values] == missing
        else:
            # Objects are kept as they were given, missing ones included.
            assert len(values) == len(items) and type(values[0]) is type(items[0])


def test_mixed_objects_keep_their_values():
    s = qv.Series(np.array([1, "a", None], dtype=object))
    assert s.tolist() == [1, "a", None]
    nan_none = qv.Series(np.array([None, float("nan")], dtype=object)).tolist()
    assert nan_none[0] is None and np.isnan(nan_none[1])


@pytest.mark.parametrize(
    "values, tz",
    [
        ([stamp(2020, 1, 1, tz=UTC), None, stamp(2020, 1, 2, tz=UTC)], "UTC"),
        ((stamp(2020, 1, 1, tz=PARIS), qv.NaT), "Europe/Paris"),
        ([datetime.datetime(2020, 1, 1, tzinfo=UTC), datetime.datetime(2020, 6, 1, tzinfo=UTC)], "UTC"),
        ([stamp(2020, 1, 1, tz=UTC), stamp(2020, 1, 2, tz=PARIS)], None),
        ([stamp(2020, 1, 1, tz=UTC), stamp(2020, 1, 2)], None),
    ],
    ids=["stamps-utc-with-none", "tuple-paris-with-nat", "datetimes-utc", "utc-and-paris", "aware-and-naive"],
)
def test_values_in_one_zone_give_a_zoned_column(values, tz):
    for s in (qv.Series(values), frame_column(values)):
        field = value_field(s)
        if tz is None:
            # No zone shared by all: the values stay objects, each keeping its own zone.
            assert field["type"] == "string", field
            assert len(s.tolist()) == len(values)
        else:
            assert field == {"name": field["name"], "type": "datetime", "tz": tz}


def test_object_arrays_of_aware_datetimes_keep_their_zone():
    shared = np.array([datetime.datetime(2020, 1, 1, tzinfo=PARIS), None], dtype=object)
    for s in (qv.Series(shared), frame_column(shared)):
        assert value_field(s)["tz"] == "Europe/Paris"
        assert s.to_string().splitlines()[0].endswith("2020-01-01 00:00:00+01:00")
    mixed = np.array([datetime.datetime(2020, 1, 1, tzinfo=UTC), datetime.datetime(2020, 1, 1, tzinfo=PARIS)],
                     dtype=object)
    for s in (qv.Series(mixed), frame_column(mixed)):
        assert s.dtype == np.dtype(object)
        assert [v.tzinfo for v in s.tolist()] == [UTC, PARIS]
        assert s.to_string().splitlines()[1].endswith("2020-01-01 00:00:00+01:00")
    with_text = qv.Series(np.array([datetime.datetime(2020, 1, 1, tzinfo=PARIS), "x"], dtype=object)).tolist()
    assert with_text == [datetime.datetime(2020, 1, 1, tzinfo=PARIS), "x"] and with_text[0].tzinfo is PARIS


def test_str_subclass_leaves_the_text_road():
    S = type("S", (str,), {})
    s = qv.Series(np.array(["a", S("b")], dtype=object))
    assert s.tolist() == ["a", "b"]
    assert qv.Series(np.array(["a", "b"], dtype=object)).tolist() == ["a", "b"]
