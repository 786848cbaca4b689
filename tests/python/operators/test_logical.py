import operator
import warnings

import numpy as np
import pytest

import quorvin as qv

AND, OR, XOR = operator.and_, operator.or_, operator.xor


def vals(series):
    return [None if v is qv.NA or (isinstance(v, float) and v != v) else v for v in series.tolist()]


def dtype_name(series):
    extension = {"BooleanDtype": "boolean", "Int64Dtype": "Int64"}
    return extension.get(type(series.dtype).__name__, str(series.dtype))


def cells(frame):
    return frame.to_numpy().tolist()


def nullable_bools():
    return qv.Series([True, None, False], dtype="boolean")


# ---- Series with one scalar ----


@pytest.mark.parametrize(
    "make, op, other, expected, dtype",
    [
        # three-valued logic of nullable booleans
        (nullable_bools, AND, False, [False, False, False], "boolean"),
        (nullable_bools, OR, True, [True, True, True], "boolean"),
        (nullable_bools, XOR, True, [False, None, True], "boolean"),
        (nullable_bools, AND, True, [True, None, False], "boolean"),
        (nullable_bools, OR, qv.NA, [True, None, None], "boolean"),
        # bools with bools, ints bitwise; integer mode only for an int column with an int
        (lambda: qv.Series([True, False, True]), AND, True, [True, False, True], "bool"),
        (lambda: qv.Series([True, False, True]), XOR, np.True_, [False, True, False], "bool"),
        (lambda: qv.Series([1, 2, 3]), AND, 1, [1, 0, 1], "int64"),
        (lambda: qv.Series([1, 2, 3]), XOR, np.int64(1), [0, 3, 2], "int64"),
        (lambda: qv.Series([1, 2, 3]), AND, True, [True, False, True], "bool"),
        (lambda: qv.Series([True, False]), OR, 2, [True, True], "bool"),
        # missing operands meet every row as missing: the result is false
        (lambda: qv.Series([True, False]), OR, None, [False, False], "bool"),
        (lambda: qv.Series([True, False]), OR, qv.NA, [False, False], "bool"),
        (lambda: qv.Series([True, False]), AND, float("nan"), [False, False], "bool"),
        # object values row by row; a missing value gives false
        (lambda: qv.Series([True, 3, None], dtype=object), AND, 1, [True, True, False], "bool"),
        # a 0-dimensional array is its scalar
        (lambda: qv.Series([True, False]), AND, np.array(True), [True, False], "bool"),
        # nullable integers keep missing rows
        (lambda: qv.Series([1, None, 3], dtype="Int64"), AND, 1, [1, None, 1], "Int64"),
        (lambda: qv.Series([1, None, 0], dtype="Int64"), OR, False, [True, None, False], "boolean"),
    ],
)
def test_series_with_a_scalar(make, op, other, expected, dtype):
    series = make()
    result = op(series, other)
    assert vals(result) == expected
    assert dtype_name(result) == dtype
    # self is never changed
    assert vals(series) == vals(make())


def test_reflected_scalar_gives_the_same_result():
    s = qv.Series([True, False, True], name="x")
    for op in (AND, OR, XOR):
        assert vals(op(True, s)) == vals(op(s, True))
        assert op(True, s).name == "x"


@pytest.mark.parametrize(
    "make, op, other, error, message",
    [
        (nullable_bools, AND, 1, TypeError, r"^'other' should be dizuro.NA or a bool. Got int instead.$"),
        (nullable_bools, AND, None, TypeError, "Got NoneType instead"),
        (
            lambda: qv.Series([1.0, 2.0], dtype="Float64"),
            AND,
            True,
            TypeError,
            r"^Cannot perform 'and_' with a dtyped \[float64\] array and scalar of type \[bool\]$",
        ),
        (
            lambda: qv.Series([1.0, 2.0]),
            OR,
            True,
            TypeError,
            r"^Cannot perform 'or_' with a dtyped \[float64\] array and scalar of type \[bool\]$",
        ),
        (
            lambda: qv.Series(["a", "b"], dtype="category"),
            OR,
            True,
            TypeError,
            r"^unsupported operand type\(s\) for \|: 'Categorical' and 'bool'$",
        ),
        (
            lambda: qv.Series(np.array([1, 2], dtype="timedelta64[ns]")),
            AND,
            None,
            TypeError,
            r"^unsupported operand type\(s\) for &: 'TimedeltaArray' and 'NoneType'$",
        ),
        (
            lambda: qv.Series(np.array(["2020-01-01"], dtype="datetime64[ns]")),
            XOR,
            True,
            TypeError,
            r"^unsupported operand type\(s\) for \^: 'DatetimeArray' and 'bool'$",
        ),
        (
            lambda: qv.Series([True, 1.5], dtype=object),
            AND,
            True,
            TypeError,
            r"^unsupported operand type\(s\) for &: 'float' and 'bool'$",
        ),
        (
            lambda: qv.Series(["x"], dtype=object),
            AND,
            1,
            TypeError,
            r"^unsupported operand type\(s\) for &: 'str' and 'int'$",
        ),
    ],
)
def test_series_scalar_refusals(make, op, other, error, message):
    with pytest.raises(error, match=message):
        op(make(), other)


def test_truth_test_errors_of_the_operand_are_raised():
    class Ambiguous:
        def __bool__(self):
            raise ValueError("no truth here")

    with pytest.raises(ValueError, match="no truth here"):
        qv.Series([True]) & Ambiguous()


# ---- Series with per-row values ----


def test_series_with_a_series_of_the_same_labels():
    a = qv.Series([True, False, True, False], name="n")
    b = qv.Series([True, True, False, False], name="n")
    assert vals(a & b) == [True, False, False, False]
    assert vals(a | b) == [True, True, True, False]
    assert vals(a ^ b) == [False, True, True, False]
    assert (a & b).name == "n"
    assert (a & qv.Series([True, True, False, False], name="m")).name is None
    ints = qv.Series([12, 10]) & qv.Series([10, 6])
    assert vals(ints) == [8, 2] and dtype_name(ints) == "int64"


@pytest.mark.parametrize(
    "left, right, op, expected, dtype",
    [
        ([True, None, False], [None, None, True], AND, [None, None, False], "boolean"),
        ([True, None, False], [False, True, True], OR, [True, True, True], "boolean"),
        ([True, None, False], [True, True, True], XOR, [False, None, True], "boolean"),
    ],
)
def test_nullable_booleans_pair_by_kleene_logic(left, right, op, expected, dtype):
    result = op(qv.Series(left, dtype="boolean"), qv.Series(right, dtype="boolean"))
    assert vals(result) == expected and dtype_name(result) == dtype
    # a plain boolean partner reads the same way
    plain = [bool(v) if v is not None else None for v in right]
    if None not in plain:
        assert vals(op(qv.Series(left, dtype="boolean"), qv.Series(plain))) == expected


def test_series_pair_refusals():
    with pytest.raises(TypeError, match="^Object with dtype category cannot perform the numpy op bitwise_or$"):
        qv.Series(["a", "b"], dtype="category") | qv.Series([True, False])
    with pytest.raises(TypeError, match=r"^ufunc 'bitwise_xor' not supported for the input types, .*''safe''$"):
        qv.Series(np.array(["2020-01-01"], dtype="datetime64[ns]")) ^ qv.Series([True])
    with pytest.raises(TypeError, match="^Need to pass bool-like values$"):
        qv.Series([True, None], dtype="boolean") & qv.Series([2, 1])


def test_series_of_other_labels_align_on_the_union():
    a = qv.Series([1, 2, 3], index=["a", "b", "c"])
    b = qv.Series([3, 1], index=["b", "d"])
    with pytest.warns(FutureWarning, match="^Operation between non boolean Series with different indexes"):
        result = a & b
    assert list(result.index) == ["a", "b", "c", "d"]
    assert vals(result) == [None, 2, None, None]

    # Booleans (and text) do not warn; values keep their own kind through the alignment.
    x = qv.Series([True, False], index=["a", "b"])
    y = qv.Series([False, True], index=["b", "a"])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert vals(x | y) == [True, False]
        assert vals(x & qv.Series([True], index=["b"])) == [None, False]


@pytest.mark.parametrize(
    "left, other, expected",
    [
        ([True, False, True], [True, True, False], [True, False, False]),
        ([True, False, True], (False, True, True), [False, False, True]),
        ([True, False, True], [True], [True, False, True]),
        ([6, 5, 4], np.array([3, 3, 3]), [2, 1, 0]),
        ([True, False, True], np.array([False]), [False, False, False]),
    ],
)
def test_sequences(left, other, expected):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = qv.Series(left, name="s") & other
    assert vals(result) == expected and result.name == "s"
    # only dtype-less sequences warn
    sequence_warnings = [w for w in caught if "dtype-less sequences" in str(w.message)]
    assert len(sequence_warnings) == (0 if isinstance(other, np.ndarray) else 1)
    assert all(w.category is FutureWarning for w in sequence_warnings)


def test_sequence_lengths():
    with pytest.raises(ValueError, match=r"^operands could not be broadcast together with shapes \(3,\) \(2,\) $"):
        qv.Series([True, False, True]) & np.array([True, False])
    with pytest.raises(ValueError, match=r"^operands could not be broadcast together with shapes \(2,\) \(3,\) $"):
        with pytest.warns(FutureWarning, match="dtype-less sequences"):
            qv.Series([True, False]) | [True, True, True]
    with pytest.raises(ValueError, match="^Lengths must match$"):
        qv.Series([True, None], dtype="boolean") & np.array([True])


def test_a_dataframe_operand_is_left_to_the_frame():
    s = qv.Series([True, False])
    df = qv.DataFrame({"x": [True, False]})
    assert s.__and__(df) is NotImplemented
    assert s.__rxor__(df) is NotImplemented


# ---- DataFrame ----


def test_frames_with_identical_labels_combine_column_by_column():
    a = qv.DataFrame({"x": [True, True, False], "y": [12, 10, 3]}, index=["r", "s", "t"])
    b = qv.DataFrame({"x": [True, False, False], "y": [10, 6, 1]}, index=["r", "s", "t"])
    result = a & b
    assert list(result.columns) == ["x", "y"] and list(result.index) == ["r", "s", "t"]
    assert cells(result) == [[True, 8], [False, 2], [False, 1]]
    assert cells(a) == [[True, 12], [True, 10], [False, 3]]


def test_frames_with_columns_in_another_order_give_sorted_columns():
    a = qv.DataFrame({"y": [True, False], "x": [1, 2]})
    b = qv.DataFrame({"x": [3, 3], "y": [True, True]})
    for result in (a | b, b | a):
        assert list(result.columns) == ["x", "y"]
        assert cells(result) == [[3, True], [3, True]]


def test_repeated_column_names_pair_by_position():
    a = qv.DataFrame([[True, False]], columns=["p", "p"])
    b = qv.DataFrame([[False, False]], columns=["p", "p"])
    assert cells(a ^ b) == [[True, False]]
    # repeated names in another order cannot be paired
    with pytest.raises(NotImplementedError, match="^DataFrame \\| with other column labels is not supported$"):
        qv.DataFrame([[True, False, True]], columns=["p", "p", "q"]) | qv.DataFrame(
            [[True, False, True]], columns=["q", "p", "p"]
        )


@pytest.mark.parametrize(
    "other, error, message",
    [
        (qv.DataFrame({"x": [True, True], "z": [1, 1]}), NotImplementedError,
         r"^DataFrame & with other column labels is not supported$"),
        (qv.DataFrame({"x": [True, True, True], "y": [1, 1, 1]}), NotImplementedError,
         r"^DataFrame & with a DataFrame with other row labels is not supported$"),
        (qv.DataFrame({"x": [True, True], "y": [1, 1]}, index=[1, 0]), NotImplementedError,
         r"^DataFrame & with a DataFrame with other row labels is not supported$"),
        (qv.Series([True, True]), NotImplementedError, r"^DataFrame & with other column labels is not supported$"),
        (np.ones((3, 2), dtype=bool), ValueError,
         r"^Unable to coerce to DataFrame, shape must be \(2, 2\): given \(3, 2\)$"),
        ([True, False, True], ValueError, r"^Unable to coerce to Series, length must be 2: given 3$"),
        (np.array([1, 2, 3]), ValueError, r"^Unable to coerce to Series, length must be 2: given 3$"),
        ("text", TypeError, r"^Cannot perform 'and_' with a dtyped \[bool\] array and scalar of type \[bool\]$"),
    ],
)
def test_frame_refusals(other, error, message):
    frame = qv.DataFrame({"x": [True, False], "y": [1, 2]})
    with pytest.raises(error, match=message):
        frame & other


def test_frame_with_a_series_over_its_columns():
    frame = qv.DataFrame({"x": [True, False], "y": [3, 6]})
    # object values are no integer kind: the int column gives booleans
    result = frame & qv.Series([True, 2], index=["x", "y"], dtype=object)
    assert cells(result) == [[True, True], [False, True]]
    result = frame & qv.Series([1, 2], index=["x", "y"])
    assert cells(result) == [[True, 2], [False, 2]]
    # labels in another order select the sorted order
    result = qv.DataFrame({"y": [3, 6], "x": [True, False]}) | qv.Series([False, 1], index=["x", "y"], dtype=object)
    assert list(result.columns) == ["x", "y"]
    assert cells(result) == [[True, True], [False, True]]


@pytest.mark.parametrize(
    "other, expected",
    [
        ([True, 1], [[True, True], [False, False]]),
        (np.array([0, 3]), [[False, 1], [False, 2]]),
        (np.array([[True, 1], [True, 3]]), [[True, 1], [False, 2]]),
        (True, [[True, True], [False, False]]),
        (5, [[True, 5], [False, 0]]),
        (None, [[False, False], [False, False]]),
        (qv.NA, [[False, False], [False, False]]),
    ],
)
def test_frame_with_python_operands(other, expected):
    frame = qv.DataFrame({"x": [True, False], "y": [5, 2]})
    assert cells(frame & other) == expected
    if not isinstance(other, np.ndarray):  # arrays on the left are numpy's to dispatch
        # the reflected operator leads with the frame too
        assert cells(other & frame) == expected


def test_frame_reflected_with_a_series_matches_forward():
    frame = qv.DataFrame({"x": [True, False], "y": [True, True]})
    s = qv.Series([False, True], index=["x", "y"])
    assert cells(s ^ frame) == cells(frame ^ s) == [[True, False], [False, False]]
