import datetime as dt

import numpy as np
import pytest

import quorvin as q


@pytest.fixture
def by_day():
    days = [dt.datetime(2020, 1, d) for d in (1, 2, 3)]
    return q.Series([10, 20, 30], index=days)


@pytest.mark.parametrize(
    "key",
    [np.datetime64("2020-01-02"), np.datetime64("2020-01-02T00:00:00.000000000"), np.datetime64("2020-01-02", "D")],
)
def test_numpy_datetime_keys_read_instants(by_day, key):
    # A numpy datetime converts to a number; it must still name the instant, not a float label.
    assert by_day.at[key] == 20
    assert by_day.loc[key] == 20
    assert by_day[key] == 20


def test_numpy_timedelta_key_reads_a_span():
    s = q.Series([1, 2], index=[dt.timedelta(days=1), dt.timedelta(days=2)])
    assert s[np.timedelta64(2, "D")] == 2


def test_numpy_nat_key_is_missing_label(by_day):
    with pytest.raises(KeyError):
        by_day.at[np.datetime64("NaT")]
