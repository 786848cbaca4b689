import datetime as dt
import operator

import numpy as np
import pytest

import quorvin as qv


def vals(s):
    return [None if v is None or v != v else v for v in s.to_numpy(dtype=object).tolist()]


def naive_dates():
    return qv.Series(np.array(["2024-01-01", "2024-01-02"], dtype="datetime64[ns]"))


def zoned_dates():
    return qv.Series([dt.datetime(2024, 1, 1, tzinfo=dt.timezone.utc)])


NUMPY_ABS_DATETIME = "ufunc 'absolute' did not contain a loop with signature matching types"


@pytest.mark.parametrize(
    "make, call, message",
    [
        (naive_dates, operator.neg, "bad operand type for unary -: 'DatetimeArray'"),
        (naive_dates, operator.pos, "bad operand type for unary +: 'DatetimeArray'"),
        (naive_dates, abs, NUMPY_ABS_DATETIME),
        (naive_dates, lambda s: s.abs(), NUMPY_ABS_DATETIME),
        (zoned_dates, operator.neg, "bad operand type for unary -: 'DatetimeArray'"),
        (zoned_dates, operator.pos, "bad operand type for unary +: 'DatetimeArray'"),
        (zoned_dates, abs, "bad operand type for abs(): 'Timestamp'"),
        (zoned_dates, lambda s: s.abs(), "bad operand type for abs(): 'Timestamp'"),
    ],
)
def test_datetime_values_refuse_sign_and_absolute_value(make, call, message):
    with pytest.raises(TypeError) as info:
        call(make())
    assert str(info.value).startswith(message)


def test_durations_are_not_refused():
    s = qv.Series(np.array([1, -2], dtype="timedelta64[ns]"))
    assert (-s).to_numpy().astype("int64").tolist() == [-1, 2]
    assert abs(s).to_numpy().astype("int64").tolist() == [1, 2]


@pytest.mark.parametrize(
    "call, expected",
    [
        (operator.neg, [-1, 2]),
        (operator.pos, [1, -2]),
        (abs, [1, 2]),
        (operator.invert, [-2, 1]),
        (lambda s: s.abs(), [1, 2]),
    ],
)
def test_object_values_go_through_python_operators(call, expected):
    s = qv.Series([1, -2], dtype=object, name="o")
    got = call(s)
    assert str(got.dtype) == "object"
    assert vals(got) == expected
    assert got.name == "o"


def test_object_cell_refused_by_the_operator_raises_its_error():
    with pytest.raises(TypeError, match="bad operand type for unary -: 'NoneType'"):
        -qv.Series([1, None], dtype=object)


def test_string_dtype_is_not_taken_by_the_object_route():
    s = qv.Series(["a", "b"], dtype="string")
    with pytest.raises(TypeError) as info:
        -s
    assert "bad operand type for unary -: 'str'" not in str(info.value)


def test_abs_method_refuses_string_dtype_texts_unless_empty():
    with pytest.raises(TypeError, match=r"^bad operand type for abs\(\): 'str'$"):
        qv.Series(["a", "b"], dtype="string").abs()
    assert len(qv.Series([], dtype="string").abs()) == 0


@pytest.mark.parametrize(
    "array, call, dtype, expected",
    [
        (np.array([1, -2], dtype=np.int8), operator.neg, "int8", [-1, 2]),
        (np.array([1, -2], dtype=np.int16), abs, "int16", [1, 2]),
        (np.array([1.5, -2.5], dtype=np.float32), operator.neg, "float32", [-1.5, 2.5]),
        (np.array([1.5, -2.5], dtype=np.float32), operator.pos, "float32", [1.5, -2.5]),
        (np.array([1, 2], dtype=np.uint8), operator.invert, "uint8", [254, 253]),
        # the method gives the engine's width back as it is
        (np.array([1, -2], dtype=np.int8), lambda s: s.abs(), "int64", [1, 2]),
    ],
)
def test_slots_keep_the_narrow_width(array, call, dtype, expected):
    got = call(qv.Series(array))
    assert str(got.dtype) == dtype
    assert vals(got) == expected


def test_negation_of_booleans_is_their_inversion():
    s = qv.Series([True, False, True])
    assert vals(-s) == [False, True, False]
    assert vals(~s) == [False, True, False]


def test_operands_are_left_unchanged():
    s = qv.Series([1, -2], name="s")
    -s
    abs(s)
    s.abs()
    assert vals(s) == [1, -2]
