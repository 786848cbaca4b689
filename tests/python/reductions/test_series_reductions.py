"""Series reductions as a user calls them: result types, object folds, checks and messages."""

import math

import numpy as np
import pytest

import quorvin as qv

NAN = float("nan")


def same(got, want):
    """Equal values of exactly the same type (NaN equal to NaN)."""
    assert type(got) is type(want), (got, type(got), want, type(want))
    if isinstance(want, float) and math.isnan(want):
        assert math.isnan(got)
    else:
        assert got == want


def dt(*values):
    return qv.Series(np.array(values, dtype="datetime64[ns]"))


def td(*values):
    return qv.Series(np.array(values, dtype="timedelta64[ns]"))


# (series, method, kwargs, expected value with its exact type)
RESULTS = [
    # plain 64-bit data
    (lambda: qv.Series([1, 2, 3]), "sum", {}, np.int64(6)),
    (lambda: qv.Series([1.0, NAN, 3.0]), "sum", {}, np.float64(4.0)),
    (lambda: qv.Series([0.1] * 10), "sum", {}, np.float64(1.0)),  # compensated
    (lambda: qv.Series([1.0, NAN, 3.0]), "sum", {"skipna": False}, np.float64(NAN)),
    (lambda: qv.Series([1.0, 2.0]), "sum", {"min_count": 3}, np.float64(NAN)),
    (lambda: qv.Series([2, 3, 4]), "prod", {}, np.int64(24)),
    (lambda: qv.Series([2, 3]), "product", {"min_count": None}, np.int64(6)),
    (lambda: qv.Series([2.0, NAN]), "prod", {"min_count": 2}, np.float64(NAN)),
    (lambda: qv.Series([1.0, NAN, 3.0]), "mean", {}, np.float64(2.0)),
    (lambda: qv.Series([True, False, True, True]), "mean", {}, np.float64(0.75)),
    (lambda: qv.Series([1.0, 5.0, 2.0, NAN]), "median", {}, np.float64(2.0)),
    (lambda: qv.Series([3, 1, 2]), "min", {}, np.int64(1)),
    (lambda: qv.Series([3.0, NAN, 2.0]), "max", {}, np.float64(3.0)),
    (lambda: qv.Series([1.0, NAN]), "max", {"skipna": False}, np.float64(NAN)),
    (lambda: qv.Series([True, False]), "max", {}, np.bool_(True)),
    (lambda: qv.Series([1, 2, 3]), "std", {}, np.float64(1.0)),
    (lambda: qv.Series([1, 2, 3]), "var", {"ddof": 0}, np.float64(2.0 / 3.0)),
    (lambda: qv.Series([1, 2, 3]), "var", {"ddof": None}, np.float64(1.0)),
    (lambda: qv.Series([1.0, 2.0, 4.0]), "sem", {}, np.float64(math.sqrt(7.0 / 3.0) / math.sqrt(3.0))),
    (lambda: qv.Series(["a", "c", "b"], dtype="string"), "max", {}, "c"),
    (lambda: qv.Series(["b", "a"], dtype=object), "min", {}, "a"),
    (lambda: qv.Series(["a", "b"], dtype=object), "sum", {}, "ab"),
    # storage widths
    (lambda: qv.Series(np.array([1, 2], dtype=np.int8)), "max", {}, np.int8(2)),
    (lambda: qv.Series(np.array([1, 2], dtype=np.int8)), "sum", {}, np.int64(3)),
    (lambda: qv.Series(np.array([1, 2], dtype=np.uint16)), "sum", {}, np.uint64(3)),
    (lambda: qv.Series(np.array([1, 2], dtype=np.uint16)), "mean", {}, np.float64(1.5)),
    (lambda: qv.Series(np.array([1, 2], dtype=np.float32)), "mean", {}, np.float32(1.5)),
    (lambda: qv.Series(np.array([1, 2], dtype=np.float32)), "min", {}, np.float32(1.0)),
    (lambda: qv.Series(np.array([1, 2, 4], dtype=np.float32)), "sem",
     {}, np.float32(np.sqrt(np.float32(7.0 / 3.0)) / np.sqrt(np.float32(3.0)))),
    # empty and all-missing data
    (lambda: qv.Series([], dtype="float64"), "mean", {}, NAN),
    (lambda: qv.Series([NAN, NAN]), "mean", {}, NAN),
    (lambda: qv.Series([1.0, NAN]), "mean", {"skipna": False}, np.float64(NAN)),
    (lambda: qv.Series([], dtype="float64"), "max", {}, NAN),
    (lambda: qv.Series([], dtype="float64"), "sum", {}, np.float64(0.0)),
    # moments switch to NaN below their value counts
    (lambda: qv.Series([1, 2, 3]), "kurt", {}, NAN),
    (lambda: qv.Series([1, 2, 3, 4]), "kurtosis", {}, np.float64(-1.2)),
    (lambda: qv.Series([1, 2]), "skew", {}, NAN),
    (lambda: qv.Series([1, 2, 3]), "skew", {}, np.float64(0.0)),
    (lambda: qv.Series([1.0, NAN, 2.0, 3.0, 4.0]), "kurt", {"skipna": False}, np.float64(NAN)),
    (lambda: qv.Series([1.0, NAN, 2.0]), "skew", {"skipna": False}, np.float64(NAN)),
    # temporal data
    (lambda: dt(1, "NaT"), "median", {"skipna": False}, NAN),
    (lambda: td(1, 3), "sum", {}, None),  # a Timedelta; checked below by type name
    # object values folded and compared by Python
    (lambda: qv.Series([1, 2, 3], dtype=object), "sum", {}, 6),
    (lambda: qv.Series([True, True], dtype=object), "sum", {}, 2),
    (lambda: qv.Series([True], dtype=object), "sum", {}, True),
    (lambda: qv.Series([2, 2.5], dtype=object), "prod", {}, 5.0),
    (lambda: qv.Series([2**62, 2**62], dtype=object), "sum", {}, 2**63),
    (lambda: qv.Series([2**40, 2**40], dtype=object), "prod", {}, 2**80),
    (lambda: qv.Series([], dtype=object), "sum", {}, 0),
    (lambda: qv.Series([], dtype=object), "prod", {}, 1),
    (lambda: qv.Series([], dtype=object), "sum", {"min_count": 1}, NAN),
    (lambda: qv.Series([None, None], dtype=object), "sum", {}, 0),
    (lambda: qv.Series([None, None], dtype=object), "prod", {}, 1),
    (lambda: qv.Series([1, None, 3], dtype=object), "max", {}, 3),
    (lambda: qv.Series([1, None, 3], dtype=object), "mean", {}, np.float64(2.0)),
    (lambda: qv.Series([1, None, 4], dtype=object), "median", {}, np.float64(2.5)),
    # counts
    (lambda: qv.Series([1.0, NAN, 3.0]), "count", {}, np.int64(2)),
    (lambda: qv.Series([1, 2, 2, None], dtype=object), "nunique", {}, 2),
    (lambda: qv.Series([1.0, 2.0, 2.0, NAN]), "nunique", {"dropna": False}, 3),
]


@pytest.mark.parametrize("make, method, kwargs, want", RESULTS)
def test_result_values_and_types(make, method, kwargs, want):
    got = getattr(make(), method)(**kwargs)
    if want is None:
        assert type(got).__name__ == "Timedelta"
        return
    if isinstance(want, np.floating) and not math.isnan(want):
        assert type(got) is type(want)
        assert got == pytest.approx(want, rel=1e-6)
        return
    same(got, want)


@pytest.mark.parametrize("make, method, kwargs", [
    (lambda: qv.Series([1, None], dtype="Int64"), "sum", {"skipna": False}),
    (lambda: qv.Series([1, None], dtype="Int64"), "mean", {"skipna": False}),
    (lambda: qv.Series([None, None], dtype="Int64"), "max", {}),
    (lambda: qv.Series([1.5, None], dtype="Float64"), "median", {"skipna": False}),
    (lambda: qv.Series([1, None], dtype="Int64"), "std", {"skipna": False}),
])
def test_missing_results_of_nullable_data_are_na(make, method, kwargs):
    assert getattr(make(), method)(**kwargs) is qv.NA


def test_nullable_results_keep_their_kind():
    same(qv.Series([2, 3, None], dtype="Int64").prod(), np.int64(6))
    same(qv.Series([True, None], dtype="boolean").min(), np.bool_(True))


def test_temporal_results():
    assert type(dt(1, 5).max()).__name__ == "Timestamp"
    assert dt("NaT", "NaT").min() is qv.NaT
    got = td(1, "NaT").median(skipna=False)  # a plain NaN without skipna, not NaT
    assert type(got) is float and math.isnan(got)
    assert td("NaT").median() is qv.NaT
    assert type(td(2, 4).mean()).__name__ == "Timedelta"
    # std of instants passes the checks; the engine decides its value
    dt(1, 5).std()


def test_missing_value_without_skipna_decides_an_object_extreme():
    # The missing value makes the result missing wherever it stands.
    got = qv.Series([1, NAN, 0.5], dtype=object).max(skipna=False)
    assert isinstance(got, float) and math.isnan(got)
    assert qv.Series([0.5, 1, None], dtype=object).min(skipna=False) is None
    assert qv.Series([3, None, 1], dtype=object).min() == 1


ERRORS = [
    (lambda: qv.Series([1, 2]).sum(foo=1), TypeError, "sum() got an unexpected keyword argument 'foo'"),
    (lambda: qv.Series([1, 2]).product(foo=1), TypeError, "prod() got an unexpected keyword argument 'foo'"),
    (lambda: qv.Series([1, 2]).skew(foo=1), TypeError, "unexpected keyword argument 'foo'"),
    (lambda: qv.Series([1, 2]).sum(out=1), ValueError, "'out'"),
    (lambda: qv.Series([1, 2]).max(axis=1), ValueError, "No axis named 1 for object type Series"),
    (lambda: qv.Series([1, 2]).max(axis="columns"), ValueError, "No axis named columns for object type Series"),
    (lambda: qv.Series([1, 2]).sum(min_count=None), TypeError, "min_count"),
    (lambda: qv.Series([1, 2]).sum(skipna=1), TypeError, "skipna"),
    (lambda: qv.Series([1, 2]).std(ddof=-1), OverflowError, "ddof"),
    (lambda: qv.Series([1, 2]).var(ddof=2**64), OverflowError, "ddof"),
    (lambda: qv.Series(["a", "b"]).product(numeric_only=True), TypeError,
     "Series.prod does not allow numeric_only=True with non-numeric dtypes."),
    (lambda: qv.Series(["a", "b"]).kurtosis(numeric_only=True), TypeError,
     "Series.kurt does not allow numeric_only=True with non-numeric dtypes."),
    (lambda: qv.Series([1, 2], dtype="Int64").sum(numeric_only=True), TypeError,
     "Series.sum does not allow numeric_only=True with non-numeric dtypes."),
    (lambda: qv.Series(["a", None], dtype="string").sum(), TypeError,
     "Cannot perform reduction 'sum' with string dtype"),
    (lambda: qv.Series(["a", None], dtype="string").mean(), TypeError,
     "Cannot perform reduction 'mean' with string dtype"),
    (lambda: qv.Series(["a", "b"], dtype=object).mean(), TypeError, "Could not convert string 'ab' to numeric"),
    (lambda: qv.Series(["a", 1], dtype=object).mean(), TypeError,
     "Could not convert non-numeric series to float for Series.mean"),
    (lambda: qv.Series(["a", "b"], dtype=object).median(), TypeError,
     "Could not convert non-numeric series to float for Series.median"),
    (lambda: dt(1, 2).sum(), TypeError, "'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'"),
    (lambda: dt(1, 2).var(), TypeError, "'DatetimeArray' with dtype datetime64[ns] does not support reduction 'var'"),
    (lambda: dt(1, 2).skew(), TypeError, "'DatetimeArray' with dtype datetime64[ns] does not support reduction 'skew'"),
    (lambda: td(1, 2).prod(), TypeError, "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'"),
    (lambda: td(1, 2).sem(), TypeError, "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'sem'"),
    # Python's own errors from the object routes
    (lambda: qv.Series(["a", None, "b"], dtype=object).sum(), TypeError, "can only concatenate str"),
    (lambda: qv.Series(["a", None, "b"], dtype=object).max(), TypeError, "'>=' not supported"),
]


@pytest.mark.parametrize("call, exc, text", ERRORS)
def test_refusals(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert text in str(info.value)


def test_accepted_arguments():
    s = qv.Series([1, 2])
    same(s.sum(out=None, keepdims=False), np.int64(3))
    same(s.max(axis="rows"), np.int64(2))
    same(s.max(axis="index"), np.int64(2))
    same(s.min(0, np.bool_(True)), np.int64(1))
    same(s.sum(None, True, False, 1), np.int64(3))


def test_reductions_leave_the_series_unchanged():
    s = qv.Series([3.0, NAN, 1.0])
    for method in ("sum", "prod", "mean", "median", "min", "max", "std", "var", "sem", "skew", "kurt", "count"):
        getattr(s, method)()
    assert s.count() == 2 and s.max() == 3.0


class Money:
    """A Python value the engine holds as an object: only Python knows how to add and compare it."""

    def __init__(self, cents):
        self.cents = cents

    def _other(self, other):
        return other.cents if isinstance(other, Money) else other

    def __add__(self, other):
        return Money(self.cents + self._other(other))

    __radd__ = __add__

    def __mul__(self, other):
        return Money(self.cents * self._other(other))

    __rmul__ = __mul__

    def __ge__(self, other):
        return self.cents >= self._other(other)

    def __le__(self, other):
        return self.cents <= self._other(other)


@pytest.mark.parametrize("method, kwargs, cents", [
    ("sum", {}, 6),
    ("prod", {}, 6),
    ("max", {}, 3),
    ("min", {}, 1),
])
def test_held_objects_reduce_through_their_own_operators(method, kwargs, cents):
    s = qv.Series([Money(1), Money(2), None, Money(3)], dtype=object)
    got = getattr(s, method)(**kwargs)
    assert isinstance(got, Money) and got.cents == cents


def test_held_objects_without_skipna_meet_the_missing_value():
    s = qv.Series([Money(1), None], dtype=object)
    with pytest.raises(TypeError, match="unsupported operand"):
        s.sum(skipna=False)
    assert s.max(skipna=False) is None


def test_categories_are_no_numbers():
    s = qv.Series(["b", "a", "c"], dtype="category")
    assert s.max() == "c" and s.min() == "a"
    with pytest.raises(TypeError, match="cannot reduce non-numeric series with sum"):
        s.sum()
    with pytest.raises(TypeError, match="Could not convert non-numeric series to float for Series.mean"):
        s.mean()
