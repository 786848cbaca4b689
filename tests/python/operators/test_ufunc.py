import math

import numpy as np
import pytest

import quorvin as qv

needs_sum = pytest.mark.skipif(
    not (hasattr(qv.Series, "sum") and hasattr(qv.DataFrame, "sum")),
    reason="ufunc reduce answers through Series.sum and DataFrame.sum",
)


def _runs(call):
    try:
        call()
    except (TypeError, NotImplementedError):
        return False
    return True


# The operator route calls the Series operators by name; these wait for them to exist.
needs_unary = pytest.mark.skipif(not _runs(lambda: -qv.Series([1.0])), reason="Series unary operators")
needs_compare = pytest.mark.skipif(not _runs(lambda: qv.Series([1.0]) < 2), reason="Series comparison operators")
needs_align = pytest.mark.skipif(not hasattr(qv.Series, "align"), reason="labelled inputs are aligned with align")


def cells(frame):
    return frame.to_numpy().tolist()


def dtype_of(obj):
    d = obj.dtype
    return str(d) if isinstance(d, np.dtype) else type(d).__name__


def missing(series):
    return [v is qv.NA or (isinstance(v, float) and math.isnan(v)) for v in series.tolist()]


def same_series(a, b):
    assert isinstance(a, qv.Series) and isinstance(b, qv.Series)
    assert list(a.index) == list(b.index) and a.name == b.name and dtype_of(a) == dtype_of(b)
    left, right = a.tolist(), b.tolist()
    assert len(left) == len(right)
    for x, y in zip(left, right):
        assert x == y or (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y))


@pytest.fixture
def s():
    return qv.Series([1.0, 4.0, 9.0], index=["a", "b", "c"], name="x")


@pytest.mark.parametrize(
    "ufunc_call, operator_call",
    [
        (lambda s: np.add(s, 1), lambda s: s + 1),
        (lambda s: np.add(1, s), lambda s: 1 + s),
        (lambda s: np.subtract(10, s), lambda s: 10 - s),
        (lambda s: np.multiply(s, 2), lambda s: s * 2),
        (lambda s: np.true_divide(s, 4), lambda s: s / 4),
        (lambda s: np.floor_divide(s, 2), lambda s: s // 2),
        (lambda s: np.remainder(s, 2), lambda s: s % 2),
        (lambda s: np.power(s, 2), lambda s: s**2),
    ],
)
def test_operator_ufuncs_answer_like_the_operators(s, ufunc_call, operator_call):
    same_series(ufunc_call(s), operator_call(s))


@pytest.mark.parametrize(
    "ufunc_call, operator_call",
    [
        (lambda s: np.negative(s), lambda s: -s),
        (lambda s: np.positive(s), lambda s: +s),
        (lambda s: np.absolute(s - 5), lambda s: abs(s - 5)),
    ],
)
@needs_unary
def test_unary_ufuncs_answer_like_the_operators(s, ufunc_call, operator_call):
    same_series(ufunc_call(s), operator_call(s))


def test_int8_values_keep_the_operator_width():
    s = qv.Series([1, 2], dtype="int8")
    assert str(np.add(s, 1).dtype) == str((s + 1).dtype)


@needs_compare
def test_comparison_ufuncs_take_the_reflected_operator(s):
    assert np.greater(2, s).tolist() == (s < 2).tolist() == [True, False, False]
    assert np.less_equal(s, 4).tolist() == [True, True, False]


def test_keywords_skip_the_operator_route(s):
    # With where= numpy computes on the array, and the untouched slot keeps out's value.
    out = np.full(3, -1.0)
    r = np.add(s, 1, out=out, where=np.array([True, False, True]))
    same_series(r, qv.Series([2.0, -1.0, 10.0], index=["a", "b", "c"], name="x"))
    assert out.tolist() == [2.0, -1.0, 10.0]


def test_sqrt_by_dtype():
    same_series(np.sqrt(qv.Series([4, 9], name="n")), qv.Series([2.0, 3.0], name="n"))
    same_series(np.sqrt(qv.Series([4.0, float("nan")])), qv.Series([2.0, float("nan")]))
    nullable = np.sqrt(qv.Series([4, None], dtype="Int64"))
    assert dtype_of(nullable) == "Float64Dtype" and nullable.tolist()[0] == 2.0 and missing(nullable) == [False, True]
    with pytest.raises(TypeError, match="^Object with dtype category cannot perform the numpy op sqrt$"):
        np.sqrt(qv.Series(["a", "b"], dtype="category"))


def test_nullable_missing_rows_stay_missing():
    r = np.log(qv.Series([1, None, 100], dtype="Int64", name="v"))
    assert dtype_of(r) == "Float64Dtype" and r.name == "v"
    assert missing(r) == [False, True, False]
    assert r.tolist()[0] == 0.0 and r.tolist()[2] == pytest.approx(math.log(100))
    b = np.logical_not(qv.Series([True, None], dtype="boolean"))
    assert dtype_of(b) == "BooleanDtype" and missing(b) == [False, True] and b.tolist()[0] is False
    f = np.negative(qv.Series([1.5, None], dtype="Float64"), dtype="float64")
    assert dtype_of(f) == "Float64Dtype" and f.tolist()[0] == -1.5 and missing(f) == [False, True]


def test_float_unary_ufuncs_give_new_series(s):
    before = s.tolist()
    r = np.exp(s)
    assert r.tolist() == [math.exp(v) for v in before] and list(r.index) == ["a", "b", "c"] and r.name == "x"
    assert s.tolist() == before
    ints = np.exp(qv.Series([0, 1]))
    assert str(ints.dtype) == "float64" and ints.tolist() == [1.0, math.e]


def test_two_outputs_give_two_series(s):
    frac, whole = np.modf(s / 2)
    same_series(frac, qv.Series([0.5, 0.0, 0.5], index=["a", "b", "c"], name="x"))
    same_series(whole, qv.Series([0.0, 2.0, 4.0], index=["a", "b", "c"], name="x"))


def test_result_name_of_several_series(s):
    other = qv.Series([2.0, 2.0, 2.0], index=["a", "b", "c"], name="x")
    assert np.maximum(s, other).name == "x"
    renamed = qv.Series([2.0, 2.0, 2.0], index=["a", "b", "c"], name="y")
    r = np.maximum(s, renamed)
    assert r.name is None and r.tolist() == [2.0, 4.0, 9.0]


@needs_align
def test_series_of_other_labels_are_aligned_first():
    left = qv.Series([1.0, 5.0], index=["a", "b"], name="n")
    right = qv.Series([3.0, 3.0], index=["b", "c"], name="n")
    r = np.maximum(left, right)
    assert list(r.index) == ["a", "b", "c"] and r.name == "n"
    assert r.isna().tolist() == [True, False, True] and r.tolist()[1] == 5.0


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda s: np.multiply.outer(s, s), NotImplementedError, "^$"),
        (lambda s: np.maximum(s, qv.DataFrame({"a": [1, 2, 3]})), NotImplementedError,
         r"^Cannot apply ufunc <ufunc 'maximum'> to mixed DataFrame and Series inputs.$"),
        (lambda s: np.divmod(s, 2, out=(np.zeros(3), np.zeros(3))), NotImplementedError,
         "^out= with several arrays$"),
        (lambda s: s.__array_ufunc__(np.add), TypeError, "method"),
    ],
)
def test_series_ufunc_refusals(s, call, error, message):
    with pytest.raises(error, match=message):
        call(s)


def test_out_array_comes_back_labelled(s):
    out = np.zeros(3)
    r = np.multiply(s, 2, out=out)
    same_series(r, qv.Series([2.0, 8.0, 18.0], index=["a", "b", "c"], name="x"))
    assert out.tolist() == [2.0, 8.0, 18.0]
    single = np.zeros(3)
    r = np.multiply(s, 3, out=(single,))
    assert r.tolist() == [3.0, 12.0, 27.0] and single.tolist() == [3.0, 12.0, 27.0]


def test_inputs_are_not_modified(s):
    nullable = qv.Series([1, None], dtype="Int64")
    np.log(nullable)
    np.exp(s)
    assert s.tolist() == [1.0, 4.0, 9.0] and missing(nullable) == [False, True]


def test_frame_unary_ufuncs_work_column_by_column():
    df = qv.DataFrame({"a": qv.Series([4, None], dtype="Int64"), "b": [1.0, 9.0]})
    r = np.sqrt(df)
    assert isinstance(r, qv.DataFrame) and list(r.columns) == ["a", "b"]
    assert [dtype_of(r["a"]), dtype_of(r["b"])] == ["Float64Dtype", "float64"]
    assert missing(r["a"]) == [False, True] and r["b"].tolist() == [1.0, 3.0]


def test_frame_keywords_go_through_numpy_and_keep_the_labels():
    df = qv.DataFrame({"a": [1, 2], "b": [3, 4]}, index=["x", "y"])
    r = np.add(df, 1, where=np.array([[True, False], [True, True]]), out=np.full((2, 2), -1.0))
    assert isinstance(r, qv.DataFrame) and list(r.index) == ["x", "y"] and list(r.columns) == ["a", "b"]
    assert cells(r) == [[2.0, -1.0], [3.0, 5.0]]
    assert isinstance(np.add(df, 1, dtype="float64"), qv.DataFrame)


def test_frame_of_other_shape_is_left_as_array():
    df = qv.DataFrame({"a": [1.0, 2.0]})
    r = np.multiply.outer(df, [1.0, 2.0])
    assert isinstance(r, np.ndarray) and r.shape == (2, 1, 2)


@needs_sum
def test_reduce_answers_through_the_reduction_methods():
    assert np.add.reduce(qv.Series([1, 2])) == 3
    assert np.maximum.reduce(qv.Series([1, 5, 2])) == 5
    assert math.isnan(np.add.reduce(qv.Series([1.0, float("nan")])))
    df = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert np.add.reduce(df).tolist() == [3, 7]
    assert np.add.reduce(df, axis=1).tolist() == [4, 6]


def test_frames_of_the_same_labels_combine_through_numpy():
    left = qv.DataFrame({"a": [1.0, 5.0], "b": [2.0, 2.0]}, index=["x", "y"])
    right = qv.DataFrame({"a": [3.0, 3.0], "b": [1.0, 4.0]}, index=["x", "y"])
    r = np.maximum(left, right)
    assert isinstance(r, qv.DataFrame) and list(r.index) == ["x", "y"] and list(r.columns) == ["a", "b"]
    assert cells(r) == [[3.0, 2.0], [5.0, 4.0]]
    assert cells(left) == [[1.0, 2.0], [5.0, 2.0]]


@needs_align
def test_frames_of_other_labels_are_aligned_first():
    left = qv.DataFrame({"a": [1.0, 5.0]}, index=["x", "y"])
    right = qv.DataFrame({"a": [3.0, 3.0]}, index=["y", "z"])
    r = np.maximum(left, right)
    assert list(r.index) == ["x", "y", "z"] and r["a"].tolist()[1] == 5.0


class StashingExp:
    """A ufunc-like object that keeps what it was given."""

    __name__ = "exp"
    nin = 1
    nout = 1

    def __init__(self):
        self.seen = []

    def __call__(self, *args, **kwargs):
        self.seen.append((args, kwargs))
        return np.exp(*args, **kwargs)


def test_arrays_handed_to_a_ufunc_cannot_change_the_series(s):
    fake = StashingExp()
    r = s.__array_ufunc__(fake, "__call__", s)
    assert r.tolist() == [math.exp(v) for v in [1.0, 4.0, 9.0]] and r.name == "x"
    (given,), _ = fake.seen[0]
    with pytest.raises(ValueError):
        given[0] = 100.0
    assert s.tolist() == [1.0, 4.0, 9.0]
    before = r.tolist()
    for args, kwargs in fake.seen:
        for array in list(args) + list(kwargs.values()):
            if isinstance(array, np.ndarray) and array.flags.writeable:
                array[:] = -1.0
    assert r.tolist() == before and s.tolist() == [1.0, 4.0, 9.0]
