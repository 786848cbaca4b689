import datetime
import zoneinfo

import pytest

import quorvin as qv

INSTANTS = ["2024-03-31T00:30:00Z", "2024-03-31T01:30:00Z", None, "2024-10-27T00:30:00Z"]
NANOS = [1711845000000000000, 1711848600000000000, 1729989000000000000]


def zoned(values=INSTANTS, **kwargs):
    return qv.to_datetime(qv.Series(values, **kwargs))


def dtype_text(series):
    return repr(series).splitlines()[-1].split("dtype: ")[1]


def present_nanos(series):
    return [v for v, missing in zip(series.astype("int64").tolist(), series.isna().tolist()) if not missing]


@pytest.mark.parametrize(
    "tz, dtype, shown",
    [
        # the Berlin rows fall on both sides of a daylight-saving switch
        ("Europe/Berlin", "datetime64[ns, Europe/Berlin]",
         ["2024-03-31 01:30:00+01:00", "2024-03-31 03:30:00+02:00", "2024-10-27 02:30:00+02:00"]),
        ("+05:30", "datetime64[ns, UTC+05:30]",
         ["2024-03-31 06:00:00+05:30", "2024-03-31 07:00:00+05:30", "2024-10-27 06:00:00+05:30"]),
        ("Z", "datetime64[ns, UTC]",
         ["2024-03-31 00:30:00+00:00", "2024-03-31 01:30:00+00:00", "2024-10-27 00:30:00+00:00"]),
        (datetime.timezone(datetime.timedelta(hours=-3)), "datetime64[ns, UTC-03:00]",
         ["2024-03-30 21:30:00-03:00", "2024-03-30 22:30:00-03:00", "2024-10-26 21:30:00-03:00"]),
        (zoneinfo.ZoneInfo("Asia/Tokyo"), "datetime64[ns, Asia/Tokyo]",
         ["2024-03-31 09:30:00+09:00", "2024-03-31 10:30:00+09:00", "2024-10-27 09:30:00+09:00"]),
        # no zone: the UTC wall times
        (None, "datetime64[ns]", ["2024-03-31 00:30:00", "2024-03-31 01:30:00", "2024-10-27 00:30:00"]),
    ],
)
def test_zone_to_zone_keeps_instants(tz, dtype, shown):
    source = zoned(index=["a", "b", "b", "c"], name="when")
    out = source.dt.tz_convert(tz)
    assert dtype_text(out) == dtype
    assert present_nanos(out) == NANOS
    assert out.isna().tolist() == [False, False, True, False]
    assert out.name == "when"
    assert list(out.index) == ["a", "b", "b", "c"]
    lines = repr(out).splitlines()
    assert [line.split(None, 1)[1].strip() for line in lines[:4] if "NaT" not in line] == shown
    # the source is left as it was
    assert dtype_text(source) == "datetime64[ns, UTC]"


def test_chained_conversions_and_keyword():
    out = zoned().dt.tz_convert(tz="America/New_York").dt.tz_convert("Asia/Kolkata").dt.tz_convert("UTC")
    assert dtype_text(out) == "datetime64[ns, UTC]"
    assert present_nanos(out) == NANOS


def test_accessor_holds_the_series_as_read():
    source = zoned(["2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z"])
    accessor = source.dt
    source.iloc[0] = None
    out = accessor.tz_convert("Europe/Paris")
    assert out.isna().tolist() == [False, False]
    assert source.isna().tolist() == [True, False]


def test_empty_series():
    empty = qv.to_datetime(qv.Series(["2024-01-01T00:00:00Z"])).iloc[0:0]
    out = empty.dt.tz_convert("Europe/Berlin")
    assert len(out) == 0
    assert repr(out).endswith("dtype: datetime64[ns, Europe/Berlin])")


def test_naive_values_are_refused():
    naive = qv.to_datetime(qv.Series(["2024-01-01", "2024-01-02"]))
    for tz in ["UTC", None]:
        with pytest.raises(TypeError) as err:
            naive.dt.tz_convert(tz)
        assert str(err.value) == (
            "compatibility gate rejected operation: Cannot convert tz-naive timestamps, use tz_localize to localize"
        )


@pytest.mark.parametrize("tz, dtype", [("UTC", "datetime64[ns, UTC]"), ("Europe/Berlin", "datetime64[ns, Europe/Berlin]"),
                                       (None, "datetime64[ns]")])
def test_durations_become_all_missing(tz, dtype):
    durations = qv.to_timedelta(qv.Series(["1 days", "2 hours", None], name="d"))
    out = durations.dt.tz_convert(tz)
    assert dtype_text(out) == dtype
    assert out.isna().tolist() == [True, True, True]
    assert out.name == "d"


@pytest.mark.parametrize("tz", ["", "Nowhere/City", "europe/berlin", "+25:00", "+05:60", "+5:30", "UTC+", 5])
def test_bad_zone_texts(tz):
    # the unknown-zone error of the time-zone library when it is installed, which is a KeyError
    with pytest.raises(KeyError) as err:
        zoned().dt.tz_convert(tz)
    assert err.value.args == (str(tz).strip(),)


def test_tz_is_required():
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'tz'"):
        zoned().dt.tz_convert()
