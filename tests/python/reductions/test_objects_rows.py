import math

import numpy as np
import pytest

import quorvin as q

pytestmark = pytest.mark.skipif(
    not all(hasattr(q.DataFrame, m) for m in ("sum", "prod", "mean", "median", "min", "max")),
    reason="DataFrame reductions not built yet",
)


def O(values):
    return q.Series(values, dtype=object)


def cells(series):
    return [(type(v).__name__, v) for v in series.to_numpy()]


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


# ---- along rows: Python's own operators, cell by cell in column order ----


@pytest.mark.parametrize(
    "columns, method, kwargs, expected",
    [
        ({"a": O(["a"]), "b": O(["b"])}, "sum", {}, ["ab"]),
        ({"a": O([True])}, "sum", {}, [True]),
        ({"a": O([2, None]), "b": O([3, None])}, "sum", {}, [5, 0]),
        ({"a": O([2, None]), "b": O([3, None])}, "sum", {"min_count": 1}, [5, None]),
        ({"a": O([2, None]), "b": O([2.5, 3])}, "sum", {"min_count": 2}, [4.5, None]),
        ({"a": O([2, None]), "b": O([3, 4])}, "prod", {}, [6, 4]),
        # Python's exact total; an object cell holds an int beyond 64 bits as a float.
        ({"a": O([2 ** 62, 1]), "b": O([2 ** 62, 2])}, "sum", {}, [2 ** 63, 3]),
        ({"a": O([2, None]), "b": O([3.0, None])}, "mean", {}, [2.5, math.nan]),
        ({"a": O([True, 2]), "b": O([1.5, 3])}, "mean", {}, [1.25, 2.5]),
        ({"a": O([1, 1.0]), "b": O([1.0, 1])}, "min", {}, [1, 1.0]),
        ({"a": O([1, 3]), "b": O([2, None])}, "max", {}, [2, 3]),
        ({"a": O([None]), "b": O([None])}, "max", {}, [None]),
        ({"a": O(["b"]), "b": O(["a"])}, "min", {}, ["a"]),
    ],
)
def test_row_results(columns, method, kwargs, expected):
    out = getattr(q.DataFrame(columns), method)(axis=1, **kwargs)
    assert out.dtype == object and out.name is None
    got = list(out.to_numpy())
    assert len(got) == len(expected)
    assert all(same(g, e) for g, e in zip(got, expected)), got


@pytest.mark.parametrize("method, op", [("min", "<="), ("max", ">=")])
def test_row_extremes_without_skipna_a_missing_value_makes_the_row_missing(method, op):
    # Comparisons with NaN are all false, so a fold by position would let the later value win.
    f = q.DataFrame({"a": O([1, np.nan, 0.5, 4]), "b": O([np.nan, 1, 2, 3]), "c": O([0.5, 0.5, 1, 2])})
    got = list(getattr(f, method)(axis=1, skipna=False).to_numpy())
    assert [isinstance(v, float) and math.isnan(v) for v in got] == [True, True, False, False]
    assert got[2:] == ([0.5, 2] if method == "min" else [2, 4])
    with_skip = list(getattr(f, method)(axis=1).to_numpy())
    assert with_skip[:2] == ([0.5, 0.5] if method == "min" else [1, 1])


def test_row_extremes_without_skipna_still_compare_the_other_cells():
    f = q.DataFrame({"a": O([np.nan]), "b": O(["x"]), "c": O([1])})
    with pytest.raises(TypeError, match="not supported between instances"):
        f.max(axis=1, skipna=False)


@pytest.mark.parametrize(
    "columns, method, text",
    [
        ({"a": O([1]), "b": O(["b"])}, "sum", "unsupported operand type(s) for +: 'int' and 'str'"),
        ({"a": O(["x"]), "b": O([1])}, "max", "'>=' not supported between instances of 'str' and 'int'"),
        ({"a": O([True, 1.5])}, "mean", "Could not convert the bool and float totals to numeric"),
        ({"a": O(["a"]), "b": O(["b"])}, "mean", "Could not convert 'ab' to numeric"),
        ({"a": O([True, 2.0]), "b": O([1.5, 3.0])}, "median", "Cannot convert the bool and float values to numeric"),
        ({"a": O(["a", 1.0]), "b": O([1.5, 3.0])}, "median", "could not convert string to float: 'a'"),
    ],
)
def test_row_errors(columns, method, text):
    with pytest.raises(TypeError) as info:
        getattr(q.DataFrame(columns), method)(axis=1)
    assert str(info.value) == text


def test_row_mean_bool_and_float_totals_pass_with_an_int_total():
    f = q.DataFrame({"a": O([True, 1.5, 2])})
    assert list(f.mean(axis=1).to_numpy()) == [1.0, 1.5, 2.0]


def test_row_median_coerces_cells():
    f = q.DataFrame({"a": O([True, 2]), "b": O([1.5, 3.0]), "c": [4.0, 8.0]})
    assert list(f.median(axis=1).to_numpy()) == [1.5, 3.0]


def test_row_results_keep_the_row_labels():
    f = q.DataFrame({"a": O([1, 2]), "b": [1.0, 2.0]}, index=["x", "y"])
    assert list(f.sum(axis=1).index) == ["x", "y"]


# ---- along columns: object columns beside typed ones ----


def mixed():
    return q.DataFrame({"i": [1, 2, 4], "o": O([1, 2.5, None]), "b": [True, False, True]})


@pytest.mark.parametrize(
    "method, kwargs, expected",
    [
        ("mean", {}, [7 / 3, 1.75, 2 / 3]),
        ("min", {}, [1, 1, False]),
        ("max", {}, [4, 2.5, True]),
        ("median", {}, [2.0, 1.75, 1.0]),
        ("max", {"skipna": False}, [4, None, True]),
        ("min", {"skipna": False}, [1, None, False]),
    ],
)
def test_object_column_beside_typed_columns(method, kwargs, expected):
    out = getattr(mixed(), method)(**kwargs)
    assert out.dtype == object and list(out.index) == ["i", "o", "b"]
    got = list(out.to_numpy())
    for g, e in zip(got, expected):
        if isinstance(e, float):
            assert g == pytest.approx(e)
        else:
            assert g == e or (g is None and e is None)


@pytest.mark.parametrize(
    "values, method, expected",
    [
        ([3, 3.0, 1.0, 1], "min", 1.0),
        ([1, 3.0, 3, 2], "max", 3.0),
        (["b", "a", "c"], "min", "a"),
        (["b", "a", "c"], "max", "c"),
        ([True, 2, 0.5], "min", 0.5),
        ([None, None, None], "max", None),
        ([2 ** 62, 2 ** 62, 1], "mean", float(2 ** 63 + 1) / 3),
        ([True, True, None], "mean", 1.0),
    ],
)
def test_object_column_alone(values, method, expected):
    out = getattr(q.DataFrame({"i": [0] * len(values), "o": O(values)}), method)().to_numpy()[1]
    assert same(out, expected) or out == expected


@pytest.mark.parametrize("method, expected", [("min", np.nan), ("max", np.nan)])
def test_object_column_extremes_without_skipna(method, expected):
    out = getattr(q.DataFrame({"i": [1, 2, 3], "o": O([1, np.nan, 0.5])}), method)(skipna=False).to_numpy()
    assert math.isnan(out[1])


def test_object_column_mean_of_texts():
    with pytest.raises(TypeError, match="Could not convert 'acb' to numeric"):
        q.DataFrame({"i": [1, 2, 3], "o": O(["a", "c", "b"])}).mean()


def test_object_column_extremes_of_incomparable_cells():
    with pytest.raises(TypeError, match="not supported between instances of"):
        q.DataFrame({"i": [1, 2], "o": O(["a", 1])}).max()


def test_column_labels_keep_their_kind():
    f = q.DataFrame({1: [1, 2], 2: O([1, 3.5])})
    out = f.max()
    assert list(out.index) == [1, 2] and list(out.to_numpy()) == [2, 3.5]
