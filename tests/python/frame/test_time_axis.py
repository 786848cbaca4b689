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


# ----- Series and DataFrame row-index conversions -----

def series_stamped():
    return qv.Series([1.0, 2.0, 3.0, 4.0], index=stamped().index)


def monthly():
    return qv.Series([1.0, 2.0, 3.0], index=[dt.datetime(2024, 1, 15), dt.datetime(2024, 2, 15), dt.datetime(2024, 3, 15)])


def index_texts(obj):
    frame = obj.to_frame() if isinstance(obj, qv.Series) else obj
    return [line.split("  ")[0].strip() for line in frame.to_string().splitlines()[1:]]


@pytest.mark.parametrize("make", [series_stamped, stamped])
@pytest.mark.parametrize("call, exc, message", [
    (lambda o: o.tz_localize("UTC", axis=1), NotImplementedError,
     "tz_localize / tz_convert(axis=...) is not supported by quorvin yet"),
    (lambda o: o.tz_localize("UTC").tz_convert("UTC", axis=1, level=0), NotImplementedError,
     "tz_localize / tz_convert(axis=...) is not supported by quorvin yet"),
    (lambda o: o.tz_localize("UTC", axis=0, level=0), NotImplementedError,
     "tz_localize / tz_convert(level=...) is not supported by quorvin yet"),
    (lambda o: o.tz_convert("UTC"), TypeError, "Cannot convert tz-naive timestamps, use tz_localize to localize"),
    (lambda o: o.tz_localize("UTC").tz_localize("Asia/Tokyo"), TypeError,
     "Already tz-aware, use tz_convert to convert."),
    (lambda o: o.tz_localize("Europe/Berlin", ambiguous=[True, False, True]), ValueError,
     "Length of ambiguous bool-array must be the same size as vals"),
    (lambda o: o.to_period("M").to_timestamp(freq="D"), NotImplementedError,
     "to_timestamp(freq=...) is not supported by quorvin yet"),
    (lambda o: o.to_period(), ValueError, "You must pass a freq argument as current index has none."),
    (lambda o: o.to_timestamp(), TypeError, "unsupported Type DatetimeIndex"),
    (lambda o: o.to_period("M").to_timestamp(how="end").to_period(), ValueError,
     "You must pass a freq argument as current index has none."),
])
def test_row_index_conversion_refusals(make, call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(make())


@pytest.mark.parametrize("obj, call, message", [
    (qv.Series([1.0, 2.0]), lambda o: o.tz_localize("UTC"), "index is not a valid DatetimeIndex or PeriodIndex"),
    (qv.Series([1.0, 2.0], index=[3, 4]), lambda o: o.tz_convert("UTC"),
     "index is not a valid DatetimeIndex or PeriodIndex"),
    (qv.Series([1.0]), lambda o: o.to_period("D"), "unsupported Type RangeIndex"),
    (qv.DataFrame({"v": [1.0]}), lambda o: o.to_period("D"), "unsupported Type RangeIndex"),
    (qv.Series([1.0]), lambda o: o.to_timestamp(), "unsupported Type RangeIndex"),
    (qv.Series([], dtype="float64"), lambda o: o.to_timestamp(), "unsupported Type "),
])
def test_row_index_kind_refusals(obj, call, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        call(obj)


@pytest.mark.parametrize("axis", [{}, {"axis": 0}, {"axis": None}])
def test_series_tz_round_trip(axis):
    s = series_stamped()
    tokyo = s.tz_localize("Asia/Tokyo", **axis)
    assert index_texts(tokyo)[0] == "2024-01-01 00:00:00+09:00"
    naive_utc = tokyo.tz_convert(None, **axis)
    assert index_texts(naive_utc)[0] == "2023-12-31 15:00:00"
    assert tokyo.to_numpy().tolist() == [1.0, 2.0, 3.0, 4.0]
    # The caller keeps its naive index.
    assert index_texts(s)[0] == "2024-01-01 00:00:00"


@pytest.mark.parametrize("make", [lambda i: qv.Series([1, 2], index=i), lambda i: qv.DataFrame({"v": [1, 2]}, index=i)])
@pytest.mark.parametrize("kwargs, texts", [
    # A skipped wall time: the policy route.
    ({"nonexistent": "shift_forward"}, ["2024-03-31 03:00:00+02:00", "2024-03-31 04:00:00+02:00"]),
    ({"nonexistent": "shift_backward"}, ["2024-03-31 01:59:59.999999999+01:00", "2024-03-31 04:00:00+02:00"]),
    ({"nonexistent": "NaT"}, ["NaT", "2024-03-31 04:00:00+02:00"]),
])
def test_localize_policies(make, kwargs, texts):
    obj = make([dt.datetime(2024, 3, 31, 2, 30), dt.datetime(2024, 3, 31, 4)])
    assert index_texts(obj.tz_localize("Europe/Berlin", **kwargs)) == texts


def test_localize_policy_route_keeps_the_index_name():
    s = qv.DataFrame({"v": [1, 2]}, index=[dt.datetime(2024, 3, 31, 2, 30), dt.datetime(2024, 3, 31, 4)])
    s = s.rename_axis("when")["v"]
    out = s.tz_localize("Europe/Berlin", nonexistent="shift_forward")
    assert out.index.name == "when"
    with pytest.raises(Exception, match="2024-03-31 02:30:00"):
        s.tz_localize("Europe/Berlin")


@pytest.mark.parametrize("make", [lambda: monthly(), lambda: monthly().to_frame()])
def test_period_and_timestamp_tables(make):
    periods = make().to_period("M")
    assert index_texts(periods) == ["2024-01", "2024-02", "2024-03"]
    starts = periods.to_timestamp()
    assert index_texts(starts) == ["2024-01-01", "2024-02-01", "2024-03-01"]
    assert index_texts(periods.to_timestamp(how="S")) == index_texts(starts)
    assert index_texts(periods.to_timestamp(how="end"))[0] == "2024-01-31 23:59:59.999999999"
    # The start instants carry their inferred month-start frequency, which maps back to months.
    assert index_texts(starts.to_period()) == ["2024-01", "2024-02", "2024-03"]


def test_start_anchored_frequencies_map_to_the_month_before():
    quarters = qv.Series([1, 2, 3], index=[dt.datetime(2024, 2, 1), dt.datetime(2024, 5, 1), dt.datetime(2024, 8, 1)])
    starts = quarters.to_period("Q-JAN").to_timestamp()
    assert index_texts(starts) == ["2024-02-01", "2024-05-01", "2024-08-01"]
    # The inferred frequency is QS-NOV, which gives quarters ending in October.
    assert index_texts(starts.to_period()) == index_texts(quarters.to_period("Q-OCT")) == ["2024Q2", "2024Q3", "2024Q4"]
    years = qv.Series([1, 2, 3], index=[dt.datetime(2024, 2, 1), dt.datetime(2025, 2, 1), dt.datetime(2026, 2, 1)])
    assert index_texts(years.to_period("Y-JAN").to_timestamp().to_period()) == ["2025", "2026", "2027"]


def test_series_time_axis_signatures():
    assert qv.Series.tz_localize.__doc__.splitlines()[0] == (
        "tz_localize(self, tz, axis=0, level=None, copy=None, ambiguous=None, nonexistent=None)")
    assert qv.Series.tz_convert.__doc__.splitlines()[0] == "tz_convert(self, tz, axis=0, level=None, copy=None)"
    assert qv.Series.to_period.__doc__.splitlines()[0] == "to_period(self, freq=None, copy=None)"
    assert qv.Series.to_timestamp.__doc__.splitlines()[0] == 'to_timestamp(self, freq=None, how="start", copy=None)'
