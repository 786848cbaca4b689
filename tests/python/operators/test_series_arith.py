import operator

import numpy as np
import pytest

import quorvin as q


def values(s):
    return s.to_numpy().tolist()


def narrow(dtype, data=(1, 2, 3)):
    return q.Series(np.array(data, dtype=dtype))


# The result keeps the numpy dtype that numpy's promotion gives the two operands.
@pytest.mark.parametrize(
    "left, op, right, expected",
    [
        ("int8", operator.add, 1, "int8"),
        ("int8", operator.add, True, "int8"),
        ("uint8", operator.mul, 2, "uint8"),
        ("int8", operator.truediv, 2, "float64"),
        ("float32", operator.truediv, 2, "float32"),
        ("float32", operator.add, 1.5, "float32"),
        ("int16", operator.add, 1.5, "float64"),
        ("int8", operator.add, np.array([1, 2, 3], dtype="uint8"), "int16"),
        ("uint64", operator.add, np.array([1, 2, 3], dtype="int64"), "float64"),
        ("int8", operator.add, np.array([1, 2, 3], dtype="float32"), "float32"),
        ("int32", operator.add, np.array([1, 2, 3], dtype="float32"), "float64"),
        ("float32", operator.truediv, np.array([1, 2, 3], dtype="int8"), "float32"),
        ("int8", operator.truediv, np.array([1, 2, 3], dtype="int8"), "float64"),
        ("uint8", operator.add, ("Series", "int8"), "int16"),
        ("int16", operator.sub, ("Series", "int32"), "int32"),
        ("int8", operator.floordiv, np.int8(2), "int8"),
        ("int8", operator.mod, 2, "int8"),
        ("int64", operator.add, 1, "int64"),
        ("float64", operator.add, np.float32(1.5), "float64"),
    ],
)
def test_result_widths(left, op, right, expected):
    s = narrow(left)
    if isinstance(right, tuple):
        right = narrow(right[1])
    result = op(s, right)
    assert str(result.dtype) == expected
    assert str(s.dtype) == left


def test_widths_in_the_reflected_form_follow_self():
    s = narrow("int8")
    assert str((1 + s).dtype) == "int8"
    assert values(10 - s) == [9, 8, 7]
    assert str((2 / s).dtype) == "float64"
    assert str((np.array([1, 2, 3], dtype="uint8") + s).dtype) == "int16"


@pytest.mark.parametrize(
    "dtype, operand, name",
    [
        ("int8", 300, "int8"),
        ("int8", -129, "int8"),
        ("uint8", -1, "uint8"),
        ("int16", 40000, "int16"),
        ("uint32", 2**32, "uint32"),
        ("uint64", 2**63, "uint64"),
    ],
)
def test_python_int_out_of_bounds_for_a_narrow_dtype(dtype, operand, name):
    s = narrow(dtype)
    for op in (operator.add, operator.mul, operator.floordiv):
        with pytest.raises(OverflowError, match=f"^Python integer {operand} out of bounds for {name}$"):
            op(s, operand)
    with pytest.raises(OverflowError, match=f"^Python integer {operand} out of bounds for {name}$"):
        operand - s
    assert values(s) == [1, 2, 3]


def test_int_bounds_are_inclusive():
    assert values(narrow("int8") + 127) == [-128, -127, -126]  # wraps as numpy does
    assert values(narrow("uint8") * 0) == [0, 0, 0]
    # A float or a wide dtype has no bound for a Python int.
    assert str((narrow("float32") + 2**40).dtype) == "float32"
    assert values(narrow("int64") + 2**40) == [2**40 + 1, 2**40 + 2, 2**40 + 3]


def test_missing_rows_in_plain_integers_are_not_narrowed():
    s = q.Series(np.array([1, 2], dtype="int8"), index=["a", "b"])
    t = q.Series(np.array([1, 2], dtype="int8"), index=["b", "c"])
    r = s + t
    assert str(r.dtype) == "float64"
    assert list(r.index) == ["a", "b", "c"]
    assert np.isnan(values(r)[0]) and values(r)[1] == 3 and np.isnan(values(r)[2])


# Two Series meet on the union of their labels, missing where one side lacks a label.
@pytest.mark.parametrize(
    "op, expected",
    [
        (operator.add, [np.nan, 12.0, np.nan]),
        (operator.sub, [np.nan, -8.0, np.nan]),
        (operator.mul, [np.nan, 20.0, np.nan]),
        (operator.truediv, [np.nan, 0.2, np.nan]),
        (operator.floordiv, [np.nan, 0.0, np.nan]),
        (operator.mod, [np.nan, 2.0, np.nan]),
        (operator.pow, [1.0, 1024.0, np.nan]),  # 1 ** nan is 1, as in numpy
    ],
)
def test_series_operands_align_by_label(op, expected):
    a = q.Series([1.0, 2.0], index=["a", "b"], name="n")
    b = q.Series([10.0, 20.0], index=["b", "c"], name="n")
    r = op(a, b)
    assert list(r.index) == ["a", "b", "c"]
    assert r.name == "n"
    np.testing.assert_allclose(values(r), expected)


@pytest.mark.parametrize(
    "left, right, expected",
    [
        # Same labels in another order: each value meets the one of its own label.
        ((["a", "b", "c"], [7, 8, 9]), (["c", "a", "b"], [4, 2, 5]), [1, 3, 1]),
        ((["a", "b"], [7.0, -7.0]), (["b", "a"], [2.0, 2.0]), [1.0, 1.0]),
        ((["a", "b"], [5, 6]), (["b", "x"], [4, 4]), [np.nan, 2.0, np.nan]),
    ],
)
def test_remainder_of_two_series_pairs_labels(left, right, expected):
    s = q.Series(left[1], index=left[0])
    t = q.Series(right[1], index=right[0])
    r = s % t
    np.testing.assert_allclose(values(r), expected)
    assert list(r.index) == sorted(set(left[0]) | set(right[0])) or list(r.index) == left[0]


def test_remainder_follows_the_divisor_sign():
    s = q.Series([7, -7, 7, -7])
    assert values(s % q.Series([3, 3, -3, -3])) == [1, 2, -2, -1]
    assert values(s % 3) == [1, 2, 1, 2]
    assert values(-7 % q.Series([3, -3])) == [2, -1]


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: q.Series(["a", None], dtype="string") + "x", ["ax", None]),
        (lambda: "x" + q.Series(["a", "b"], dtype="string"), ["xa", "xb"]),
        (lambda: q.Series(["a", "b"], dtype="string") + q.Series(["c", "d"], dtype="string"), ["ac", "bd"]),
    ],
)
def test_string_dtype_is_kept(make, expected):
    r = make()
    assert isinstance(r.dtype, q.StringDtype)
    got = [v if isinstance(v, str) else None for v in values(r)]
    assert got == expected


def test_object_texts_stay_object():
    r = q.Series(["a", "b"], dtype=object) + "x"
    assert not isinstance(r.dtype, q.StringDtype) and str(r.dtype) == "object"
    assert values(r) == ["ax", "bx"]


@pytest.mark.parametrize(
    "operand",
    [2.0, np.float64(2.0), 2, np.int64(2), np.int8(2), np.array(2.0), [2.0, 2.0, 2.0], np.array([2.0, 2.0, 2.0])],
)
def test_operand_forms_agree(operand):
    s = q.Series([1.0, 2.0, 4.0], index=["x", "y", "z"], name="s")
    for op in (operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv, operator.mod, operator.pow):
        r = op(s, operand)
        np.testing.assert_allclose(values(r), op(np.array([1.0, 2.0, 4.0]), 2.0))
        assert list(r.index) == ["x", "y", "z"]
        assert r.name == "s"
        rr = op(operand, s)
        np.testing.assert_allclose(values(rr), op(2.0, np.array([1.0, 2.0, 4.0])))


def test_numpy_bool_scalar_is_not_a_number_operand():
    s = narrow("int8")
    r = s + np.bool_(True)
    assert values(r) == [2, 3, 4]
    assert str(r.dtype) == "int8"


@pytest.mark.parametrize(
    "make, exc, message",
    [
        (lambda s: s + [1, 2], ValueError, r"^operands could not be broadcast together with shapes \(3,\) \(2,\) $"),
        (lambda s: [1, 2] - s, ValueError, r"^operands could not be broadcast together with shapes \(3,\) \(2,\) $"),
        (lambda s: s / np.array([1.0, 2.0]), ValueError, r"shapes \(3,\) \(2,\) $"),
        (lambda s: s ** -1, ValueError, "Integers to negative integer powers are not allowed."),
    ],
)
def test_operand_errors(make, exc, message):
    s = q.Series([1, 2, 3])
    with pytest.raises(exc, match=message):
        make(s)
    assert values(s) == [1, 2, 3]


def test_one_value_list_is_repeated():
    s = q.Series([1, 2, 3])
    assert values(s + [10]) == [11, 12, 13]
    quotient, remainder = divmod(s, [2])
    assert (values(quotient), values(remainder)) == ([0, 1, 1], [1, 0, 1])


def test_integer_division_by_zero_as_numpy_floats():
    s = q.Series([1, 0, -1])
    r = values(s / 0)
    assert r[0] == np.inf and np.isnan(r[1]) and r[2] == -np.inf


def test_inputs_are_not_changed():
    s = narrow("int8")
    t = narrow("int16", (4, 5, 6))
    for op in (operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv, operator.mod):
        op(s, t)
        op(t, s)
    assert values(s) == [1, 2, 3] and str(s.dtype) == "int8"
    assert values(t) == [4, 5, 6] and str(t.dtype) == "int16"


@pytest.mark.parametrize("x", [1.5, -0.0, 0.0, 1e308, np.inf, -np.inf, np.nan, 3])
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul, operator.truediv])
def test_float_values_with_a_number_match_numpy(op, x):
    data = np.array([1.0, np.nan, -3.0, 0.0, 1e308, -np.inf])
    s = q.Series(data, index=list("abcdef"))
    with np.errstate(all="ignore"):
        np.testing.assert_array_equal(values(op(s, x)), op(data, x))
        np.testing.assert_array_equal(values(op(x, s)), op(x, data))
    assert list(op(s, x).index) == list("abcdef")
    np.testing.assert_array_equal(values(s), data)


def test_bool_values_keep_the_engine_dtype():
    b = q.Series([True, False, True])
    assert str((b + 1).dtype) == "int64" and values(b + 1) == [2, 1, 2]
    assert str((b + True).dtype) == "bool"
    # A narrow operand gives its own width to a boolean Series.
    assert str((b + narrow("int8")).dtype) == "int8"
    assert str((b * np.array([1.5, 2.5, 3.5], dtype="float32")).dtype) == "float32"
