import math

import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})


@pytest.mark.parametrize(
    "op, expected, kinds",
    [
        (lambda f: f + 1, [[2, 5.0], [3, 6.0], [4, 7.0]], ["int64", "float64"]),
        (lambda f: 1 - f, [[0, -3.0], [-1, -4.0], [-2, -5.0]], ["int64", "float64"]),
        (lambda f: f - 1, [[0, 3.0], [1, 4.0], [2, 5.0]], ["int64", "float64"]),
        (lambda f: f * 2.5, [[2.5, 10.0], [5.0, 12.5], [7.5, 15.0]], ["float64", "float64"]),
        (lambda f: f / 2, [[0.5, 2.0], [1.0, 2.5], [1.5, 3.0]], ["float64", "float64"]),
        (lambda f: 12 / f, [[12.0, 3.0], [6.0, 2.4], [4.0, 2.0]], ["float64", "float64"]),
        (lambda f: f // 2, [[0, 2.0], [1, 2.0], [1, 3.0]], ["int64", "float64"]),
        (lambda f: 7 // f, [[7, 1.0], [3, 1.0], [2, 1.0]], ["int64", "float64"]),
        (lambda f: f % 2, [[1, 0.0], [0, 1.0], [1, 0.0]], ["int64", "float64"]),
        (lambda f: f ** 2, [[1, 16.0], [4, 25.0], [9, 36.0]], ["int64", "float64"]),
        (lambda f: 2 ** f, [[2, 16.0], [4, 32.0], [8, 64.0]], ["int64", "float64"]),
        (lambda f: f + f, [[2, 8.0], [4, 10.0], [6, 12.0]], ["int64", "float64"]),
        (lambda f: f + np.float64(1.5), [[2.5, 5.5], [3.5, 6.5], [4.5, 7.5]], ["float64", "float64"]),
        (lambda f: f + np.array(2), [[3, 6.0], [4, 7.0], [5, 8.0]], ["int64", "float64"]),
        (lambda f: f + [10, 20], [[11, 24.0], [12, 25.0], [13, 26.0]], ["int64", "float64"]),
        (lambda f: f + np.ones((3, 2)), [[2.0, 5.0], [3.0, 6.0], [4.0, 7.0]], ["float64", "float64"]),
        (lambda f: f.rfloordiv(7), [[7, 1.0], [3, 1.0], [2, 1.0]], ["int64", "float64"]),
    ],
)
def test_arithmetic_with_python_operands(df, op, expected, kinds):
    result = op(df)
    assert isinstance(result, qv.DataFrame) and result is not df
    assert cells(result) == expected
    assert dtypes(result) == kinds
    assert list(result.columns) == ["a", "b"] and list(result.index) == [0, 1, 2]
    # The operands are left as they were.
    assert cells(df) == [[1, 4.0], [2, 5.0], [3, 6.0]]


def test_divmod_gives_floor_quotient_and_remainder(df):
    q, r = divmod(df, 3)
    assert isinstance(q, qv.DataFrame) and isinstance(r, qv.DataFrame)
    assert cells(q) == cells(df // 3) and cells(r) == cells(df % 3)
    rq, rr = divmod(7, df)
    assert cells(rq) == cells(7 // df) and cells(rr) == cells(7 % df)


def test_integer_division_edge_values():
    frame = qv.DataFrame({"a": [1, -1, 0]})
    assert cells(frame // 0)[:2] == [[math.inf], [-math.inf]] and math.isnan(cells(frame // 0)[2][0])
    assert all(math.isnan(v[0]) for v in cells(frame % 0))
    assert cells(qv.DataFrame({"a": [-(2**63)]}) // -1) == [[-(2**63)]]
    assert cells(qv.DataFrame({"a": [-7, 7]}) % 3) == [[2], [1]]


@pytest.mark.parametrize(
    "make",
    [
        lambda: qv.DataFrame({"a": [1, 2]}) ** -1,
        lambda: qv.DataFrame({"a": [True, False]}) ** -2,
        lambda: qv.DataFrame({"a": [1, 2]}).__pow__(np.int64(-3)),
    ],
)
def test_integers_to_negative_integer_powers_are_refused(make):
    with pytest.raises(ValueError, match="^Integers to negative integer powers are not allowed.$"):
        make()


def test_negative_power_of_integers_with_missing_values_is_float():
    result = qv.DataFrame({"a": [2, None]}) ** -1
    assert dtypes(result) == ["float64"]
    assert cells(result)[0] == [0.5] and math.isnan(cells(result)[1][0])


def test_bool_columns_under_power_and_modulo():
    flags = qv.DataFrame({"x": [True, False]})
    assert dtypes(flags ** 2) == ["int8"] and cells(flags ** 2) == [[1], [0]]
    assert dtypes(flags ** 3) == ["int64"]
    assert dtypes(2 ** flags) == ["int64"] and cells(2 ** flags) == [[2], [1]]
    assert dtypes(flags % True) == ["int8"]
    with pytest.raises(NotImplementedError, match="operator 'pow' not implemented for bool dtypes"):
        flags ** flags


@pytest.mark.parametrize(
    "make, error, message",
    [
        (lambda f: f + None, TypeError, "Unsupported operand type for +"),
        (lambda f: f * object(), TypeError, r"Unsupported operand type for \*"),
        (lambda f: f + [1, 2, 3], ValueError, r"Unable to coerce to Series, length must be 2: given 3"),
        (lambda f: f + np.ones((2, 3)), ValueError, r"Unable to coerce to DataFrame, shape must be \(3, 2\): given \(2, 3\)"),
        (lambda f: f.rfloordiv(), TypeError, "missing"),
        (lambda f: f.rfloordiv(1, bogus=2), TypeError, "got an unexpected keyword argument"),
    ],
)
def test_operands_that_are_refused(df, make, error, message):
    with pytest.raises(error, match=message):
        make(df)


def test_series_along_the_columns(df):
    result = df + qv.Series([10, 100], index=["a", "b"])
    assert cells(result) == [[11, 104.0], [12, 105.0], [13, 106.0]]
    assert cells(qv.Series([10, 100], index=["a", "b"]) - df) == [[9, 96.0], [8, 95.0], [7, 94.0]]


def test_unknown_operand_types_fall_back_to_python():
    class Other:
        def __radd__(self, other):
            return "other's answer"

    frame = qv.DataFrame({"a": [1]})
    with pytest.raises(TypeError):
        frame + Other()  # the frame's body refuses; Python does not retry after an error
    with pytest.raises(TypeError, match="unsupported operand type"):
        [[1, 2]] @ frame


@pytest.mark.parametrize(
    "left, right, op, expected",
    [
        ({"a": [True, False], "b": [1, 6]}, True, lambda l, r: l & r, [[True, 1], [False, 0]]),
        ({"a": [True, False], "b": [1, 6]}, 3, lambda l, r: l | r, [[True, 3], [True, 7]]),
        ({"a": [True, False]}, True, lambda l, r: r ^ l, [[False], [True]]),
        ({"a": [True, False]}, [True], lambda l, r: l & r, [[True], [False]]),
        ({"a": [True, False]}, None, lambda l, r: l | r, [[False], [False]]),
    ],
)
def test_logical_operators_with_scalars_and_lists(left, right, op, expected):
    result = op(qv.DataFrame(left), right)
    assert [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in cells(result)] == expected


def test_logical_operators_between_frames():
    a = qv.DataFrame({"x": [True, True, False], "y": [1, 2, 3]})
    b = qv.DataFrame({"x": [True, False, False], "y": [3, 3, 3]})
    assert cells(a & b) == [[True, 1], [False, 2], [False, 3]]
    assert cells(a | b) == [[True, 3], [True, 3], [False, 3]]
    assert cells(a ^ b) == [[False, 2], [True, 1], [False, 0]]
    assert dtypes(a ^ b) == ["bool", "int64"]


def test_logical_operators_pair_columns_by_name():
    a = qv.DataFrame({"y": [True, False], "x": [1, 2]})
    b = qv.DataFrame({"x": [3, 3], "y": [True, True]})
    for result in (a & b, b & a):
        assert list(result.columns) == ["x", "y"]
        assert cells(result) == [[1, True], [2, False]]
    repeated = qv.DataFrame([[True, False]], columns=["p", "p"])
    assert cells(repeated | repeated) == [[True, False]]
    with pytest.raises(NotImplementedError, match="other column labels"):
        repeated & qv.DataFrame([[True, False]], columns=["p", "q"])


@pytest.mark.parametrize(
    "other, error, message",
    [
        (qv.DataFrame({"y": [True, False]}), NotImplementedError, r"^DataFrame & with other column labels is not supported$"),
        (qv.DataFrame({"x": [True, False, True]}), NotImplementedError, "^DataFrame & with a DataFrame with other row labels is not supported$"),
        (qv.Series([True], index=["z"]), NotImplementedError, "other column labels"),
        ([True, False], ValueError, "Unable to coerce to Series, length must be 1: given 2"),
        (1.5, TypeError, r"^Cannot perform 'and_' with a dtyped \[bool\] array and scalar of type \[bool\]$"),
        ("s", TypeError, r"^Cannot perform 'and_' with a dtyped \[bool\] array and scalar of type \[bool\]$"),
    ],
)
def test_logical_refusals(other, error, message):
    with pytest.raises(error, match=message):
        qv.DataFrame({"x": [True, False]}) & other


def test_invert():
    result = ~qv.DataFrame({"x": [True, False], "n": [0, 5]})
    assert cells(result) == [[False, -1], [True, -6]]
    assert dtypes(result) == ["bool", "int64"]


def test_matrix_product():
    left = qv.DataFrame({"a": [1, 2], "b": [3, 4]}, index=["r", "s"])
    right = qv.DataFrame({"u": [1, 0], "v": [2, 1]}, index=["a", "b"])
    product = left @ right
    assert cells(product) == [[1, 5], [2, 8]]
    assert dtypes(product) == ["int64", "int64"]
    assert list(product.columns) == ["u", "v"] and list(product.index) == ["r", "s"]
    vector = left @ [1, 1]
    assert isinstance(vector, qv.Series) and vector.to_numpy().tolist() == [4, 6]
    floats = left @ np.array([[0.5], [1.0]])
    assert cells(floats) == [[3.5], [5.0]] and dtypes(floats) == ["float64"]
    with pytest.raises(ValueError, match=r"^Dot product shape mismatch, \(2, 2\) vs \(3,\)$"):
        left @ [1, 2, 3]
    with pytest.raises(TypeError, match="^unsupported type: int$"):
        left @ 5


def test_numpy_ufuncs_keep_the_labels(df):
    root = np.sqrt(df)
    assert isinstance(root, qv.DataFrame)
    assert list(root.columns) == ["a", "b"] and list(root.index) == [0, 1, 2]
    assert cells(root)[1] == [math.sqrt(2), math.sqrt(5)]
    assert cells(np.add(df, 1)) == cells(df + 1)
    assert cells(np.subtract(10, df)) == cells(10 - df)
    frac, whole = np.modf(qv.DataFrame({"a": [1.5, 2.25]}))
    assert cells(frac) == [[0.5], [0.25]] and cells(whole) == [[1.0], [2.0]]
    out = np.zeros((3, 2))
    written = np.multiply(df, 2, out=out)
    assert isinstance(written, qv.DataFrame) and cells(written) == cells(df * 2)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda f: np.maximum(f, qv.Series([1, 2, 3])), NotImplementedError,
         r"^Cannot apply ufunc <ufunc 'maximum'> to mixed DataFrame and Series inputs.$"),
        (lambda f: f.__array_ufunc__(np.multiply, "__call__", f, 2, out=(np.zeros((3, 2)), np.zeros((3, 2)))),
         NotImplementedError, "^out= with several arrays$"),
        (lambda f: f.__array_ufunc__(np.add, 1, f, 1), TypeError, "method"),
    ],
)
def test_ufunc_refusals(df, call, error, message):
    with pytest.raises(error, match=message):
        call(df)


def test_ufunc_of_two_frames_takes_the_operator(df):
    other = qv.DataFrame({"a": [1, 2, 3]})
    got = np.add(df, other)
    assert list(got.columns) == ["a", "b"]
    assert got.equals(df + other)


def test_repeated_column_names_keep_their_own_values():
    d = qv.DataFrame([[1, 2], [3, 4]], columns=["p", "p"])
    assert cells(d + 1) == [[2, 3], [4, 5]]
    assert cells(d + d) == [[2, 4], [6, 8]]
    assert cells(d * [10, 100]) == [[10, 200], [30, 400]]
    assert cells(d @ qv.DataFrame([[1, 2], [3, 4]], index=["p", "p"])) == [[7, 10], [15, 22]]
    assert cells(~d) == [[-2, -3], [-4, -5]]
    assert cells(d.T) == [[1, 3], [2, 4]] and list(d.T.index) == ["p", "p"]
