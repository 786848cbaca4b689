import math

import numpy as np
import pytest

import quorvin as qv

BOOL_MESSAGE = ("numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` "
                "operator, or the logical_xor function instead.")


def dtype_name(s):
    return type(s.dtype).__name__ if not isinstance(s.dtype, np.dtype) else str(s.dtype)


@pytest.mark.parametrize(
    "values, dtype, args, expected, kind",
    [
        ([1, 2, 3, 4], None, (), 2.5, np.float64),
        ([1, 2, 3, 4], None, (1,), 4.0, np.float64),
        ([1, 2, 3, 4], None, (np.float32(0.25),), 1.75, np.float64),
        ([1.0, None, 3.0], None, (), 2.0, np.float64),
        ([1, 2, 3], object, (), 2.0, np.float64),
        # float32 data: the linear and midpoint answers come at full width when nothing is missing.
        (np.array([1, 2, 3, 4], dtype=np.float32), None, (0.3,), 1.9, np.float64),
        (np.array([1, 2, 3, 4], dtype=np.float32), None, (0.3, "midpoint"), 1.5, np.float64),
        (np.array([1, 2, 3, 4], dtype=np.float32), None, (0.3, "lower"), 1.0, np.float32),
        ([1, None, 3], "Int64", (), 2, np.int64),
    ],
)
def test_one_fraction_gives_a_scalar(values, dtype, args, expected, kind):
    got = qv.Series(values, dtype=dtype).quantile(*args)
    assert type(got) is kind
    assert got == expected


def test_missing_result_of_nullable_series_is_na():
    assert qv.Series([None, None], dtype="Int64").quantile() is qv.NA


@pytest.mark.parametrize(
    "values, dtype, q, index, expected, result_dtype",
    [
        ([1.0, 2.0, 3.0, 4.0], None, [0.25, 0.75], [0.25, 0.75], [1.75, 3.25], "float64"),
        ([1.0, 2.0, 3.0, 4.0], None, (0.75, 0.25, 0.75), [0.75, 0.25, 0.75], [3.25, 1.75, 3.25], "float64"),
        ([1.0, 2.0, 3.0, 4.0], None, np.array([0.5]), [0.5], [2.5], "float64"),
        ([1.0, 2.0, 3.0, 4.0], None, iter([0.0, 1.0]), [0.0, 1.0], [1.0, 4.0], "float64"),
        ([1, 2, 3], "Int64", [0.5], [0.5], [2.0], "Float64Dtype"),
        ([1, None, 3], "Int64", [0.0, 0.5, 1.0], [0.0, 0.5, 1.0], [1, 2, 3], "Int64Dtype"),
        ([1, None, 4], "Int64", [0.5], [0.5], [2.5], "Float64Dtype"),
        ([1.5, None], "Float64", [0.5], [0.5], [1.5], "Float64Dtype"),
    ],
)
def test_several_fractions_give_a_series(values, dtype, q, index, expected, result_dtype):
    r = qv.Series(values, dtype=dtype, name="x").quantile(q)
    assert list(r.index) == index
    assert r.to_numpy().tolist() == expected
    assert dtype_name(r) == result_dtype
    assert r.name == "x"


def test_empty_list_gives_an_empty_series():
    r = qv.Series([1.0, 2.0]).quantile([])
    assert len(r) == 0 and list(r.index) == []


def test_many_fractions_agree_with_one_at_a_time():
    values = [7.0, None, 1.5, 3.25, -2.0, 10.0, 4.0, 4.0]
    fractions = [k / 10 for k in range(11)] + [0.007, 0.333]
    for how in ["linear", "lower", "higher", "nearest", "midpoint"]:
        s = qv.Series(values)
        listed = s.quantile(fractions, interpolation=how).to_numpy().tolist()
        assert listed == [s.quantile(q, interpolation=how) for q in fractions], how


@pytest.mark.parametrize(
    "values, q, kwargs, exc, message",
    [
        ([True, False], "bad", {}, TypeError, BOOL_MESSAGE),
        ([None, "a", "b"], 0.5, {}, TypeError, "unsupported operand type(s) for -: 'str' and 'str'"),
        ([1.0], "0.5", {}, TypeError, "must be real number, not str"),
        ([1.0], object(), {}, TypeError, "q must be a float or sequence of floats"),
        ([1.0], [0.5, "x"], {}, TypeError, "must be real number, not str"),
        ([1.0], 1.5, {}, ValueError, "quantile must be between 0 and 1, got 1.5"),
        ([1.0], [0.5, 1.25, -1.5], {}, ValueError, "quantile must be between 0 and 1, got 1.25"),
        ([1.0], 0.5, {"interpolation": "cubic"}, ValueError,
         "quantile: interpolation must be one of 'linear', 'lower', 'higher', 'nearest', 'midpoint', got cubic"),
        ([1.0], 0.5, {"interpolation": 5}, TypeError,
         "argument 'interpolation': 'int' object cannot be converted to 'PyString'"),
        ([1.0], 0.5, {"foo": 1}, TypeError, "Series.quantile() got an unexpected keyword argument 'foo'"),
    ],
)
def test_refusals(values, q, kwargs, exc, message):
    with pytest.raises(exc) as info:
        qv.Series(values).quantile(q, **kwargs)
    assert str(info.value).endswith(message)


def test_nan_fraction_is_refused():
    with pytest.raises(ValueError, match="quantile must be between 0 and 1, got "):
        qv.Series([1.0]).quantile([0.5, float("nan")])


def test_object_series_led_by_a_number_passes_the_operand_check():
    # The first present value decides: a number lets the engine see the rest.
    assert math.isclose(qv.Series([None, 1, 3], dtype=object).quantile(), 2.0)
    with pytest.raises(TypeError) as info:
        qv.Series([1, "a"], dtype=object).quantile()
    assert "unsupported operand" not in str(info.value)
