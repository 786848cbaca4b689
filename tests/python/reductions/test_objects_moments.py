import math
import warnings

import numpy as np
import pytest

import quorvin as q


def _empty_frame_step_ready():
    try:
        q.DataFrame({"a": [1.0, 2.0]}).std()
    except NotImplementedError:
        return False
    return True


pytestmark = pytest.mark.skipif(not _empty_frame_step_ready(), reason="empty-frame reductions not built yet")

needs_series_moments = pytest.mark.skipif(
    not all(hasattr(q.Series, m) for m in ("std", "skew", "kurt")), reason="Series moment methods not built yet"
)

A = [1.0, np.nan, 3.0, 5.0, 11.0]
B = [1.0, 2.0, 3.0, 7.0, 4.0]


def floats():
    return q.DataFrame({"a": A, "b": B})


def skew_of(x):
    x = np.asarray([v for v in x if not np.isnan(v)])
    n = len(x)
    m = x - x.mean()
    m2, m3 = (m**2).mean(), (m**3).mean()
    return math.sqrt(n * (n - 1)) / (n - 2) * m3 / m2**1.5


def kurt_of(x):
    x = np.asarray([v for v in x if not np.isnan(v)])
    n = len(x)
    m = x - x.mean()
    m2, m4 = (m**2).sum(), (m**4).sum()
    return (n + 1) * n * (n - 1) * m4 / ((n - 2) * (n - 3) * m2**2) - 3 * (n - 1) ** 2 / ((n - 2) * (n - 3))


def expected(op, x, ddof=1):
    x = np.asarray([v for v in x if not np.isnan(v)])
    if op == "std":
        return x.std(ddof=ddof)
    if op == "var":
        return x.var(ddof=ddof)
    if op == "sem":
        return x.std(ddof=ddof) / math.sqrt(len(x))
    return skew_of(x) if op == "skew" else kurt_of(x)


@pytest.mark.parametrize("method", ["std", "var", "sem", "skew", "kurt", "kurtosis"])
def test_columns_match_the_formulas(method):
    op = "kurt" if method == "kurtosis" else method
    out = getattr(floats(), method)()
    assert isinstance(out, q.Series) and out.dtype == np.float64
    assert list(out.index) == ["a", "b"]
    np.testing.assert_allclose(out.to_numpy(), [expected(op, A), expected(op, B)], rtol=1e-12)


@pytest.mark.parametrize("method", ["std", "var", "sem"])
@pytest.mark.parametrize("ddof", [0, 2])
def test_ddof_reaches_the_engine(method, ddof):
    out = getattr(floats(), method)(ddof=ddof)
    np.testing.assert_allclose(out.to_numpy(), [expected(method, A, ddof), expected(method, B, ddof)], rtol=1e-12)


@pytest.mark.parametrize("method", ["std", "var", "sem"])
def test_ddof_none_is_the_default(method):
    f = floats()
    assert list(getattr(f, method)(ddof=None)) == list(getattr(f, method)())


@pytest.mark.parametrize("method", ["std", "var", "sem", "skew", "kurt"])
def test_rows(method):
    rows = np.array([[1.0, 2.0, 4.0, 8.0], [3.0, 1.0, 0.0, 9.0]])
    f = q.DataFrame({c: rows[:, i] for i, c in enumerate("wxyz")})
    out = getattr(f, method)(axis=1)
    np.testing.assert_allclose(out.to_numpy(), [expected(method, r) for r in rows], rtol=1e-12)
    assert list(getattr(f, method)(axis="columns")) == list(out)


@pytest.mark.parametrize("axis", [0, "index", "rows"])
def test_axis_zero_spellings(axis):
    f = floats()
    assert list(f.var(axis=axis)) == list(f.var())


@pytest.mark.parametrize("method", ["skew", "kurt"])
def test_skipna_false_gives_nan_for_columns_with_a_missing_value(method):
    out = getattr(floats(), method)(skipna=False).to_numpy()
    assert np.isnan(out[0]) and not np.isnan(out[1])


def test_std_skipna_false():
    out = floats().std(skipna=False).to_numpy()
    assert np.isnan(out[0]) and out[1] == pytest.approx(expected("std", B))


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda f: f.std(axis=2), ValueError, "No axis named 2 for object type DataFrame"),
        (lambda f: f.skew(axis="both"), ValueError, "No axis named both for object type DataFrame"),
        (lambda f: f.std(foo=1), TypeError, "std() got an unexpected keyword argument 'foo'"),
        (lambda f: f.var(foo=1), TypeError, "var() got an unexpected keyword argument 'foo'"),
        (lambda f: f.sem(out=None), TypeError, "sem() got an unexpected keyword argument 'out'"),
        (lambda f: f.kurtosis(foo=1), TypeError, "kurt() got an unexpected keyword argument 'foo'"),
        (lambda f: f.std(out=np.zeros(2)), ValueError, "'out'"),
        (lambda f: f.std(ddof=-1), OverflowError, "ddof"),
        (lambda f: f.sem(ddof="1"), TypeError, "ddof"),
        (lambda f: f.std(skipna=1), TypeError, "skipna"),
        (lambda f: f.kurt(numeric_only=None), TypeError, "numeric_only"),
        (lambda f: f.skew(0, True, False, 1), TypeError, "positional"),
    ],
)
def test_argument_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call(floats())
    assert text in str(info.value)


def test_numpy_keywords_accepted_when_none():
    f = floats()
    assert list(f.std(out=None, dtype=None, keepdims=False)) == list(f.std())


def test_numpy_bool_arguments():
    f = floats()
    assert list(f.std(skipna=np.bool_(True))) == list(f.std())


@pytest.mark.parametrize("method", ["std", "var", "sem"])
def test_axis_none_warns_then_reduces_columns(method):
    f = floats()
    with pytest.warns(FutureWarning) as record:
        out = getattr(f, method)(axis=None)
    assert len(record) == 1
    assert str(record[0].message).startswith(f"The behavior of DataFrame.{method} with axis=None is deprecated")
    assert list(out) == list(getattr(f, method)())


def test_axis_none_warning_filtered_into_an_error():
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning):
            floats().std(axis=None)


@needs_series_moments
@pytest.mark.parametrize("method, op", [("skew", "skew"), ("kurt", "kurt"), ("kurtosis", "kurt")])
def test_axis_none_reduces_every_cell(method, op):
    out = getattr(floats(), method)(axis=None)
    assert not isinstance(out, q.Series)
    assert out == pytest.approx(expected(op, A + B))


def dated():
    days = np.array(["2020-01-01", "2020-01-02", "2020-01-04"], dtype="datetime64[ns]")
    return q.DataFrame({"d": days, "f": [1.0, 2.0, 4.0]})


@pytest.mark.parametrize("method, op", [("var", "var"), ("sem", "sem"), ("skew", "skew"), ("kurtosis", "kurt")])
def test_datetime_columns_refused(method, op):
    with pytest.raises(TypeError, match=f"'DatetimeArray' with dtype datetime64\\[ns\\] does not support reduction '{op}'"):
        getattr(dated(), method)()
    out = getattr(dated(), method)(numeric_only=True)
    assert list(out.index) == ["f"]


def test_rows_refuse_datetime_without_numeric_only():
    with pytest.raises(TypeError, match="kurt cannot reduce non-numeric columns across axis=1 without numeric_only=True"):
        dated().kurtosis(axis=1)
    out = dated().kurtosis(axis=1, numeric_only=True)
    assert len(out) == 3 and np.isnan(out.to_numpy()).all()


def object_column(values):
    return q.Series(values, dtype=object)


@pytest.mark.parametrize("method", ["std", "var", "sem", "skew", "kurt"])
@pytest.mark.parametrize("axis", [0, 1])
def test_text_cells_cannot_become_floats(method, axis):
    f = q.DataFrame({"f": [1.0, 2.0, 4.0], "t": ["a", "b", "c"]})
    with pytest.raises(TypeError, match="could not convert string to float: 'a'"):
        getattr(f, method)(axis=axis)
    if axis == 0:
        assert list(getattr(f, method)(numeric_only=True).index) == ["f"]


@pytest.mark.parametrize("method", ["std", "var", "sem"])
@pytest.mark.parametrize("axis", [0, 1])
def test_none_cell_strict_without_skipna(method, axis):
    f = q.DataFrame({"a": object_column([1.0, None, 3.0]), "b": [1.0, 2.0, 3.0]})
    with pytest.raises(TypeError, match="float\\(\\) argument must be a string or a real number, not 'NoneType'"):
        getattr(f, method)(axis=axis, skipna=False)
    # With skipna the None cell is missing.
    out = getattr(f, method)(axis=axis).to_numpy()
    assert out.dtype == object
    if axis == 1:
        assert out[0] == 0.0 and math.isnan(out[1]) and out[2] == 0.0


def test_object_rows_reduce_as_floats():
    f = q.DataFrame({"a": object_column([1, True, 2.5]), "b": [3.0, 0.0, 0.5], "c": [2, 2, 2]})
    out = f.var(axis=1).to_numpy()
    assert out.dtype == object
    np.testing.assert_allclose(out.astype(float), [np.var(r, ddof=1) for r in ([1, 3, 2], [1, 0, 2], [2.5, 0.5, 2])])


def test_object_column_beside_typed_columns():
    f = q.DataFrame({"o": object_column([1, 2.5, 4]), "i": [1, 2, 4], "b": [True, False, True]})
    out = f.std()
    assert out.dtype == object and list(out.index) == ["o", "i", "b"]
    np.testing.assert_allclose(out.to_numpy().astype(float), [1.5, np.std([1, 2, 4], ddof=1), np.std([1, 0, 1], ddof=1)])
    assert f.skew().to_numpy()[0] == pytest.approx(0.0, abs=1e-12)


def test_object_column_of_none_under_skipna():
    f = q.DataFrame({"o": object_column([None, None, None]), "f": [1.0, 2.0, 3.0]})
    out = f.std().to_numpy()
    assert math.isnan(out[0]) and out[1] == 1.0


def test_self_unchanged():
    f = q.DataFrame({"o": object_column([1, 2.5, None]), "f": [1.0, 2.0, 3.0]})
    before = f.to_numpy().tolist()
    for method in ("std", "var", "sem", "skew", "kurt"):
        getattr(f, method)()
        getattr(f, method)(axis=1)
    after = f.to_numpy().tolist()
    assert str(before) == str(after)


@pytest.mark.parametrize("op", ["std", "var", "sem"])
def test_too_few_values_for_ddof_keep_a_float_result(op):
    # ddof at or past the count leaves nothing to divide by: NaN, still a float column.
    frame = q.DataFrame({"a": [1.0, 2.0, 4.0], "b": [1, 2, 3]})
    out = getattr(frame, op)(ddof=5)
    assert str(out.dtype) == "float64"
    assert all(math.isnan(v) for v in out)
