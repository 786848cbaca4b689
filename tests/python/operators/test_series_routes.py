"""Series operators with operands that need their own rules: durations, Python objects,
boolean modulo and integer powers."""
import math

import numpy as np
import pytest

import quorvin as qv


def td_series():
    return qv.Series(np.array([1, 2, 3], dtype="timedelta64[ns]"))


def values(s):
    return [None if v is None else ("nan" if isinstance(v, float) and math.isnan(v) else v) for v in s.tolist()]


INTS_MSG = (
    "Addition/subtraction of integers and integer-arrays with TimedeltaArray is no longer supported.  "
    "Instead of adding/subtracting `n`, use `n * obj.freq`"
)


@pytest.mark.parametrize(
    "op, exc, msg",
    [
        (lambda s: s + None, TypeError, "unsupported operand type(s) for +: 'TimedeltaArray' and 'NoneType'"),
        (lambda s: None + s, TypeError, "unsupported operand type(s) for +: 'NoneType' and 'TimedeltaArray'"),
        (lambda s: s - None, TypeError, "unsupported operand type(s) for -: 'TimedeltaArray' and 'NoneType'"),
        (lambda s: None - s, TypeError, "unsupported operand type(s) for +: 'TimedeltaArray' and 'NoneType'"),
        (lambda s: s * None, TypeError,
         "ufunc 'multiply' cannot use operands with types dtype('<m8[ns]') and dtype('O')"),
        (lambda s: s / None, TypeError, "ufunc 'divide' cannot use operands with types dtype('<m8[ns]') and dtype('O')"),
        (lambda s: s // None, TypeError,
         "ufunc 'floor_divide' cannot use operands with types dtype('<m8[ns]') and dtype('O')"),
        (lambda s: None / s, TypeError, "Cannot divide NoneType by TimedeltaArray"),
        (lambda s: s + True, TypeError, "unsupported operand type(s) for +: 'TimedeltaArray' and 'bool'"),
        (lambda s: True + s, TypeError, INTS_MSG),
        (lambda s: s + 1, TypeError, INTS_MSG),
        (lambda s: s - 1.5, TypeError, "unsupported operand type(s) for -: 'TimedeltaArray' and 'float'"),
        (lambda s: s + [1, 2, 3], TypeError, "unsupported operand type(s) for +: 'TimedeltaArray' and 'list'"),
        (lambda s: [1, 2] + s, ValueError, "cannot add indices of unequal length"),
        (lambda s: s * [1, 2], ValueError, "Cannot multiply with unequal lengths"),
        (lambda s: s + np.array([1.0, 2.0, 3.0]), TypeError,
         "ufunc 'add' cannot use operands with types dtype('<m8[ns]') and dtype('float64')"),
    ],
)
def test_timedelta_operands_refused(op, exc, msg):
    with pytest.raises(exc) as info:
        op(td_series())
    assert str(info.value) == msg


@pytest.mark.parametrize(
    "op, expected",
    [
        (lambda s: s + 1, [2, "nan"]),
        (lambda s: 10 - s, [9, "nan"]),
        (lambda s: s * [3, 4], [3, "nan"]),
        (lambda s: s ** 2, [1, "nan"]),
        (lambda s: 2 ** s, [2, "nan"]),
        # 1 ** x is 1 also for a missing x.
        (lambda s: 1 ** s, [1, 1]),
    ],
)
def test_object_series_skips_missing_rows(op, expected):
    s = qv.Series([1, None], dtype=object, name="o")
    r = op(s)
    assert str(r.dtype) == "object"
    assert values(r) == expected
    assert r.name == "o"


def test_object_series_with_python_objects():
    from decimal import Decimal

    s = qv.Series([Decimal("1.5"), Decimal("2")], dtype=object)
    assert (s * 2).tolist() == [Decimal("3.0"), Decimal("4")]
    assert (1 - s).tolist() == [Decimal("-0.5"), Decimal("-1")]


@pytest.mark.parametrize(
    "op, exc, msg",
    [
        (lambda s: s + (1, 2), TypeError, "Cannot broadcast np.ndarray with operand of type <class 'tuple'>"),
        (lambda s: s + [1, 2, 3], ValueError, "Lengths must match"),
        (lambda s: s / 0, ZeroDivisionError, "division by zero"),
    ],
)
def test_object_series_errors(op, exc, msg):
    with pytest.raises(exc) as info:
        op(qv.Series([1, 2], dtype=object))
    assert str(info.value) == msg


def test_object_texts_plus_number_raises_pythons_error():
    with pytest.raises(TypeError, match="can only concatenate str"):
        qv.Series(["a", "b"], dtype=object) + 1


def test_object_series_operands_align_by_label():
    a = qv.Series([1, 2], dtype=object, name="x")
    b = qv.Series([10, 20], index=[1, 2], dtype=object, name="x")
    r = a + b
    assert list(r.index) == [0, 1, 2]
    assert values(r) == ["nan", 12, "nan"]
    assert r.name == "x"
    assert (a + qv.Series([1, 1], dtype=object, name="y")).name is None


@pytest.mark.parametrize(
    "op, dtype, expected",
    [
        (lambda b: b ** 2, "int8", [1, 0, 1]),
        (lambda b: b ** 3, "int64", [1, 0, 1]),
        (lambda b: b ** 0, "int64", [1, 1, 1]),
        (lambda b: b ** np.int8(2), "int8", [1, 0, 1]),
        (lambda b: 2 ** b, "int64", [2, 1, 2]),
        (lambda b: b % True, "int8", [0, 0, 0]),
        (lambda b: b % np.bool_(True), "int8", [0, 0, 0]),
        (lambda b: b % qv.Series([True, True, True]), "int8", [0, 0, 0]),
        (lambda b: b ** qv.Series([True, False, True]), "int8", [1, 1, 1]),
    ],
)
def test_boolean_modulo_and_powers(op, dtype, expected):
    r = op(qv.Series([True, False, True]))
    assert str(r.dtype) == dtype
    assert r.tolist() == expected


def test_boolean_negative_power_refused():
    with pytest.raises(ValueError) as info:
        qv.Series([True, False]) ** -1
    assert str(info.value) == "Integers to negative integer powers are not allowed."
