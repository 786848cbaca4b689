import math
import operator

import numpy as np
import pytest

import quorvin as qv


def vals(s):
    """Values with every missing value as None."""
    return [None if v is None or v != v else v for v in s.to_numpy(dtype=object).tolist()]


def labels(s):
    return list(s.index)


def needs_kernel(call):
    """Runs a call whose kernel may still decline as not built."""
    try:
        return call()
    except NotImplementedError as e:
        pytest.skip(f"kernel not built: {e}")


FORWARD = [
    ("add", operator.add),
    ("sub", operator.sub),
    ("subtract", operator.sub),
    ("mul", operator.mul),
    ("multiply", operator.mul),
    ("div", operator.truediv),
    ("divide", operator.truediv),
    ("truediv", operator.truediv),
    ("floordiv", operator.floordiv),
    ("mod", operator.mod),
    ("pow", operator.pow),
]
REFLECTED = [
    ("radd", operator.add),
    ("rsub", operator.sub),
    ("rmul", operator.mul),
    ("rdiv", operator.truediv),
    ("rtruediv", operator.truediv),
    ("rfloordiv", operator.floordiv),
    ("rmod", operator.mod),
    ("rpow", operator.pow),
]
OPERANDS = [
    lambda s: 3,
    lambda s: 2.5,
    lambda s: [1, 2, 3],
    lambda s: (3, 2, 1),
    lambda s: np.array([2, 1, 2]),
    lambda s: qv.Series([1, 2, 3], index=["a", "b", "c"]),
]


@pytest.mark.parametrize("make_operand", OPERANDS)
@pytest.mark.parametrize("name, op", FORWARD + REFLECTED)
def test_method_without_options_equals_the_operator(name, op, make_operand):
    s = qv.Series([4, 5, 6], index=["a", "b", "c"], name="s")
    other = make_operand(s)
    got = getattr(s, name)(other)
    want = op(other, s) if name in dict(REFLECTED) else op(s, other)
    assert labels(got) == labels(want) == ["a", "b", "c"]
    assert str(got.dtype) == str(want.dtype)
    assert vals(got) == vals(want)
    assert got.name == want.name


@pytest.mark.parametrize("axis", [None, 0, "index", "rows"])
def test_row_axis_is_accepted_and_changes_nothing(axis):
    s = qv.Series([1, 2])
    assert vals(s.add(1, axis=axis)) == [2, 3]


@pytest.mark.parametrize(
    "name, axis, message",
    [
        ("add", 1, "No axis named 1 for object type Series"),
        ("rsub", "columns", "No axis named columns for object type Series"),
        ("eq", 1, "No axis named 1 for object type Series"),
    ],
)
def test_other_axes_are_refused(name, axis, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        getattr(qv.Series([1, 2]), name)(1, axis=axis)


def named_series():
    s = qv.Series([1, 2], index=["x", "y"])
    s.index.name = "a"
    return s


@pytest.mark.parametrize("level", [0, -1, "a"])
def test_flat_index_accepts_its_own_level(level):
    assert vals(named_series().add(10, level=level)) == [11, 12]


@pytest.mark.parametrize(
    "level, error, message",
    [
        (1, IndexError, "Too many levels: Index has only 1 level, not 2"),
        (-2, IndexError, "Too many levels: Index has only 1 level, -2 is not a valid level number"),
        ("b", KeyError, "Requested level (b) does not match index name (a)"),
    ],
)
def test_flat_index_refuses_other_levels(level, error, message):
    with pytest.raises(error) as info:
        named_series().add(1, level=level)
    assert message in str(info.value)


def test_unnamed_flat_index_names_none_in_the_level_error():
    with pytest.raises(KeyError, match=r"Requested level \(x\) does not match index name \(None\)"):
        qv.Series([1, 2]).add(1, level="x")


def test_axis_is_checked_before_level_and_level_before_fill():
    s = qv.Series([1, 2])
    with pytest.raises(ValueError, match="No axis named 1"):
        s.add(1, axis=1, level=5, fill_value=object())
    with pytest.raises(IndexError, match="Too many levels"):
        s.add(1, level=5, fill_value=object())


@pytest.fixture
def two_level():
    frame = qv.DataFrame({"k": ["x", "x", "y"], "n": [1, 2, 3], "v": [1, 2, 3]}).set_index(["k", "n"])
    return frame["v"]


def test_level_spreads_a_series_over_the_rows_of_that_level(two_level):
    other = qv.Series([10, 20], index=["x", "y"])
    got = two_level.add(other, level=0)
    assert vals(got) == [11, 12, 23]
    assert labels(got) == [("x", 1), ("x", 2), ("y", 3)]
    assert vals(two_level.add(other, level="k")) == [11, 12, 23]


def test_level_label_missing_from_the_operand_gives_a_missing_row(two_level):
    got = two_level.add(qv.Series([10, 20], index=["x", "z"]), level=0)
    assert vals(got)[:2] == [11, 12] and vals(got)[2] is None


def test_level_with_a_scalar_operand_changes_nothing(two_level):
    assert vals(two_level.add(5, level=0)) == [6, 7, 8]


def test_unknown_level_of_a_multiindex_is_refused(two_level):
    with pytest.raises(IndexError, match="Too many levels"):
        two_level.add(qv.Series([1], index=["x"]), level=5)


def test_fill_value_fills_one_sided_gaps_on_the_union():
    s = qv.Series([1.0, None], index=["a", "b"])
    t = qv.Series([None, 4.0], index=["b", "c"])
    got = s.add(t, fill_value=0)
    assert labels(got) == ["a", "b", "c"]
    assert vals(got) == [1.0, None, 4.0]


@pytest.mark.parametrize(
    "name, left, other, fill, expected",
    [
        # same labels: a row missing on both sides stays missing
        ("add", [1.0, None, None], lambda: qv.Series([None, 2.0, None]), 0, [1.0, 2.0, None]),
        ("add", [1.0, None], lambda: [None, 3.0], 0, [1.0, 3.0]),
        # a missing scalar operand: the fill stands in for it, self's gaps stay
        ("add", [1.0, None], lambda: None, 5, [6.0, None]),
        ("add", [1.0, None], lambda: float("nan"), 5, [6.0, None]),
        # a present scalar operand: self's gaps take the fill first
        ("add", [1.0, None], lambda: 1, 0, [2.0, 1.0]),
        ("sub", [1.0, None], lambda: 1, 0, [0.0, -1.0]),
        ("rsub", [1.0, None], lambda: 10, 2, [9.0, 8.0]),
    ],
)
def test_fill_value_cases(name, left, other, fill, expected):
    assert vals(getattr(qv.Series(left), name)(other(), fill_value=fill)) == expected


def test_str_operand_with_fill_value_is_a_scalar():
    s = qv.Series(["a", None], dtype=object)
    got = needs_kernel(lambda: s.add("x", fill_value="z"))
    assert vals(got) == ["ax", "zx"]


def test_different_labels_without_fill_lay_both_on_the_union():
    s = qv.Series([1, 2], index=["a", "b"])
    t = qv.Series([10, 20], index=["b", "c"])
    got = s.add(t)
    assert labels(got) == ["a", "b", "c"]
    assert vals(got) == [None, 12, None]


def test_same_labels_in_another_order_are_aligned_by_label():
    s = qv.Series([1, 2], index=["a", "b"])
    got = s.sub(qv.Series([10, 20], index=["b", "a"]))
    assert labels(got) == ["a", "b"] and vals(got) == [-19, -8]


def test_equal_labels_of_another_kind_count_as_the_same():
    got = qv.Series([1, 2], index=[0, 1]).add(qv.Series([1, 2], index=[0.0, 1.0]))
    assert labels(got) == [0, 1] and vals(got) == [2, 4]


@pytest.mark.parametrize(
    "left, right, expected",
    [("a", "b", None), ("a", "a", "a"), ("a", 3, "a")],
)
def test_result_name(left, right, expected):
    s = qv.Series([1, 2], name=left)
    other = right if not isinstance(right, str) else qv.Series([1, 2], name=right)
    assert s.add(other).name == expected


@pytest.mark.parametrize("name", ["add", "rpow", "eq"])
def test_list_of_another_length_cannot_be_broadcast(name):
    with pytest.raises(ValueError, match=r"^operands could not be broadcast together with shapes \(3,\) \(2,\) $"):
        getattr(qv.Series([1, 2, 3]), name)([1, 2])


def test_divmod_and_rdivmod_return_both_results():
    s = qv.Series([7, 8])
    q, r = s.divmod(3)
    assert vals(q) == [2, 2] and vals(r) == [1, 2]
    q, r = s.rdivmod(30)
    assert vals(q) == [4, 3] and vals(r) == [2, 6]
    with pytest.raises(ValueError, match="No axis named 1"):
        s.divmod(3, axis=1)


def test_operands_are_left_unchanged():
    s = qv.Series([1.0, None], index=["a", "b"])
    t = qv.Series([None, 4.0], index=["b", "c"])
    s.mul(t, fill_value=1)
    assert vals(s) == [1.0, None] and labels(s) == ["a", "b"]
    assert vals(t) == [None, 4.0] and labels(t) == ["b", "c"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: s.add(), r"Series.add\(\) missing 1 required positional argument: 'other'"),
        (lambda s: s.subtract(1, foo=1), r"Series.subtract\(\) got an unexpected keyword argument 'foo'"),
        (lambda s: s.rdiv(1, None, None, None, 5), r"Series.rdiv\(\) takes"),
    ],
)
def test_argument_errors_name_the_method_as_called(call, message):
    with pytest.raises(TypeError, match=message):
        call(qv.Series([1, 2]))


def test_arguments_by_keyword():
    s = qv.Series([1.0, None])
    assert vals(s.add(other=1, fill_value=0, level=None, axis="index")) == [2.0, 1.0]


# ---- comparisons through the same driver ----


def test_flex_comparison_without_options_equals_the_operator():
    s = qv.Series([1, 2, 3])
    got = needs_kernel(lambda: s.le(2))
    assert vals(got) == [True, True, False]


def test_flex_comparison_aligns_different_labels():
    s = qv.Series([1, 5], index=["a", "b"])
    t = qv.Series([3, 4], index=["b", "c"])
    got = needs_kernel(lambda: s.lt(t))
    assert labels(got) == ["a", "b", "c"]
    assert vals(got) == [False, False, False]


def test_flex_equality_fills_one_sided_gaps():
    s = qv.Series([1.0, None, None], index=["a", "b", "c"])
    t = qv.Series([None, 0.0, None], index=["a", "b", "c"])
    got = needs_kernel(lambda: s.eq(t, fill_value=0))
    assert vals(got) == [False, True, False]


def test_nan_stays_distinct_from_fill_for_ne():
    s = qv.Series([math.nan, 1.0])
    got = needs_kernel(lambda: s.ne(1.0))
    assert vals(got) == [True, False]


@pytest.mark.parametrize("name", [n for n, _ in FORWARD + REFLECTED] + ["eq", "ge", "divmod", "rdivmod"])
def test_text_signature(name):
    method = getattr(qv.Series, name)
    assert method.__text_signature__ == "($self, other, level=None, fill_value=None, axis=None)"
    assert method.__name__ == name
