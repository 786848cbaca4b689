import operator

import numpy as np
import pytest

import quorvin as qv


def values(s):
    return s.tolist()


def with_dtype(data, dtype, index=None):
    index = qv.Series(list(range(len(data)))).index if index is None else index
    return qv._restore("Series", (data, index, dtype, None))


def ordered_categorical(data, categories):
    return with_dtype(data, ("category", categories, True))


OPERATORS = [operator.eq, operator.ne, operator.lt, operator.le, operator.gt, operator.ge]


@pytest.mark.parametrize(
    "data, other, expected",
    [
        ([1, 2, 3], 2, [[False, True, False], [True, False, True], [True, False, False],
                        [True, True, False], [False, False, True], [False, True, True]]),
        ([1.5, float("nan"), 3.0], 1.5, [[True, False, False], [False, True, True], [False, False, False],
                                         [True, False, False], [False, False, True], [True, False, True]]),
        ([1, 2, 3], 2.5, [[False, False, False], [True, True, True], [True, True, False],
                          [True, True, False], [False, False, True], [False, False, True]]),
        (["a", "b", "c"], "b", [[False, True, False], [True, False, True], [True, False, False],
                                [True, True, False], [False, False, True], [False, True, True]]),
    ],
)
def test_every_operator_against_a_scalar(data, other, expected):
    s = qv.Series(data, name="x")
    for op, want in zip(OPERATORS, expected):
        got = op(s, other)
        assert values(got) == want, op
        assert str(got.dtype) == "bool" and got.name == "x"


def test_integers_beyond_float_precision_compare_exactly():
    big = 2**53 + 1
    s = qv.Series([big, big - 1])
    assert values(s == big) == [True, False]
    assert values(s > float(2**53)) == [True, False]


def test_reflected_operand_reaches_the_series_with_the_mirrored_operator():
    s = qv.Series([1, 5, 9])
    assert values(5 < s) == [False, False, True]
    assert values(5 >= s) == [True, True, False]
    assert values(np.int64(5) == s) == [False, True, False]


def test_series_operand_pairs_by_position_when_labels_are_identical():
    a = qv.Series([1, 2, 3], index=["x", "y", "z"], name="n")
    b = qv.Series([3, 2, 1], index=["x", "y", "z"], name="n")
    r = a < b
    assert values(r) == [True, False, False] and r.name == "n"
    assert list(r.index) == ["x", "y", "z"]
    assert (a == qv.Series([1, 2, 3], index=["x", "y", "z"], name="m")).name is None


@pytest.mark.parametrize("op", OPERATORS)
@pytest.mark.parametrize(
    "other_index",
    [["z", "y", "x"], ["x", "y"], ["x", "y", "w"]],
)
def test_series_operand_with_other_labels_is_refused(op, other_index):
    a = qv.Series([1, 2, 3], index=["x", "y", "z"])
    b = qv.Series(list(range(len(other_index))), index=other_index)
    with pytest.raises(ValueError, match="^Can only compare identically-labeled Series objects$"):
        op(a, b)


@pytest.mark.parametrize(
    "other, expected",
    [
        ([1, 0, 3], [True, False, True]),
        ((1, 0, 3), [True, False, True]),
        (np.array([1, 0, 3]), [True, False, True]),
        (np.array(2), [False, True, False]),
        (np.float64(3.0), [False, False, True]),
    ],
)
def test_list_like_and_numpy_operands(other, expected):
    s = qv.Series([1, 2, 3])
    assert values(s == other) == expected


@pytest.mark.parametrize("op", OPERATORS)
def test_list_of_another_length_is_refused(op):
    with pytest.raises(ValueError) as err:
        op(qv.Series([1, 2, 3]), [1, 2])
    assert err.value.args == ("Lengths must match to compare", 3, 2)


@pytest.mark.parametrize("other", [object(), None, "text", (lambda: 0)])
def test_equality_with_an_incomparable_operand_is_constant(other):
    s = qv.Series([1, 2], index=["a", "b"], name="k")
    eq, ne = s == other, s != other
    assert values(eq) == [False, False] and values(ne) == [True, True]
    assert eq.name == "k" and list(eq.index) == ["a", "b"]


@pytest.mark.parametrize(
    "data, other, message",
    [
        ([1, 2], object(), "Invalid comparison between dtype=int64 and object"),
        ([1.0, 2.0], (lambda: 0), "Invalid comparison between dtype=float64 and function"),
        ([True, False], object(), "Invalid comparison between dtype=bool and object"),
    ],
)
def test_ordering_with_an_incomparable_operand_is_refused(data, other, message):
    with pytest.raises(TypeError, match=f"^{message}$"):
        qv.Series(data) <= other


DT = np.array(["2020-01-01", "2020-01-02", "NaT"], dtype="datetime64[ns]")
TD = np.array([1, 2, 3], dtype="timedelta64[D]")


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
@pytest.mark.parametrize(
    "data, name",
    [(DT, "datetime64[ns]"), (TD, "timedelta64[ns]")],
)
def test_ordering_temporal_values_with_none_is_refused(op, data, name):
    with pytest.raises(TypeError, match=rf"^Invalid comparison between dtype={re_escape(name)} and NoneType$"):
        op(qv.Series(data), None)


def re_escape(text):
    import re

    return re.escape(text)


@pytest.mark.parametrize("other, type_name", [(5, "int"), (2.5, "float"), (True, "bool")])
def test_ordering_temporal_values_with_a_number_is_refused(other, type_name):
    with pytest.raises(TypeError, match=rf"^Invalid comparison between dtype=datetime64\[ns\] and {type_name}$"):
        qv.Series(DT) < other
    assert values(qv.Series(DT) == other) == [False, False, False]
    assert values(qv.Series(DT) != other) == [True, True, True]


def test_temporal_values_against_texts():
    d = qv.Series(DT)
    assert values(d == "2020-01-02") == [False, True, False]
    assert values(d > "2020-01-01") == [False, True, False]
    assert values(d == None) == [False, False, False]  # noqa: E711
    t = qv.Series(TD)
    assert values(t == "2 days") == [False, True, False]
    assert values(t <= "2 days") == [True, True, False]
    # A text that is no duration cannot equal one and cannot be ordered against one.
    assert values(t == "soon") == [False, False, False]
    assert values(t != "soon") == [True, True, True]
    with pytest.raises(TypeError, match=r"^Invalid comparison between dtype=timedelta64\[ns\] and str$"):
        t < "soon"


def test_float_nan_rows_answer_false_except_under_ne():
    s = qv.Series([1.0, float("nan")])
    assert values(s == s) == [True, False]
    assert values(s != s) == [False, True]


@pytest.mark.parametrize(
    "op, other, expected",
    [
        (operator.eq, "a", [True, None, False]),
        (operator.ne, "a", [False, None, True]),
        (operator.lt, "b", [True, None, False]),
        (operator.eq, 5, [False, None, False]),  # not comparable: the constant keeps missing rows
        (operator.ne, object(), [True, None, True]),
        (operator.eq, ["a", "x", "c"], [True, None, True]),
    ],
)
def test_string_dtype_keeps_missing_rows_missing(op, other, expected):
    s = qv.Series(["a", None, "c"], dtype="string")
    got = op(s, other)
    assert type(got.dtype).__name__ == "BooleanDtype"
    assert [None if v is qv.NA else v for v in values(got)] == expected


def test_object_text_values_answer_false_on_missing_rows():
    s = qv.Series(["a", None, "c"])
    got = s == "a"
    assert str(got.dtype) == "bool" and values(got) == [True, False, False]
    assert values(s != "a") == [False, True, True]


def test_narrow_widths_compare_by_value():
    s = qv.Series([1, 2, 3], dtype="int8")
    assert values(s == 2) == [False, True, False]
    assert values(s > 1.5) == [False, True, True]
    f = qv.Series([0.1, 0.2], dtype="float32")
    # The operand is taken at the values' own precision.
    assert values(f == 0.1) == [True, False]


def test_unordered_categorical():
    c = qv.Series(["a", "b", "a"], dtype="category")
    assert values(c == "a") == [True, False, True]
    assert values(c != "b") == [True, False, True]
    assert values(c == None) == [False, False, False]  # noqa: E711
    for other in ("b", ["a", "b", "c"]):
        with pytest.raises(TypeError, match="^Unordered Categoricals can only compare equality or not$"):
            c < other


def test_ordered_categorical_orders_by_categories():
    c = ordered_categorical(["c", "a", "b"], ["c", "b", "a"])
    assert values(c < "b") == [True, False, False]
    assert values(c >= "b") == [False, True, True]


@pytest.mark.parametrize(
    "left_categorical, other, method",
    [
        (True, ["a", "b", "c"], "__lt__"),
        (True, qv.Series([1, 2, 3]), "__lt__"),
        (False, None, "__gt__"),
    ],
)
def test_ordered_categorical_against_arrays_is_refused(left_categorical, other, method):
    cat = ordered_categorical(["a", "b", "a"], ["a", "b", "c"])
    left, right = (cat, other) if left_categorical else (qv.Series(["a", "b", "c"]), cat)
    with pytest.raises(TypeError) as err:
        left < right
    assert str(err.value) == (
        f"Cannot compare a Categorical for op {method} with type <class 'numpy.ndarray'>.\n"
        "If you want to compare values, use 'np.asarray(cat) <op> other'."
    )


def period_series(data, freq):
    return with_dtype(data, f"period[{freq}]")


def test_periods_against_period_and_text():
    p = period_series(["2020-01", "2020-03", None], "M")
    march = period_series(["2020-03"], "M").tolist()[0]
    assert values(p == march) == [False, True, False]
    assert values(p != march) == [True, False, True]
    assert values(p < march) == [True, False, False]
    # A text names the period of the values' frequency that holds it.
    assert values(p == "2020-03-15") == [False, True, False]
    assert values(p >= "2020-02-01") == [False, True, False]


@pytest.mark.parametrize("op", OPERATORS)
def test_periods_of_another_frequency_are_refused(op):
    p = period_series(["2020-01", "2020-03"], "M")
    day = period_series(["2020-03-01"], "D").tolist()[0]
    with pytest.raises(ValueError, match=r"^Invalid comparison between dtype=period\[M\] and Period$"):
        op(p, day)


def test_comparison_results_are_new_objects():
    s = qv.Series([1, 2])
    r = s == 1
    assert r is not s and values(s) == [1, 2]


def test_zone_aware_values_compare_instants():
    import datetime as dt

    utc, plus2 = dt.timezone.utc, dt.timezone(dt.timedelta(hours=2))
    s = qv.Series([dt.datetime(2020, 1, 1, tzinfo=utc), dt.datetime(2020, 1, 2, tzinfo=utc)])
    for other in (
        dt.datetime(2020, 1, 1, tzinfo=utc),
        dt.datetime(2020, 1, 1, 2, tzinfo=plus2),  # the same instant in another zone
        dt.datetime(2020, 1, 1),  # a wall time of the values' zone
        "2020-01-01 02:00+02:00",
    ):
        assert values(s == other) == [True, False], other
    assert values(s < "2020-01-02") == [True, False]
