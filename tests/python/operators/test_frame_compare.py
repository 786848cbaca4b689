import operator

import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 2, 3], "b": [3.0, 2.0, 1.0]})


T, F = True, False


@pytest.mark.parametrize(
    "method, op, expected",
    [
        ("eq", operator.eq, [[F, F], [T, T], [F, F]]),
        ("ne", operator.ne, [[T, T], [F, F], [T, T]]),
        ("lt", operator.lt, [[T, F], [F, F], [F, T]]),
        ("le", operator.le, [[T, F], [T, T], [F, T]]),
        ("gt", operator.gt, [[F, T], [F, F], [T, F]]),
        ("ge", operator.ge, [[F, T], [T, T], [T, F]]),
    ],
)
def test_methods_and_operators_against_a_scalar(df, method, op, expected):
    for got in (getattr(df, method)(2), op(df, 2), getattr(df, method)(np.array(2)), op(df, np.int64(2))):
        assert cells(got) == expected
        assert list(got.columns) == ["a", "b"] and list(got.index) == [0, 1, 2]
        assert [str(d) for d in got.dtypes.to_numpy()] == ["bool", "bool"]


def test_missing_values_compare_false_except_under_ne():
    f = qv.DataFrame({"a": [1.0, float("nan")]})
    assert cells(f == f) == [[True], [False]]
    assert cells(f != f) == [[False], [True]]
    assert cells(f == None) == [[False], [False]]  # noqa: E711


@pytest.mark.parametrize(
    "other",
    [[1, 2.0], (1, 2.0), np.array([1, 2.0]), qv.Series([1, 2.0], index=["a", "b"])],
)
def test_one_value_per_column(df, other):
    expected = [[T, F], [F, T], [F, F]]
    assert cells(df == other) == expected
    assert cells(df.eq(other)) == expected
    assert cells(df.eq(other, axis="columns")) == expected


def test_list_like_is_matched_against_the_columns_whatever_the_axis(df):
    assert cells(df.eq([1, 2.0], axis=0)) == [[T, F], [F, T], [F, F]]


@pytest.mark.parametrize("other, given", [([1, 2, 3], 3), (np.array([1]), 1), ((), 0)])
def test_list_like_of_another_length_is_refused(df, other, given):
    for call in (lambda: df == other, lambda: df.lt(other)):
        with pytest.raises(ValueError, match=f"^Unable to coerce to Series, length must be 2: given {given}$"):
            call()


@pytest.mark.parametrize("axis", [0, "index", "rows"])
def test_series_along_the_rows(df, axis):
    s = qv.Series([1, 0, 1])
    assert cells(df.gt(s, axis=axis)) == [[F, T], [T, T], [T, F]]


def test_series_with_other_column_labels_is_aligned(df):
    got = df.eq(qv.Series([1, 5], index=["a", "c"]))
    assert list(got.columns) == ["a", "b", "c"]
    assert cells(got) == [[T, F, F], [F, F, F], [F, F, F]]


def test_two_dimensional_array(df):
    other = np.array([[1, 0], [0, 2], [3, 0]])
    assert cells(df == other) == [[T, F], [F, T], [T, F]]
    with pytest.raises(ValueError, match=r"^Unable to coerce to DataFrame, shape must be \(3, 2\): given \(2, 2\)$"):
        df < np.ones((2, 2))


def test_frames_with_identical_labels(df):
    other = qv.DataFrame({"a": [1, 0, 3], "b": [0.0, 2.0, 5.0]})
    assert cells(df == other) == [[T, F], [F, T], [T, F]]
    assert cells(df.ge(other)) == [[T, T], [T, T], [T, F]]


def test_frames_with_other_labels_align_on_both_axes(df):
    other = qv.DataFrame({"b": [3.0, 9.0], "c": [1, 1]}, index=[0, 5])
    got = df == other
    assert list(got.columns) == ["a", "b", "c"]
    assert list(got.index) == [0, 1, 2, 5]
    assert cells(got) == [[F, T, F], [F, F, F], [F, F, F], [F, F, F]]


def test_repeated_column_labels_pair_by_position():
    left = qv.DataFrame([[1, 2]], columns=["x", "x"])
    right = qv.DataFrame([[1, 3]], columns=["x", "x"])
    assert cells(left == right) == [[True, False]]


def test_unordered_categorical_column_refuses_ordering():
    f = qv.DataFrame({"c": qv.Series(["a", "b"], dtype="category")})
    assert cells(f == "a") == [[True], [False]]
    with pytest.raises(TypeError, match="^Unordered Categoricals can only compare equality or not$"):
        f < "b"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"axis": 2}, ValueError, "No axis named 2 for object type DataFrame"),
        ({"axis": "both"}, ValueError, "No axis named both for object type DataFrame"),
        ({"fill_value": 0}, TypeError, "eq() got an unexpected keyword argument 'fill_value'"),
        ({"level": 1, "other": qv.Series([1, 2, 3])}, IndexError, "Too many levels: Index has only 1 level, not 2"),
    ],
)
def test_argument_errors(df, kwargs, exc, message):
    kwargs = dict(kwargs)
    other = kwargs.pop("other", 1)
    with pytest.raises(exc) as err:
        df.eq(other, **kwargs)
    assert err.value.args[0] == message


def test_level_of_a_flat_axis_is_the_axis_itself(df):
    s = qv.Series([1, 2.0], index=["a", "b"])
    assert cells(df.eq(s, level=0)) == cells(df.eq(s))


@pytest.fixture
def hierarchical():
    return qv.DataFrame({"k": ["x", "x", "y"], "j": [1, 2, 1], "v": [1, 2, 3], "w": [4, 5, 6]}).set_index(["k", "j"])


@pytest.mark.parametrize("level", ["k", 0])
def test_series_spread_over_a_row_level(hierarchical, level):
    got = hierarchical.eq(qv.Series([1, 6], index=["x", "y"]), axis=0, level=level)
    assert cells(got) == [[T, F], [F, F], [F, T]]
    # The result keeps the hierarchical rows.
    assert type(got.index).__name__ == "MultiIndex"


def test_frame_spread_over_a_row_level(hierarchical):
    other = qv.DataFrame({"v": [1, 3], "w": [4, 6]}, index=["x", "y"])
    got = hierarchical.eq(other, level="k")
    assert cells(got) == [[T, T], [F, F], [T, T]]


def test_unknown_level_name(hierarchical):
    with pytest.raises(KeyError, match="Level zz not found"):
        hierarchical.eq(qv.Series([1], index=["x"]), axis=0, level="zz")


def test_operators_never_defer_to_the_other_operand(df):
    class Other:
        def __eq__(self, other):
            return "deferred"

        __hash__ = object.__hash__

    # No fallback to Other.__eq__: the frame refuses what it cannot convert, the Series
    # answers that nothing is equal.
    with pytest.raises(TypeError):
        df == Other()
    assert qv.Series([1, 2]).__eq__(Other()).tolist() == [False, False]
    assert (qv.Series([1, 2]) == Other()).tolist() == [False, False]


def test_operands_are_left_unchanged(df):
    other = qv.DataFrame({"a": [1, 0, 3], "b": [0.0, 2.0, 5.0]})
    _ = df < other
    assert cells(df) == [[1, 3.0], [2, 2.0], [3, 1.0]]
    assert cells(other) == [[1, 0.0], [0, 2.0], [3, 5.0]]
