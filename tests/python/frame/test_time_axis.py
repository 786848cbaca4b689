import datetime as dt
import re

import numpy as np
import pytest

import quorvin as qv


def stamped():
    return qv.DataFrame(
        {"v": [1.0, 2.0, 3.0, 4.0]},
        index=[dt.datetime(2024, 1, 1), dt.datetime(2024, 1, 1, 6), dt.datetime(2024, 1, 1, 12),
               dt.datetime(2024, 2, 2, 18)],
    )


def row_times(frame):
    """The row labels as datetime64 values, through a column."""
    return frame.reset_index()["index"].to_numpy().astype("datetime64[ns]").tolist()


def ns(text):
    return np.datetime64(text, "ns").astype("datetime64[ns]").tolist()


def test_to_period_and_back():
    periods = stamped().to_period("D")
    assert all(isinstance(p, qv.Period) for p in periods.index)
    assert periods.to_numpy().tolist() == [[1.0], [2.0], [3.0], [4.0]]
    starts = periods.to_timestamp()
    assert row_times(starts) == [ns("2024-01-01"), ns("2024-01-01"), ns("2024-01-01"), ns("2024-02-02")]
    ends = stamped().to_period("M").to_timestamp(how="end")
    assert row_times(ends)[0] == ns("2024-01-31T23:59:59.999999999")
    assert row_times(stamped().to_period("D", axis=None).to_timestamp(axis=None))[3] == ns("2024-02-02")


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda f: f.to_period("D", axis=1), NotImplementedError,
         "DataFrame.to_period(axis=...) is not supported by quorvin yet"),
        (lambda f: f.to_period("D", axis=-1), OverflowError, "argument 'axis'"),
        (lambda f: f.to_period("D", axis="index"), TypeError, "argument 'axis'"),
        (lambda f: f.to_period(5), TypeError, "freq"),
        (lambda f: f.to_period("D").to_timestamp(axis=1), NotImplementedError,
         "DataFrame.to_timestamp(axis=...) is not supported by quorvin yet"),
        (lambda f: qv.DataFrame({"v": [1]}).to_period("D"), TypeError, "unsupported Type RangeIndex"),
        (lambda f: f.to_timestamp(), TypeError, "unsupported Type"),
    ],
)
def test_period_refusals(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(stamped())


def test_tz_localize_and_convert():
    tokyo = stamped().tz_localize("Asia/Tokyo")
    utc_wall = tokyo.tz_convert("UTC").tz_localize(None)
    assert row_times(utc_wall)[0] == ns("2023-12-31T15:00")
    assert tokyo.to_numpy().tolist() == [[1.0], [2.0], [3.0], [4.0]]


def test_tz_localize_with_one_choice_per_label():
    repeated = [dt.datetime(2024, 10, 27, 2, 30), dt.datetime(2024, 10, 27, 2, 30), dt.datetime(2024, 10, 27, 4)]
    df = qv.DataFrame({"v": [1, 2, 3]}, index=repeated)
    utc = df.tz_localize("Europe/Berlin", ambiguous=np.array([True, False, False])).tz_convert("UTC")
    assert row_times(utc.tz_localize(None)) == [ns("2024-10-27T00:30"), ns("2024-10-27T01:30"), ns("2024-10-27T03:00")]
    with pytest.raises(ValueError, match="Length of ambiguous bool-array must be the same size as vals"):
        df.tz_localize("Europe/Berlin", ambiguous=np.array([True]))
    with pytest.raises(ValueError, match="Cannot infer dst time"):
        df.tz_localize("Europe/Berlin")


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda f: f.tz_localize("UTC", axis=1), NotImplementedError,
         "tz_localize / tz_convert(axis=...) is not supported by quorvin yet"),
        (lambda f: f.tz_convert("UTC", level=0), NotImplementedError,
         "tz_localize / tz_convert(level=...) is not supported by quorvin yet"),
        (lambda f: f.tz_localize("UTC", level=0), NotImplementedError,
         "tz_localize / tz_convert(level=...) is not supported by quorvin yet"),
        (lambda f: qv.DataFrame({"v": [1]}).tz_localize("UTC"), TypeError,
         "index is not a valid DatetimeIndex or PeriodIndex"),
        (lambda f: f.tz_localize("UTC", copy=1), TypeError, "copy"),
    ],
)
def test_tz_refusals(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(stamped())


@pytest.mark.parametrize(
    "inclusive, kept",
    [("both", [2.0, 3.0]), ("left", [2.0]), ("right", [3.0]), ("neither", [])],
)
def test_between_time(inclusive, kept):
    out = stamped().between_time("06:00", "12:00", inclusive=inclusive)
    assert [r[0] for r in out.to_numpy().tolist()] == kept


@pytest.mark.parametrize(
    "args, kwargs",
    [
        (("06:00", "12:00"), {"inclusive": None}),
        ((dt.time(6), "12:00"), {}),
        (("06:00", dt.time(12)), {}),
    ],
)
def test_between_time_argument_kinds(args, kwargs):
    with pytest.raises(TypeError):
        stamped().between_time(*args, **kwargs)


def test_between_time_inclusive_text():
    with pytest.raises(ValueError, match="Inclusive has to be either"):
        stamped().between_time("06:00", "12:00", inclusive="all")
