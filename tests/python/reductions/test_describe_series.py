import datetime
import math

import numpy as np
import pytest

import quorvin as qv

QUARTILE_ROWS = ["count", "mean", "std", "min", "25%", "50%", "75%", "max"]


def cells(s):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in s.to_numpy().tolist()]


def dtype_name(s):
    return type(s.dtype).__name__ if not isinstance(s.dtype, np.dtype) else str(s.dtype)


@pytest.mark.parametrize(
    "values, dtype, kwargs, rows, expected, result_dtype",
    [
        ([1.0, 2.0, 3.0, 4.0], None, {}, QUARTILE_ROWS,
         [4.0, 2.5, 1.2909944487358056, 1.0, 1.75, 2.5, 3.25, 4.0], "float64"),
        ([1.0, None, 3.0], None, {}, QUARTILE_ROWS, [2.0, 2.0, 1.4142135623730951, 1.0, 1.5, 2.0, 2.5, 3.0],
         "float64"),
        ([1, 2, 3, 4], None, {"percentiles": [0.9]}, ["count", "mean", "std", "min", "50%", "90%", "max"],
         [4.0, 2.5, 1.2909944487358056, 1.0, 2.5, 3.7, 4.0], "float64"),
        ([1, 2, 3, 4], None, {"percentiles": (0.1, 0.5)}, ["count", "mean", "std", "min", "10%", "50%", "max"],
         [4.0, 2.5, 1.2909944487358056, 1.0, 1.3, 2.5, 4.0], "float64"),
        ([1, None, 3], "Int64", {}, QUARTILE_ROWS, [2.0, 2.0, 1.4142135623730951, 1.0, 1.5, 2.0, 2.5, 3.0],
         "Float64Dtype"),
        ([0.5, None], "Float64", {}, QUARTILE_ROWS, [1.0, 0.5, None, 0.5, 0.5, 0.5, 0.5, 0.5], "Float64Dtype"),
        (["a", "b", "a", None], None, {}, ["count", "unique", "top", "freq"], [3, 2, "a", 2], "object"),
        ([True, False, True], None, {}, ["count", "unique", "top", "freq"], [3, 2, True, 2], "object"),
        ([], "float64", {}, QUARTILE_ROWS, [0.0, None, None, None, None, None, None, None], "float64"),
    ],
)
def test_layouts_rows_and_dtypes(values, dtype, kwargs, rows, expected, result_dtype):
    s = qv.Series(values, dtype=dtype, name="x")
    d = s.describe(**kwargs)
    assert list(d.index) == rows
    assert cells(d) == expected
    assert dtype_name(d) == result_dtype
    assert d.name == "x"


def test_include_and_exclude_are_ignored():
    s = qv.Series([1.0, 2.0, 3.0, 4.0])
    plain = cells(s.describe())
    for include, exclude in [("bogus", 3), (["Int64"], object()), ("all", "number")]:
        assert cells(s.describe(include=include, exclude=exclude)) == plain
        assert cells(s.describe(None, include, exclude)) == plain


def test_zoned_datetimes_come_back_as_timestamps_in_the_zone():
    utc = datetime.timezone.utc
    s = qv.Series([datetime.datetime(2020, 1, 1, tzinfo=utc), datetime.datetime(2020, 1, 3, tzinfo=utc)])
    d = s.describe()
    assert list(d.index) == ["count", "mean", "min", "25%", "50%", "75%", "max"]
    assert d.dtype == object
    values = d.to_numpy().tolist()
    assert values[0] == 2 and type(values[0]) is int
    assert all(type(v).__name__ == "Timestamp" for v in values[1:])
    # Rebuilt into a Series, the statistics carry the series' zone and the right instants.
    back = qv.Series(values[1:])
    assert repr(back).splitlines()[-1] == "dtype: datetime64[ns, UTC]"
    day = 86_400_000_000_000
    start = 1_577_836_800_000_000_000
    assert back.astype("int64").to_numpy().tolist() == [start + day, start, start + day // 2, start + day,
                                                        start + 3 * day // 2, start + 2 * day]


def test_naive_datetimes_and_durations():
    dt = qv.Series(np.array(["2020-01-01", "2020-01-03", "NaT"], dtype="datetime64[ns]")).describe()
    assert list(dt.index) == ["count", "mean", "min", "25%", "50%", "75%", "max"]
    assert dt.to_numpy().tolist()[0] == 2
    td = qv.Series(np.array([1, 3], dtype="timedelta64[s]")).describe()
    assert list(td.index) == ["count", "mean", "std", "min", "25%", "50%", "75%", "max"]


@pytest.mark.parametrize(
    "percentiles, exc, message",
    [
        ("0.25", TypeError, "argument 'percentiles': Can't extract `str` to `Vec`"),
        (5, TypeError, "argument 'percentiles': 'int' object cannot be converted to 'PySequence'"),
        (["x"], TypeError, "argument 'percentiles': must be real number, not str"),
        ([1.5], ValueError, "describe: percentiles should all be in the interval [0, 1]"),
        ([float("nan")], ValueError, "describe: percentiles should all be in the interval [0, 1]"),
        ([0.2, 0.2], ValueError, "describe: percentiles cannot contain duplicates"),
    ],
)
def test_percentile_refusals(percentiles, exc, message):
    with pytest.raises(exc) as info:
        qv.Series([1.0, 2.0]).describe(percentiles=percentiles)
    assert str(info.value).endswith(message)


def test_text_summary_ignores_percentiles():
    d = qv.Series(["a", "b"]).describe(percentiles=[1.5])
    assert list(d.index) == ["count", "unique", "top", "freq"]


def test_unknown_keyword_is_refused():
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'foo'"):
        qv.Series([1.0]).describe(foo=1)
