import math
import re

import numpy as np
import pytest

import quorvin as qv


def close(got, want):
    if math.isnan(want):
        return math.isnan(got)
    return abs(got - want) < 1e-12


@pytest.mark.parametrize(
    "left, right, method, want",
    [
        ([1.0, 2, 3, 4], [2.0, 4, 6, 8], "pearson", 1.0),
        ([1.0, 2, 3, 4], [1.0, 3, 2, 4], "pearson", 0.8),
        ([1.0, 2, 3, 4], [1.0, 3, 2, 4], None, 0.8),
        ([1.0, 2, 3, 4], [1.0, 3, 2, 4], "spearman", 0.8),
        ([1.0, 2, 3, 4], [1.0, 3, 2, 4], "kendall", 2 / 3),
        ([1.0, 2, 3, 4, 5], [1.0, 4, 9, 16, 1000], "spearman", 1.0),
        ([1.0, 2, 3], [5.0, 5, 5], "pearson", math.nan),
        ([1.0, None, 3], [2.0, 4, None], "pearson", math.nan),
    ],
)
def test_corr_methods(left, right, method, want):
    got = qv.Series(left).corr(qv.Series(right), method=method)
    assert type(got) is np.float64
    assert close(float(got), want)


def test_corr_aligns_on_labels():
    a = qv.Series([1.0, 2, 3], index=["x", "y", "z"])
    b = qv.Series([50.0, 3, 2, 1], index=["w", "z", "y", "x"])
    assert a.corr(b) == 1.0
    assert a.cov(b) == 1.0


@pytest.mark.parametrize(
    "right, min_periods, plain_nan",
    [
        # Four complete pairs: below 5 gives a plain float NaN without computing.
        ([1.0, 2, 3, 4, None], 5, True),
        ([1.0, 2, 3, 4, 6], 5, False),
        # 0, 1 and 2 leave the answer to the engine.
        ([1.0, None, None, None, None], 2, False),
    ],
)
def test_corr_min_periods(right, min_periods, plain_nan):
    got = qv.Series([1.0, 2, 3, 4, 5]).corr(qv.Series(right), min_periods=min_periods)
    assert (type(got) is float) == plain_nan
    if plain_nan:
        assert math.isnan(got)
    else:
        assert type(got) is np.float64


@pytest.mark.parametrize("min_periods", [None, 1, 3])
def test_corr_method_refused_verbatim(min_periods):
    msg = "Invalid method 'Pearson', expecting one of ('pearson', 'kendall', 'spearman')"
    with pytest.raises(ValueError, match=re.escape(msg)):
        qv.Series([1.0, 2]).corr(qv.Series([1.0, 2]), method="Pearson", min_periods=min_periods)


@pytest.mark.parametrize(
    "call",
    [
        lambda s: s.corr([1, 2, 3]),
        lambda s: s.corr(qv.Series([1, 2, 3]), method=len),
        lambda s: s.corr(qv.Series([1, 2, 3]), min_periods=-1),
        lambda s: s.cov(qv.DataFrame({"a": [1, 2, 3]})),
        lambda s: s.cov(qv.Series([1, 2, 3]), ddof=-1),
        lambda s: s.cov(qv.Series([1, 2, 3]), min_periods=1.5),
        lambda s: s.autocorr(lag=-1),
        lambda s: s.corr(qv.Series([1, 2, 3]), foo=1),
    ],
)
def test_argument_conversion_refusals(call):
    with pytest.raises((TypeError, OverflowError)):
        call(qv.Series([1.0, 2, 3]))


@pytest.mark.parametrize(
    "left, right, kwargs, want",
    [
        ([1.0, 2, 3], [1.0, 2, 3], {}, 1.0),
        ([1.0, 2, 3], [1.0, 2, 3], {"ddof": 0}, 2 / 3),
        ([1.0, 2, 3], [1.0, 2, 3], {"ddof": None}, 1.0),
        ([1.0, 2], [1.0, 2], {"ddof": 2}, math.nan),
        ([1.0, 2, 3], [1.0, 2, 3], {"min_periods": 4}, math.nan),
        ([1.0, 2, 3], [1.0, 2, 3], {"min_periods": None}, 1.0),
        ([1.0, None, 2, 3], [1.0, 7, 2, 3], {}, 1.0),
    ],
)
def test_cov(left, right, kwargs, want):
    got = qv.Series(left).cov(qv.Series(right), **kwargs)
    assert type(got) is np.float64
    assert close(float(got), want)


@pytest.mark.parametrize(
    "values, lag, want",
    [
        ([1.0, 2, 3, 4], None, 1.0),
        ([1.0, 2, 3, 4], 1, 1.0),
        ([1.0, -1, 1, -1, 1], 1, -1.0),
        ([1.0, -1, 1, -1, 1], 2, 1.0),
        ([1.0, 2, 3], 3, math.nan),
        ([1.0, 2, None, 4, 5], 1, 1.0),
    ],
)
def test_autocorr(values, lag, want):
    s = qv.Series(values)
    got = s.autocorr() if lag is None else s.autocorr(lag=lag)
    assert type(got) is np.float64
    assert close(float(got), want)


def test_autocorr_shifts_by_position_not_label():
    assert qv.Series([1.0, 2, 3, 4], index=[3, 0, 2, 1]).autocorr() == 1.0


def test_corr_leaves_both_series_unchanged():
    a = qv.Series([1.0, None, 3], name="a")
    b = qv.Series([3.0, 2, 1], name="b")
    a.corr(b)
    a.cov(b)
    assert a.tolist()[0] == 1.0 and math.isnan(a.tolist()[1])
    assert b.tolist() == [3.0, 2.0, 1.0]
    assert a.name == "a" and b.name == "b"
