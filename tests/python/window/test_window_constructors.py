import datetime as dt
import re
import warnings

import numpy as np
import pytest

import quorvin as qv

DAYS = [dt.datetime(2024, 1, 1), dt.datetime(2024, 1, 2), dt.datetime(2024, 1, 3)]


def plain():
    return qv.DataFrame({"a": [1.0, 2.0, 3.0], "k": ["x", "y", "z"]})


def stamped():
    return qv.DataFrame({"a": [1.0, 2.0, 3.0]}, index=DAYS)


def with_time_column():
    return qv.DataFrame({"d": DAYS, "a": [1, 2, 3]})


TIMES = np.array(DAYS, dtype="datetime64[ns]")


@pytest.mark.parametrize("make, call, kind", [
    (plain, lambda f: f.rolling(2), "Rolling"),
    (plain, lambda f: f.rolling(0, min_periods=0), "Rolling"),
    (plain, lambda f: f.rolling(2, win_type=None), "Rolling"),
    (plain, lambda f: f.rolling(np.int64(2), center=np.bool_(True), closed="both", step=1), "Rolling"),
    (plain, lambda f: f.rolling(2, win_type="boxcar"), "Window"),
    (stamped, lambda f: f.rolling("2D"), "Rolling"),
    (stamped, lambda f: f.rolling(dt.timedelta(days=2)), "Rolling"),
    (with_time_column, lambda f: f.rolling("2D", on="d"), "Rolling"),
    (plain, lambda f: f.ewm(com=0.5), "ExponentialMovingWindow"),
    (plain, lambda f: f.ewm(span=3, adjust=False, ignore_na=True), "ExponentialMovingWindow"),
    (plain, lambda f: f.ewm(halflife=2), "ExponentialMovingWindow"),
    (plain, lambda f: f.ewm(alpha=1.0, axis=0), "ExponentialMovingWindow"),
    (stamped, lambda f: f.ewm(halflife="1D", times=TIMES), "ExponentialMovingWindow"),
    (with_time_column, lambda f: f.ewm(halflife=dt.timedelta(days=1), times="d"), "ExponentialMovingWindow"),
])
def test_window_objects(make, call, kind):
    frame = make()
    before = (list(frame.columns), frame["a"].to_numpy().tolist())
    assert type(call(frame)).__name__ == kind
    assert (list(frame.columns), frame["a"].to_numpy().tolist()) == before


@pytest.mark.parametrize("make, call, exc, message", [
    # Argument conversion comes first.
    (plain, lambda f: f.rolling(-1, min_periods=-1), OverflowError, "argument 'min_periods'"),
    (plain, lambda f: f.rolling(2, center=1), TypeError, "argument 'center'"),
    (plain, lambda f: f.rolling(2, on=1), TypeError, "argument 'on'"),
    (plain, lambda f: f.rolling(2, method=None), TypeError, "argument 'method'"),
    (plain, lambda f: f.ewm(com="x"), TypeError, "argument 'com'"),
    (plain, lambda f: f.ewm(com=1, min_periods=-1), OverflowError, "argument 'min_periods'"),
    # Rolling checks.
    (plain, lambda f: f.rolling(-1), ValueError, "window must be an integer 0 or greater"),
    (plain, lambda f: f.rolling(1.5), ValueError, "window must be an integer 0 or greater"),
    (plain, lambda f: f.rolling("2D"), ValueError, "window must be an integer 0 or greater"),
    (plain, lambda f: f.rolling(2, min_periods=3), ValueError, "min_periods 3 must be <= window 2"),
    (plain, lambda f: f.rolling(2, closed="middle"), ValueError,
     "closed must be 'right', 'left', 'both' or 'neither'"),
    (plain, lambda f: f.rolling(2, on="zz"), ValueError,
     "invalid on specified as zz, must be a column (of DataFrame), an Index or None"),
    (plain, lambda f: f.rolling(2, step=-1), ValueError, "step must be an integer 0 or greater"),
    (plain, lambda f: f.rolling(2, method="x"), ValueError, "method must be 'table' or 'single"),
    (plain, lambda f: f.rolling(2, axis=2), ValueError, "No axis named 2 for object type DataFrame"),
    (stamped, lambda f: f.rolling("2D", step=1), NotImplementedError, "step is not supported with frequency windows"),
    (with_time_column, lambda f: f.rolling("2D", on="a"), ValueError, "window must be an integer 0 or greater"),
    # Weighted windows.
    (plain, lambda f: f.rolling(2, win_type="nope"), ValueError, "Invalid win_type nope"),
    (plain, lambda f: f.rolling(2, win_type=3), ValueError, "Invalid win_type 3"),
    (plain, lambda f: f.rolling(2, win_type="gaussian"), NotImplementedError,
     "rolling(win_type='gaussian') is not supported by quorvin yet"),
    (stamped, lambda f: f.rolling("2D", win_type="boxcar"), ValueError, "window must be an integer 0 or greater"),
    (plain, lambda f: f.rolling(2, win_type="boxcar", method="table"), NotImplementedError,
     "'single' is the only supported method type."),
    (plain, lambda f: f.rolling(2, win_type="boxcar", axis=1), NotImplementedError,
     "rolling(win_type=..., axis=1) is not supported by quorvin yet"),
    (plain, lambda f: f.rolling(2, win_type="boxcar", on="a"), NotImplementedError,
     "rolling(win_type=..., on=...) is not supported by quorvin yet"),
    # Exponential windows.
    (plain, lambda f: f.ewm(), ValueError, "Must pass one of comass, span, halflife, or alpha"),
    (plain, lambda f: f.ewm(com=1, span=2), ValueError, "comass, span, halflife, and alpha are mutually exclusive"),
    (plain, lambda f: f.ewm(com=-1), ValueError, "comass must satisfy: comass >= 0"),
    (plain, lambda f: f.ewm(span=0.5), ValueError, "span must satisfy: span >= 1"),
    (plain, lambda f: f.ewm(halflife=0), ValueError, "halflife must satisfy: halflife > 0"),
    (plain, lambda f: f.ewm(alpha=1.5), ValueError, "alpha must satisfy: 0 < alpha <= 1"),
    (plain, lambda f: f.ewm(com=1, axis=1), NotImplementedError, "DataFrame.ewm(axis=1) is not supported by quorvin yet"),
    (plain, lambda f: f.ewm(halflife="1D"), ValueError,
     "halflife can only be a timedelta convertible argument if times is not None."),
    (stamped, lambda f: f.ewm(halflife="1D", times=TIMES, adjust=False), NotImplementedError,
     "times is not supported with adjust=False."),
    (stamped, lambda f: f.ewm(halflife="1D", times=[1, 2, 3]), ValueError, "times must be datetime64 dtype."),
    (stamped, lambda f: f.ewm(halflife="1D", times=TIMES[:2]), ValueError,
     "times must be the same length as the object."),
    (stamped, lambda f: f.ewm(halflife=2.0, times=TIMES), ValueError, "halflife must be a timedelta convertible object"),
])
def test_window_argument_refusals(make, call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(make())


def test_window_signatures():
    assert qv.DataFrame.rolling.__doc__.splitlines()[0] == (
        'rolling(self, window, min_periods=None, center=False, win_type=None, on=None, axis=..., closed=None, step=None, '
        'method="single")')
    assert qv.DataFrame.ewm.__doc__.splitlines()[0] == (
        'ewm(self, com=None, span=None, halflife=None, alpha=None, min_periods=0, adjust=True, ignore_na=False, '
        'axis=None, times=None, method="single")')
    assert qv.DataFrame.resample.__doc__.splitlines()[0] == (
        "resample(self, rule, axis=..., closed=None, label=None, convention=..., kind=..., on=None, level=None, "
        "origin=None, offset=None, group_keys=False)")


# ----- resample -----

def messages_of(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, [(w.category, str(w.message)) for w in seen]


AXIS_TEXT = "The 'axis' keyword in DataFrame.resample is deprecated and will be removed in a future version."
KIND_TEXT = ("The 'kind' keyword in DataFrame.resample is deprecated and will be removed in a future version. "
             "Explicitly cast the index to the desired type instead")
CONVENTION_TEXT = ("The 'convention' keyword in DataFrame.resample is deprecated and will be removed in a future "
                   "version. Explicitly cast PeriodIndex to DatetimeIndex before resampling instead.")


@pytest.mark.parametrize("kwargs, texts", [
    ({}, []),
    ({"axis": 0}, [AXIS_TEXT]),
    ({"axis": None}, [AXIS_TEXT]),
    ({"kind": "timestamp"}, [KIND_TEXT]),
    ({"convention": "start"}, [CONVENTION_TEXT]),
    ({"axis": "index", "kind": None, "convention": "end"}, [AXIS_TEXT, KIND_TEXT, CONVENTION_TEXT]),
])
def test_resample_deprecation_warnings(kwargs, texts):
    result, seen = messages_of(lambda: stamped().resample("D", **kwargs))
    assert type(result).__name__ == "Resampler"
    assert seen == [(FutureWarning, t) for t in texts]


def test_resample_axis_one_warns_then_refuses():
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        with pytest.raises(NotImplementedError, match=re.escape("DataFrame.resample(axis=1) is not supported by quorvin yet")):
            stamped().resample("D", axis=1)
    assert [str(w.message) for w in seen] == [
        AXIS_TEXT, "DataFrame.resample with axis=1 is deprecated. Do `frame.T.resample(...)` without axis instead."]
    with pytest.warns(FutureWarning):
        with pytest.raises(NotImplementedError, match=re.escape(
                "DataFrame.resample(kind='period') is not supported by quorvin yet")):
            stamped().resample("D", kind="period")


@pytest.mark.parametrize("make, call", [
    (stamped, lambda f: f.resample("D")),
    (stamped, lambda f: f.resample("2h", closed="left", label="right", group_keys=True)),
    (stamped, lambda f: f.resample("D", level=0)),
    (stamped, lambda f: f.resample("D", origin="epoch", offset="2h")),
    (stamped, lambda f: f.resample("D", origin="2023-12-31", offset=dt.timedelta(hours=1))),
    (stamped, lambda f: f.resample("ME")),
    (with_time_column, lambda f: f.resample("D", on="d")),
])
def test_resamplers(make, call):
    assert type(call(make())).__name__ == "Resampler"


def test_resample_level_by_index_name():
    frame = stamped().rename_axis("when")
    assert type(frame.resample("D", level="when")).__name__ == "Resampler"
    with pytest.raises(ValueError, match=re.escape("The level other is not valid")):
        frame.resample("D", level="other")


@pytest.mark.parametrize("make, call, exc, message", [
    (stamped, lambda f: f.resample("D", origin=dt.datetime(2024, 1, 1)), TypeError, "argument 'origin'"),
    (stamped, lambda f: f.resample("D", group_keys=1), TypeError, "argument 'group_keys'"),
    (stamped, lambda f: f.resample("D", level=1), ValueError, "The level 1 is not valid"),
    (with_time_column, lambda f: f.resample("D", on="d", level=0), ValueError,
     "The Grouper cannot specify both a key and a level!"),
    (stamped, lambda f: f.resample("D", offset=3), ValueError,
     "'offset' should be a Timedelta convertible type. Got 3 instead."),
    (stamped, lambda f: f.resample("D", offset="NaT"), NotImplementedError,
     "resample(offset=NaT) is not supported by quorvin yet"),
    (stamped, lambda f: f.resample("D", origin="2024-06-01"), ValueError, "Values falls before first bin"),
    (stamped, lambda f: f.resample("D", origin="noon"), ValueError, "'origin' should be equal to 'epoch'"),
    (stamped, lambda f: f.resample("D", closed="middle"), ValueError, "Unsupported value middle for `closed`"),
    (stamped, lambda f: f.resample("D", label="middle"), ValueError, "Unsupported value middle for `label`"),
    (stamped, lambda f: f.tz_localize("UTC").resample("D", offset="1h"), NotImplementedError,
     "resample(offset=) over a tz-aware index is not supported by quorvin yet"),
    (stamped, lambda f: f.resample("D", origin="2023-12-31T00:00+01:00", offset="1h"), NotImplementedError,
     "resample(offset=) from a tz-aware origin is not supported by quorvin yet"),
    (plain, lambda f: f.resample("D"), TypeError,
     "Only valid with DatetimeIndex, TimedeltaIndex or PeriodIndex, but got an instance of 'Index'"),
    (stamped, lambda f: f.resample("nonsense"), ValueError, "Invalid frequency: nonsense"),
    (plain, lambda f: f.set_index("k").resample("D", level="k"), TypeError, "Only valid with DatetimeIndex"),
])
def test_resample_refusals(make, call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(make())


def test_resample_level_over_a_multiindex_is_refused_before_the_rule():
    frame = with_time_column().set_index(["d", "a"])
    with pytest.raises(NotImplementedError, match=re.escape(
            "DataFrame.resample(level=) of a MultiIndex is not supported by quorvin yet")):
        frame.resample(object(), level=0)


def test_resample_on_a_timedelta_index_is_refused():
    frame = qv.DataFrame({"a": [1, 2]}, index=[dt.timedelta(hours=1), dt.timedelta(hours=2)])
    with pytest.raises(NotImplementedError, match=re.escape(
            "resample over a TimedeltaIndex is not supported by quorvin yet")):
        frame.resample("h")
