import operator

import numpy as np
import pytest

import quorvin as q


def values(s):
    return s.to_numpy().tolist()


@pytest.mark.parametrize(
    "op, left, right, expected",
    [
        (operator.add, "s", 1, [2, 3, 4]),
        (operator.add, 1, "s", [2, 3, 4]),
        (operator.sub, 10, "s", [9, 8, 7]),
        (operator.sub, "s", np.int64(1), [0, 1, 2]),
        (operator.mul, [1, 2, 3], "s", [1, 4, 9]),
        (operator.truediv, "s", np.array([2, 2, 2]), [0.5, 1.0, 1.5]),
        (operator.floordiv, 7, "s", [7, 3, 2]),
        (operator.mod, "s", 2, [1, 0, 1]),
        (operator.pow, 2, "s", [2, 4, 8]),
        (operator.pow, "s", (2, 2, 2), [1, 4, 9]),
        (operator.add, "s", "s", [2, 4, 6]),
        (operator.sub, np.float64(0.5), "s", [-0.5, -1.5, -2.5]),
    ],
)
def test_arithmetic_both_directions(op, left, right, expected):
    s = q.Series([1, 2, 3])
    a = s if isinstance(left, str) else left
    b = s if isinstance(right, str) else right
    result = op(a, b)
    assert type(result) is q.Series
    assert result is not s
    assert values(result) == expected
    assert values(s) == [1, 2, 3]


def test_divmod_and_three_argument_pow():
    s = q.Series([1, 2, 3])
    quotient, remainder = divmod(s, 2)
    assert (values(quotient), values(remainder)) == ([0, 1, 1], [1, 0, 1])
    quotient, remainder = divmod(7, s)
    assert (values(quotient), values(remainder)) == ([7, 3, 2], [0, 1, 1])
    assert values(pow(s, 2, 5)) == values(s**2)


def test_division_by_zero_gives_infinities():
    s = q.Series([1.0, -1.0, 0.0])
    r = values(s / 0)
    assert r[0] == np.inf and r[1] == -np.inf and np.isnan(r[2])


@pytest.mark.parametrize(
    "make, exc, message",
    [
        (lambda s: s + [1, 2], ValueError, r"^operands could not be broadcast together with shapes \(3,\) \(2,\) $"),
        (lambda s: s * np.array([1, 2]), ValueError, r"operands could not be broadcast together with shapes \(3,\) \(2,\)"),
        (lambda s: s ** -1, ValueError, "Integers to negative integer powers are not allowed."),
        (lambda s: divmod(s, [1, 2]), ValueError, "operands could not be broadcast together"),
        (lambda s: s @ [1, 2, 3], TypeError, "'list' object is not an instance of 'Series'"),
        (lambda s: [1, 2, 3] @ s, TypeError, "unsupported operand"),
        (lambda s: s @ q.Series([1, 2, 3], index=[1, 2, 3]), ValueError, "matrices are not aligned"),
    ],
)
def test_operator_errors(make, exc, message):
    s = q.Series([1, 2, 3])
    with pytest.raises(exc, match=message):
        make(s)
    assert values(s) == [1, 2, 3]


def test_logical_operators():
    b = q.Series([True, False, True])
    assert values(b & True) == [True, False, True]
    assert values(True | b) == [True, True, True]
    with pytest.warns(FutureWarning, match="dtype-less sequences"):
        assert values(b ^ [True, True, True]) == [False, True, False]
    assert values(b & q.Series([False, False, True])) == [False, False, True]
    with pytest.raises(ValueError, match="operands could not be broadcast"):
        b & np.array([True, False])


def test_logical_operator_with_frame_goes_to_the_frame():
    b = q.Series([True, False])
    df = q.DataFrame({"x": [True, False]})
    # The Series declines on both sides, so the frame's reflected operator decides.
    assert b.__and__(df) is NotImplemented
    assert b.__rand__(df) is NotImplemented
    with pytest.raises(NotImplementedError, match="^DataFrame &"):
        b & df


def test_matrix_products():
    s = q.Series([1, 2, 3])
    dot = s @ s
    assert type(dot) is np.int64 and dot == 14
    f = q.Series([0.5, 1.0, 1.0]) @ s
    assert type(f) is np.float64 and f == 5.5
    df = q.DataFrame({"x": [1, 2, 3], "y": [0.5, 1.0, 1.0]})
    r = s @ df
    assert list(r.index) == ["x", "y"]
    assert values(r) == [14.0, 5.5]


def test_names_follow_equal_operands():
    a = q.Series([1, 2], name="n")
    assert (a + a).name == "n"
    assert (a + q.Series([1, 2], name="m")).name is None
    assert (a + 1).name == "n"


def test_arithmetic_with_frame_is_left_to_the_frame():
    s = q.Series([10, 100], index=["a", "b"])
    df = q.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert s.__sub__(df) is NotImplemented
    result = s - df
    assert type(result) is q.DataFrame
    assert result["a"].to_numpy().tolist() == [9, 8]
