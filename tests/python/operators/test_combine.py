"""combine and combine_first of Series and DataFrame."""
import math

import numpy as np
import pytest

import quorvin as qv

NAN = float("nan")


def vals(obj):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in obj.tolist()]


def cells(frame):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in frame.to_numpy().tolist()]


# ---- Series.combine ----

def test_series_combine_aligns_on_the_union_and_fills_the_missing_side():
    s = qv.Series([1, 2], index=["a", "b"], name="x")
    t = qv.Series([10, 20], index=["b", "c"], name="x")
    seen = []

    def f(a, b):
        seen.append((a, b))
        return 0 if (isinstance(a, float) and math.isnan(a)) or (isinstance(b, float) and math.isnan(b)) else a + b

    out = s.combine(t, f)
    assert list(out.index) == ["a", "b", "c"] and out.name == "x"
    assert out.tolist() == [0, 12, 0]
    assert math.isnan(seen[0][1]) and math.isnan(seen[2][0])
    filled = s.combine(t, lambda a, b: a + b, fill_value=100)
    assert filled.tolist() == [101, 12, 120]
    # Names that differ give no name.
    assert s.combine(qv.Series([10, 20], index=["b", "c"], name="y"), max, fill_value=0).name is None


def test_series_combine_with_a_scalar_keeps_the_name():
    s = qv.Series([1, 5, 3], name="n")
    calls = []
    out = s.combine(4, lambda a, b: calls.append(b) or max(a, b))
    assert out.tolist() == [4, 5, 4] and out.name == "n" and str(out.dtype) == "int64"
    assert calls == [4, 4, 4]
    empty = qv.Series([], dtype="float64").combine(1, lambda a, b: pytest.fail("called"))
    assert len(empty) == 0


@pytest.mark.parametrize("values, answers, dtype", [
    ([1, 2], [1.0, 2.0], "int64"),
    ([1, 2], [1.5, 2.0], "float64"),
    ([1, 2], [2.999999999, 1.0], "float64"),
    ([1, 2], [3.000000001, 1.0], "int64"),
    ([True, False], [1, 0], "bool"),
    ([True, False], [1, NAN], "float64"),
    ([1.5, 2.5], [1, 2], "float64"),
])
def test_series_combine_brings_the_answers_back_to_the_left_dtype(values, answers, dtype):
    s = qv.Series(values)
    it = iter(answers)
    out = s.combine(0, lambda a, b: next(it))
    assert str(out.dtype) == dtype


def test_series_combine_with_repeated_labels_passes_sub_series():
    s = qv.Series([1, 2, 3], index=["a", "a", "b"])
    t = qv.Series([10, 20, 30], index=["a", "a", "b"])
    kinds = []

    def f(a, b):
        kinds.append((type(a).__name__, type(b).__name__))
        return sum(a.tolist()) + sum(b.tolist()) if isinstance(a, qv.Series) else a + b

    out = s.combine(t, f)
    assert kinds == [("Series", "Series"), ("Series", "Series"), ("int", "int")]
    assert out.tolist() == [33, 33, 33]


def test_series_combine_errors_pass_through():
    s = qv.Series([1, 2])
    with pytest.raises(ZeroDivisionError):
        s.combine(0, lambda a, b: a / b)
    with pytest.raises(TypeError):
        s.combine(qv.Series([1, 2]), lambda a, b: a + b, fill_value=object())


# ---- Series.combine_first ----

def test_series_combine_first_over_the_union_of_labels():
    s = qv.Series([1.0, NAN], index=["a", "b"], name="s")
    t = qv.Series([10.0, 20.0, 30.0], index=["b", "c", "d"])
    out = s.combine_first(t)
    assert list(out.index) == ["a", "b", "c", "d"] and out.name == "s"
    assert out.tolist() == [1.0, 10.0, 20.0, 30.0]


@pytest.mark.parametrize("left, right, expected, dtype", [
    ([1, 2], [5, 6], [1, 2], "int64"),
    ([1.0, NAN], [5.0, 6.0], [1.0, 6.0], "float64"),
    ([1.0, None], [5, 6], [1.0, 6.0], "float64"),
    (["x", None], ["y", "z"], ["x", "z"], "object"),
])
def test_series_combine_first_on_equal_labels(left, right, expected, dtype):
    out = qv.Series(left).combine_first(qv.Series(right))
    assert vals(out) == expected and str(out.dtype) == dtype


def test_series_combine_first_with_repeated_labels_and_wrong_operand():
    s = qv.Series([NAN, 2.0], index=[0, 0])
    out = s.combine_first(qv.Series([7.0, 8.0], index=[0, 0]))
    assert out.tolist() == [7.0, 2.0]
    with pytest.raises(TypeError, match="other"):
        s.combine_first([1.0, 2.0])


# ---- DataFrame.combine ----

def test_frame_combine_same_columns_keep_their_order():
    a = qv.DataFrame({"b": [1, 2], "a": [3, 4]})
    b = qv.DataFrame({"b": [10, 20], "a": [30, 40]})
    out = a.combine(b, lambda x, y: x + y)
    assert list(out.columns) == ["b", "a"]
    assert cells(out) == [[11, 33], [22, 44]]


def test_frame_combine_other_columns_and_rows_give_sorted_unions():
    a = qv.DataFrame({"b": [1.0, 2.0], "a": [3.0, 4.0]}, index=[0, 1])
    b = qv.DataFrame({"a": [30.0, 40.0], "b": [10.0, 20.0]}, index=[1, 2])
    out = a.combine(b, lambda x, y: x.combine_first(y))
    assert list(out.columns) == ["a", "b"]
    assert list(out.index) == [0, 1, 2]
    assert cells(out) == [[3.0, 1.0], [4.0, 2.0], [40.0, 20.0]]
    filled = a.combine(b, lambda x, y: x + y, fill_value=0)
    assert cells(filled) == [[3.0, 1.0], [34.0, 12.0], [40.0, 20.0]]


def test_frame_combine_overwrite_false_keeps_self_where_other_is_all_missing():
    a = qv.DataFrame({"a": [1.0, 2.0], "b": [5.0, 6.0]})
    b = qv.DataFrame({"a": [NAN, NAN], "b": [1.0, 1.0]})
    called = []

    def f(x, y):
        called.append(x.name)
        return x * 0

    out = a.combine(b, f, overwrite=False)
    assert called == ["b"]
    assert cells(out) == [[1.0, 0.0], [2.0, 0.0]]


@pytest.mark.parametrize("answer, expected", [
    (lambda x, y: 7, [[7, 7], [7, 7]]),
    (lambda x, y: "t", [["t", "t"], ["t", "t"]]),
    (lambda x, y: [1, 2], [[1, 1], [2, 2]]),
    (lambda x, y: np.array([1.5, 2.5]), [[1.5, 1.5], [2.5, 2.5]]),
    # Same length: taken by position whatever its labels.
    (lambda x, y: qv.Series([8, 9], index=["p", "q"]), [[8, 8], [9, 9]]),
    # Another length: aligned by label, missing where it lacks one.
    (lambda x, y: qv.Series([5.0], index=[1]), [[None, None], [5.0, 5.0]]),
])
def test_frame_combine_answer_kinds(answer, expected):
    a = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert cells(a.combine(a.copy(), answer)) == expected


def test_frame_combine_refusals():
    a = qv.DataFrame({"a": [1, 2]})
    with pytest.raises(TypeError, match="Unsupported return type from combine func for column 'a'"):
        a.combine(a.copy(), lambda x, y: {"k": 1})
    with pytest.raises(ValueError):
        a.combine(a.copy(), lambda x, y: [1, 2, 3])
    with pytest.raises(TypeError, match="other"):
        a.combine(qv.Series([1, 2]), max)
    with pytest.raises(TypeError, match="overwrite"):
        a.combine(a.copy(), max, overwrite="no")
    with pytest.raises(KeyError):
        a.combine(a.copy(), lambda x, y: {}["missing"])


def test_frame_combine_on_an_empty_self_returns_other():
    other = qv.DataFrame({"a": [1, 2]})
    out = qv.DataFrame({"a": []}).combine(other, lambda x, y: pytest.fail("called"))
    assert cells(out) == [[1], [2]]


# ---- DataFrame.combine_first column hierarchy ----

def test_frame_combine_first_keeps_an_identical_column_hierarchy():
    a = qv.DataFrame({("x", "a"): [1.0, NAN], ("x", "b"): [NAN, 2.0]})
    b = qv.DataFrame({("x", "a"): [5.0, 6.0], ("x", "b"): [7.0, 8.0]})
    out = a.combine_first(b)
    assert list(out.columns) == [("x", "a"), ("x", "b")]
    assert cells(out) == [[1.0, 7.0], [6.0, 2.0]]


def test_frame_combine_first_unites_different_hierarchies_sorted_by_tuple():
    a = qv.DataFrame({("y", 1): [1.0], ("x", 2): [NAN]})
    b = qv.DataFrame({("x", 2): [5.0], ("x", 1): [6.0]})
    out = a.combine_first(b)
    assert list(out.columns) == [("x", 1), ("x", 2), ("y", 1)]
    assert cells(out) == [[6.0, 5.0, 1.0]]


def test_series_combine_integers_with_missing_answers_become_floats():
    # An int64 dtype cannot hold the missing answer: the column is float64 throughout.
    it = iter([1, None])
    out = qv.Series([1, 2]).combine(0, lambda a, b: next(it))
    assert str(out.dtype) == "float64" and vals(out) == [1.0, None]


@pytest.mark.parametrize("left_index, right_index", [([3, 1, 2], [2, 5, 1]), ([3, 1, 1], [2, 5, 1])])
def test_series_combine_first_of_floats_on_other_labels(left_index, right_index):
    s = qv.Series([1.0, NAN, NAN], index=left_index)
    t = qv.Series([20.0, 50.0, NAN], index=right_index)
    out = s.combine_first(t)
    got = dict(zip(out.index, vals(out)))
    assert got[3] == 1.0 and got[2] == 20.0 and got[5] == 50.0
    assert all(v is None for k, v in zip(out.index, vals(out)) if k == 1)


def test_func_cannot_change_the_series_it_combines():
    s = qv.Series([1, 2])
    with pytest.raises(RuntimeError, match="Already borrowed"):
        s.combine(0, lambda a, b: s.update(qv.Series([5, 6])))
    assert s.tolist() == [1, 2]
