import io

import numpy as np
import pytest

import quorvin as qv

needs_isna = pytest.mark.skipif(
    not hasattr(qv.Series, "isna"), reason="the epoch test of integer columns calls Series.isna"
)


def read(text, **kwargs):
    return qv.read_json(io.StringIO(text), **kwargs)


def dtypes(frame):
    return {name: str(frame[name].dtype) for name in frame.columns}


# ----- date-like names -----


@pytest.mark.parametrize(
    "name, converted",
    [
        ("created_at", True),
        ("DATE", True),
        ("Modified", True),
        ("datetime", True),
        ("TimeStamp_utc", True),
        ("x_TIME", True),
        ("_at", True),
        ("dates", False),
        ("at", False),
        ("update_at_x", False),
        ("created", False),
    ],
)
def test_date_like_names(name, converted):
    frame = read(f'[{{"{name}": "2020-01-02"}}, {{"{name}": "2021-03-04 05:06:07"}}]')
    assert str(frame[name].dtype) == ("datetime64[ns]" if converted else "object")


def test_listed_date_columns():
    text = '[{"created": "2020-01-02", "other": "2020-01-03"}]'
    frame = read(text, convert_dates=["created"], keep_default_dates=False)
    assert dtypes(frame) == {"created": "datetime64[ns]", "other": "object"}
    # listed names are exact
    assert dtypes(read(text, convert_dates=["Created"])) == {"created": "object", "other": "object"}
    assert dtypes(read('[{"date": "2020-01-02"}]', convert_dates=False)) == {"date": "object"}
    # keep_default_dates False leaves date-like names alone
    assert dtypes(read('[{"date": "2020-01-02"}]', keep_default_dates=False)) == {"date": "object"}


def test_convert_dates_list_must_hold_texts():
    with pytest.raises(TypeError, match="convert_dates"):
        read('[{"date": "2020-01-02"}]', convert_dates=["date", 1])


def test_date_text_column_that_does_not_parse_stays_text():
    frame = read('[{"date": "2020-01-02"}, {"date": "someday"}]')
    assert str(frame["date"].dtype) == "object"
    assert frame["date"].tolist() == ["2020-01-02", "someday"]


def test_date_column_values():
    frame = read('[{"created_at": "2020-01-02T03:04:05"}, {"created_at": null}]')
    values = frame["created_at"].astype("int64").tolist()[:1]
    assert values == [1577934245 * 10**9]


@needs_isna
def test_epoch_seconds_and_milliseconds():
    frame = read('[{"updated_at": 1700000000, "ms_at": 1700000000000}, {"updated_at": 1700000100, "ms_at": 1700000100000}]')
    assert dtypes(frame) == {"updated_at": "datetime64[ns]", "ms_at": "datetime64[ns]"}
    assert frame["updated_at"].astype("int64").tolist() == [1700000000 * 10**9, 1700000100 * 10**9]
    assert frame["ms_at"].astype("int64").tolist() == [1700000000 * 10**9, 1700000100 * 10**9]
    # only the given unit is tried
    frame = read('[{"ms_at": 1700000000000}]', date_unit="s")
    assert dtypes(frame) == {"ms_at": "int64"}


@needs_isna
def test_epoch_test_and_digit_texts():
    # 5 is no epoch time: the column stays integer
    assert dtypes(read('[{"date": 5}, {"date": 1700000000}]')) == {"date": "int64"}
    # digit texts are epoch seconds, never date texts
    frame = read('[{"date": "1700000000"}, {"date": "1700000100"}]')
    assert frame["date"].astype("int64").tolist() == [1700000000 * 10**9, 1700000100 * 10**9]


@needs_isna
def test_number_series_is_tried_as_dates_whatever_its_name():
    assert str(read('{"a": 1, "b": 2}', typ="series").dtype) == "int64"
    epoch = read('{"a": 1700000000, "b": null}', typ="series")
    assert str(epoch.dtype) == "datetime64[ns]"


def test_empty_columns_are_not_dates():
    frame = read('{"date": {}}')
    assert dtypes(frame) == {"date": "float64"}


# ----- numeric inference -----


@pytest.mark.parametrize(
    "values, dtype",
    [
        ('"1.5", "2"', "float64"),
        ('"1", "2"', "int64"),
        ('"1.0", "2.0"', "int64"),
        ('"1", "x"', "object"),
        ("1.0, 2.5", "float64"),
        ("1.0, 2.0", "int64"),
        ("1.0, null", "float64"),
        ("1, 2", "int64"),
    ],
)
def test_numeric_inference(values, dtype):
    rows = ", ".join(f'{{"a": {v}}}' for v in values.split(", "))
    frame = read(f"[{rows}]")
    assert str(frame["a"].dtype) == dtype


def test_whole_floats_become_integers_with_their_values():
    frame = read('[{"a": "1.0"}, {"a": "2.0"}]')
    assert frame["a"].tolist() == [1, 2]


@pytest.mark.parametrize(
    "texts, expected, dtype",
    [
        # past 2^53 a float64 step would change the digits
        (["12345678901234567", "1"], [12345678901234567, 1], "int64"),
        (["9223372036854775807", "-9223372036854775808"], [9223372036854775807, -9223372036854775808], "int64"),
        (["+5", "-0"], [5, 0], "int64"),
        # texts the float cast refuses stay texts, as before
        ([" 12", "1_000"], [" 12", "1_000"], "object"),
    ],
)
def test_integer_texts_keep_every_digit(texts, expected, dtype):
    rows = ", ".join(f'{{"a": "{t}"}}' for t in texts)
    for frame_or_series in (read(f"[{rows}]")["a"], read("[" + ", ".join(f'"{t}"' for t in texts) + "]", typ="series")):
        assert str(frame_or_series.dtype) == dtype
        assert frame_or_series.tolist() == expected


def test_dtype_false_leaves_texts():
    frame = read('[{"a": "1", "date": "2020-01-02"}]', dtype=False)
    assert dtypes(frame) == {"a": "object", "date": "datetime64[ns]"}


def test_dtype_dict_casts_listed_columns_and_still_converts_dates():
    frame = read('[{"a": "1", "b": "2", "date": "2020-01-02"}]', dtype={"a": "float64"})
    assert dtypes(frame) == {"a": "float64", "b": "object", "date": "datetime64[ns]"}


def test_dtype_for_every_column_skips_dates():
    frame = read('[{"a": "1", "date": "2"}]', dtype="float64")
    assert dtypes(frame) == {"a": "float64", "date": "float64"}


def test_cast_error_propagates():
    with pytest.raises(ValueError):
        read('[{"a": "x"}]', dtype={"a": "float64"})


def test_series_conversions():
    series = read('{"a": "2020-01-02", "b": "2020-01-03"}', typ="series")
    assert str(series.dtype) == "datetime64[ns]"
    assert str(read('{"a": "1.0", "b": "2"}', typ="series", convert_dates=False).dtype) == "int64"
    assert str(read('{"a": "1", "b": "2"}', typ="series", dtype="float64").dtype) == "float64"
    assert str(read('{"a": "1"}', typ="series", dtype=False, convert_dates=False).dtype) == "object"
    assert str(read("{}", typ="series").dtype) != "datetime64[ns]"


# ----- the datetime and duration conversions the readers call -----


def nanos(series):
    return series.astype("int64").tolist()


def ns(text):
    return None if text is None else int(np.datetime64(text, "ns").astype("int64"))


@pytest.mark.parametrize(
    "texts, kwargs, expected",
    [
        (["2020-01-02", "2020-01-02 03:04:05.5", None, "NaT", " 2020-01-02T03:04 "], {},
         ["2020-01-02", "2020-01-02T03:04:05.5", None, None, "2020-01-02T03:04"]),
        (["1/2/2020", "12/31/2020 10:20", ""], {}, ["2020-01-02", "2020-12-31T10:20", None]),
        (["02/01/2020", "31.12.2020 01:02:03"], {"dayfirst": True}, ["2020-01-02", "2020-12-31T01:02:03"]),
        (["02 Jan 2020 10:00 PM", "5 mar 1999 12:01 am"], {"format": "%d %b %Y %I:%M %p"},
         ["2020-01-02T22:00", "1999-03-05T00:01"]),
        (["5 March 1999 12:01 pm"], {"format": "%d %B %Y %I:%M %p"}, ["1999-03-05T12:01"]),
        (["Tue 5 March 1999 1:02"], {"format": "%a %d %B %Y %H:%M"}, ["1999-03-05T01:02"]),
        (["99-12-31 23:59:59.123456", "00-1-2  3:4:5.1"], {"format": "%y-%m-%d %H:%M:%S.%f"},
         ["1999-12-31T23:59:59.123456", "2000-01-02T03:04:05.1"]),
        (["2020%01"], {"format": "%Y%%%m"}, ["2020-01-01"]),
        # blanks at the ends of the format are matched, not trimmed away
        (["2020-01-02 ", "2021-03-04   "], {"format": "%Y-%m-%d "}, ["2020-01-02", "2021-03-04"]),
        (["  2020", " 1999"], {"format": " %Y"}, ["2020-01-01", "1999-01-01"]),
        (["x", "2020-01-02"], {"errors": "coerce"}, [None, "2020-01-02"]),
        (["2020-13-01", "2020-01-02"], {"format": "%Y-%m-%d", "errors": "coerce"}, [None, "2020-01-02"]),
        (["2020-01-02"], {"format": "ISO8601"}, ["2020-01-02"]),
    ],
)
def test_to_datetime_texts(texts, kwargs, expected):
    result = qv.to_datetime(qv.Series(texts), **kwargs)
    assert str(result.dtype) == "datetime64[ns]"
    assert nanos(result) == [ns(t) for t in expected]


@pytest.mark.parametrize(
    "texts, kwargs, message",
    [
        (["2020-01-02"], {"format": "%Y-%q"}, "'%q' is a bad directive in format '%Y-%q'"),
        (["2020-01-02"], {"format": "%Y-%m-%d %z"}, "'%z' is a bad directive"),
        (["2020-01-02"], {"format": "%Y-%q", "errors": "coerce"}, "bad directive"),
        (["2020-01-02"], {"format": "%Y"}, "doesn't match format \"%Y\", at position 0"),
        (["2020-01-02", "x"], {}, "unable to parse: x, at position 1"),
        (["13/13/2020"], {}, "unable to parse"),
        (["31/12/2020"], {}, "unable to parse"),  # month first without dayfirst: no silent swap
        (["2020-02-30"], {}, "unable to parse"),
        (["2020-01-02"], {"unit": "s", "format": "%Y"}, "cannot specify both format and unit"),
    ],
)
def test_to_datetime_failures(texts, kwargs, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        qv.to_datetime(qv.Series(texts), **kwargs)


def test_to_datetime_numbers_and_units():
    assert qv.to_datetime(qv.Series([1700000000]), unit="s").astype("int64").tolist() == [1700000000 * 10**9]
    assert qv.to_datetime(qv.Series([1.5]), unit="s").astype("int64").tolist() == [1500000000]
    assert qv.to_datetime(qv.Series([2]), unit="D").astype("int64").tolist() == [2 * 86400 * 10**9]
    assert qv.to_datetime(qv.Series([5])).astype("int64").tolist() == [5]
    with pytest.raises(ValueError, match="cannot convert input 1700000000000 with the unit 's'"):
        qv.to_datetime(qv.Series([1700000000000]), unit="s")
    coerced = qv.to_datetime(qv.Series([1700000000000, 1]), unit="s", errors="coerce")
    assert nanos(coerced) == [None, 10**9]
    assert nanos(qv.to_datetime(qv.Series(["1.5", None]), unit="s")) == [1500000000, None]
    with pytest.raises(ValueError, match="unit"):
        qv.to_datetime(qv.Series([1]), unit="week")


def test_to_datetime_zones():
    utc = qv.to_datetime(qv.Series(["2020-01-01T00:00:00Z", "2020-01-02T00:00:00Z"]))
    assert repr(utc).endswith("dtype: datetime64[ns, UTC]")
    mixed = qv.Series(["2020-01-01T01:00:00+01:00", "2020-01-01T00:00:00Z"])
    with pytest.raises(ValueError, match="different time zones"):
        qv.to_datetime(mixed)
    both = qv.to_datetime(mixed, utc=True)
    assert repr(both).endswith("dtype: datetime64[ns, UTC]")
    assert both.astype("int64").tolist() == [1577836800 * 10**9] * 2


def test_to_datetime_arguments():
    assert qv.to_datetime(None) is None
    with pytest.raises(NotImplementedError, match="yearfirst"):
        qv.to_datetime(qv.Series(["2020-01-02"]), yearfirst=True)
    with pytest.raises(NotImplementedError, match="origin"):
        qv.to_datetime(qv.Series([1]), origin="julian")
    with pytest.raises(ValueError, match="errors"):
        qv.to_datetime(qv.Series(["2020-01-02"]), errors="ignore")
    with pytest.raises(NotImplementedError, match="is not supported by quorvin yet"):
        qv.to_datetime(["2020-01-02"])
    named = qv.Series(["2020-01-02"], index=["r"], name="n")
    result = qv.to_datetime(named)
    assert result.name == "n" and list(result.index) == ["r"]


def test_to_timedelta():
    result = qv.to_timedelta(qv.Series(["1 days", "2h", None, "P1DT1H"]))
    assert str(result.dtype) == "timedelta64[ns]"
    hours = 3600 * 10**9
    assert result.astype("int64").tolist()[:2] == [24 * hours, 2 * hours]
    assert qv.to_timedelta(qv.Series([90]), unit="m").astype("int64").tolist() == [90 * 60 * 10**9]
    with pytest.raises(ValueError):
        qv.to_timedelta(qv.Series(["soon"]))
    coerced = qv.to_timedelta(qv.Series(["soon", "1s"]), errors="coerce")
    assert nanos(coerced) == [None, 10**9]


@pytest.mark.parametrize(
    "texts, unit, expected",
    [
        (["5", " 1.5 ", "-2"], "s", [5 * 10**9, 15 * 10**8, -2 * 10**9]),
        (["90"], "m", [90 * 60 * 10**9]),
        (["5"], "D", [5 * 86400 * 10**9]),
        # texts that are no number still read as durations
        (["1 days", "nan"], "s", [86400 * 10**9, None]),
    ],
)
def test_to_timedelta_number_texts_count_the_unit(texts, unit, expected):
    assert nanos(qv.to_timedelta(qv.Series(texts), unit=unit)) == expected
