import datetime

import numpy as np
import pytest

import quorvin as q

pytestmark = pytest.mark.skipif(
    not all(hasattr(q.Series, m) for m in ("sum", "mean", "max", "std", "kurt"))
    or not all(hasattr(q.DataFrame, m) for m in ("sum", "mean", "max")),
    reason="Series and DataFrame reductions not built yet",
)

NAN3 = [np.nan] * 3
DAYS = np.array(["2020-01-01", "2020-01-02", "2020-01-04"], dtype="datetime64[ns]")


@pytest.fixture
def calls(monkeypatch):
    """Records the Series method calls of the per-column route."""
    seen = []
    for name in ("sum", "prod", "mean", "median", "min", "max", "std", "var", "sem", "skew", "kurt"):
        original = getattr(q.Series, name)

        def spy(self, *args, _name=name, _original=original, **kwargs):
            seen.append((_name, self.name, args, kwargs))
            return _original(self, *args, **kwargs)

        monkeypatch.setattr(q.Series, name, spy)
    return seen


def same_value(a, b):
    if isinstance(a, float) and np.isnan(a):
        return isinstance(b, float) and np.isnan(b)
    if type(a).__name__ in ("Timestamp", "Timedelta", "NaTType"):
        # Temporal scalars compare through their rendering.
        return type(a) is type(b) and str(q.Series([a], dtype=object)) == str(q.Series([b], dtype=object))
    return a == b


@pytest.mark.parametrize(
    "columns, method, kwargs, expected_calls",
    [
        ({"a": NAN3, "b": [1.0, 2.0, 4.0]}, "std", {}, [("std", "a", {"skipna": True, "ddof": 1}), ("std", "b", {"skipna": True, "ddof": 1})]),
        ({"a": NAN3, "b": [1.0, 2.0, 4.0]}, "var", {"ddof": 0, "skipna": False}, [("var", "a", {"skipna": False, "ddof": 0}), ("var", "b", {"skipna": False, "ddof": 0})]),
        ({"a": NAN3, "b": [1.0, 2.0, 4.0]}, "kurtosis", {}, [("kurt", "a", {"skipna": True}), ("kurt", "b", {"skipna": True})]),
        ({"a": NAN3, "i": [1, 2, 3]}, "sum", {"min_count": 1}, [("sum", "a", {"skipna": True, "min_count": 1}), ("sum", "i", {"skipna": True, "min_count": 1})]),
        ({"d": DAYS, "f": [1.0, 2.0, 4.0]}, "mean", {}, [("mean", "d", {"skipna": True}), ("mean", "f", {"skipna": True})]),
    ],
)
def test_every_column_goes_through_its_series_method(calls, columns, method, kwargs, expected_calls):
    f = q.DataFrame(columns)
    getattr(f, method)(**kwargs)
    assert [(n, c, kw) for n, c, args, kw in calls] == expected_calls
    assert all(args == () for _, _, args, _ in calls)


@pytest.mark.parametrize(
    "columns, method, kwargs",
    [
        ({"a": [1.0, np.nan, 2.0], "b": [1.0, 2.0, 4.0]}, "std", {}),  # a number in every column
        ({"a": NAN3, "b": [1.0, 2.0, 4.0]}, "std", {"axis": 1}),
        ({"x": np.array([1, 2, 3], dtype=np.int32), "a": NAN3}, "mean", {}),
        ({"x": q.Series([1, 2, 3], dtype="Int64"), "a": NAN3}, "mean", {"numeric_only": True}),
        ({"s": ["a", "b", "c"], "a": NAN3}, "max", {}),
    ],
)
def test_other_frames_are_left_to_the_next_step(calls, columns, method, kwargs):
    f = q.DataFrame(columns)
    try:
        getattr(f, method)(**kwargs)
    except Exception:
        pass
    assert [c for c in calls if c[1] is not None] == []


def test_frames_without_rows_are_left_to_the_next_step(calls):
    q.DataFrame({"a": np.array([], dtype="float64"), "d": np.array([], dtype="datetime64[ns]")}).mean()
    assert calls == []


def per_column(f, method, **kwargs):
    return [getattr(q.Series(f[c].to_numpy() if f[c].dtype != object else f[c]), method)(**kwargs) for c in f.columns]


@pytest.mark.parametrize(
    "columns, method, dtype",
    [
        ({"a": NAN3, "b": [1.0, 2.0, 4.0]}, "std", "float64"),
        ({"i": [1, 2, 3], "a": NAN3}, "sum", "float64"),
        ({"i": [1, 2, 3], "a": NAN3}, "min", "float64"),
        ({"b": [True, False, True], "a": NAN3}, "max", "object"),
        ({"b": [True, False, True], "t": np.array([1, 2, 3], dtype="timedelta64[s]").astype("timedelta64[ns]")}, "sum", "object"),
        ({"d": DAYS, "f": [1.0, 2.0, 4.0]}, "std", "object"),
        ({"d": DAYS, "e": DAYS}, "min", "datetime64[ns]"),
        ({"x": np.array([1.5, 2.5, 4.0], dtype=np.float32)}, "mean", "float32"),
        ({"x": np.array([1.5, 2.5, 4.0], dtype=np.float32), "y": [1.0, 2.0, 3.0]}, "mean", "float64"),
    ],
)
def test_result_kinds(columns, method, dtype):
    f = q.DataFrame(columns)
    out = getattr(f, method)()
    assert str(out.dtype) == dtype
    assert out.name is None and list(out.index) == list(columns)
    got = list(out.to_numpy() if dtype != "datetime64[ns]" else out.astype(object).to_numpy())
    want = [getattr(f[c], method)() for c in columns]
    assert all(same_value(g, w) for g, w in zip(got, want)), (got, want)


def test_bool_and_timedelta_sum_keeps_each_value():
    f = q.DataFrame({"b": [True, False, True], "t": np.array([1, 2, 3], dtype="timedelta64[s]").astype("timedelta64[ns]")})
    got = f.sum().to_numpy()
    assert type(got[0]) is int and got[0] == 2
    assert str(f.sum()).splitlines()[:2] == ["b                  2", "t    0 days 00:00:06"]


def test_zoned_datetime_mean_keeps_the_zone():
    utc = datetime.timezone.utc
    f = q.DataFrame({"d": [datetime.datetime(2020, 1, 1, tzinfo=utc), datetime.datetime(2020, 1, 3, tzinfo=utc)]})
    out = f.mean()
    assert str(out).splitlines()[-1] == "dtype: datetime64[ns, UTC]"
    assert str(out).splitlines()[0] == "d   2020-01-02 00:00:00+00:00"


def test_numeric_only_skips_columns_and_names_the_index():
    f = q.DataFrame({"d": DAYS, "a": NAN3, "t": ["x", "y", "z"], "f": [1.0, 2.0, 4.0]})
    f.columns.name = "cols"
    out = f.mean(numeric_only=True)
    assert list(out.index) == ["a", "f"] and out.index.name == "cols"
    assert np.isnan(out.to_numpy()[0]) and out.to_numpy()[1] == pytest.approx(7 / 3)


def test_integer_column_labels_stay_integers():
    f = q.DataFrame({1: NAN3, 2: [1.0, 2.0, 4.0], "t": ["x", "y", "z"]})
    out = f.std(numeric_only=True)
    assert list(out.index) == [1, 2]


def test_a_raising_series_method_ends_the_reduction(monkeypatch):
    def boom(self, **kwargs):
        raise ZeroDivisionError("from the column " + str(self.name))

    monkeypatch.setattr(q.Series, "std", boom)
    with pytest.raises(ZeroDivisionError, match="from the column a"):
        q.DataFrame({"a": NAN3, "b": [1.0, 2.0, 4.0]}).std()


def test_an_unconvertible_answer_is_refused(monkeypatch):
    monkeypatch.setattr(q.Series, "std", lambda self, **kwargs: object())
    with pytest.raises(TypeError):
        q.DataFrame({"a": NAN3, "b": [1.0, 2.0, 4.0]}).std()


def test_row_multiindex_is_left_to_the_next_step(calls):
    f = q.DataFrame({"k": ["a", "a", "b"], "j": [1, 2, 1], "a": NAN3, "b": [1.0, 2.0, 4.0]}).set_index(["k", "j"])
    out = f.std()
    assert calls == []
    assert np.isnan(out.to_numpy()[0]) and out.to_numpy()[1] == pytest.approx(np.std([1, 2, 4], ddof=1))


def test_an_answer_outside_the_common_kind_is_a_value_error(monkeypatch):
    monkeypatch.setattr(q.Series, "sum", lambda self, **kwargs: "x")
    with pytest.raises(ValueError, match="cannot cast scalar of dtype Utf8 to Float64"):
        q.DataFrame({"i": [1, 2, 3], "a": NAN3}).sum()
