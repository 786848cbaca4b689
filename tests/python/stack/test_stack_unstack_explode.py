import math

import numpy as np
import pytest

import quorvin as qv


def values(obj):
    out = obj.to_numpy().tolist()
    fix = lambda v: None if isinstance(v, float) and math.isnan(v) else v
    return [[fix(v) for v in row] if isinstance(row, list) else fix(row) for row in out]


def long_frame():
    return qv.DataFrame(
        {"k": ["a", "a", "b"], "j": ["x", "y", "x"], "v": [1, 2, 3], "w": [1.5, 2.5, 3.5]}
    ).set_index(["k", "j"])


def test_unstack_moves_the_last_level_by_default():
    r = long_frame().unstack()
    assert list(r.columns) == [("v", "x"), ("v", "y"), ("w", "x"), ("w", "y")]
    assert list(r.index) == ["a", "b"]
    assert values(r) == [[1, 2, 1.5, 2.5], [3, None, 3.5, None]]
    assert list(r.reset_index().columns)[0] == ("k", "")


@pytest.mark.parametrize("level", [-1, 1, "j", [1, 1], ["j"]])
def test_unstack_level_forms_equal_the_default(level):
    r = long_frame().unstack(level)
    assert list(r.columns) == [("v", "x"), ("v", "y"), ("w", "x"), ("w", "y")]
    assert list(r.index) == ["a", "b"]


def test_unstack_first_level_and_fill_value():
    r = long_frame().unstack(0, fill_value=0)
    assert list(r.columns) == [("v", "a"), ("v", "b"), ("w", "a"), ("w", "b")]
    assert list(r.index) == ["x", "y"]
    assert values(r["v_b"]) == [3, 0]


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda f: f.unstack(sort=False), NotImplementedError,
         r"^DataFrame.unstack\(sort=False\) is not supported by quorvin yet$"),
        (lambda f: f.unstack(sort=None), TypeError, "sort"),
        (lambda f: f.unstack(5), IndexError, "Too many levels"),
        (lambda f: f.unstack("nope"), KeyError, "Level nope not found"),
        (lambda f: f.unstack([0, 1]), ValueError, "unstack needs a level left for the rows and one for the columns"),
    ],
)
def test_unstack_refusals_on_a_row_multiindex(call, exc, message):
    with pytest.raises(exc, match=message):
        call(long_frame())


def test_unstack_duplicate_entries():
    df = qv.DataFrame({"k": ["a", "a"], "j": ["x", "x"], "v": [1, 2]}).set_index(["k", "j"])
    with pytest.raises(ValueError, match="Index contains duplicate entries, cannot reshape"):
        df.unstack()


@pytest.mark.parametrize(
    "kwargs, named",
    [
        ({"level": 0}, "level"),
        ({"fill_value": 0}, "fill_value"),
        ({"level": 0, "fill_value": 0}, "level"),
        ({"sort": False}, "sort"),
    ],
)
def test_flat_index_refuses_arguments(kwargs, named):
    with pytest.raises(NotImplementedError, match=rf"^DataFrame.unstack\({named}=...\) is not supported by quorvin yet$"):
        qv.DataFrame({"v": [1, 2]}).unstack(**kwargs)


def test_flat_index_unstack_of_one_column():
    r = qv.DataFrame({"v": [1, 2]}, index=["r", "s"]).unstack(fill_value=None)
    assert list(r.index) == [("v", "r"), ("v", "s")]
    assert values(r) == [[1], [2]]
    with pytest.raises(ValueError, match="unstack requires exactly one value column"):
        qv.DataFrame({"v": [1], "w": [2]}).unstack()


def test_unstack_then_stack_round_trip():
    df = long_frame()
    back = df.unstack().stack(future_stack=True)
    assert list(back.columns) == ["v", "w"]
    assert list(back.index) == [("a", "x"), ("a", "y"), ("b", "x"), ("b", "y")]
    assert values(back["v"]) == [1, 2, 3, None]


def lists():
    return qv.DataFrame({"a": [[1, 2], "xy", []], "b": [["p", "q"], "z", []], "c": [10, 20, 30]}, index=[5, 6, 7])


def test_explode_one_column_keeps_row_labels_and_strings():
    r = lists().explode("a")
    assert list(r.index) == [5, 5, 6, 7]
    assert values(r["a"]) == [1, 2, "xy", None]
    assert values(r["c"]) == [10, 10, 20, 30]
    assert values(r["b"])[2] == "z"


def test_explode_two_columns_together_and_ignore_index():
    r = lists().explode(["a", "b"], ignore_index=True)
    assert list(r.index) == [0, 1, 2, 3]
    assert values(r["b"]) == ["p", "q", "z", None]


@pytest.mark.parametrize(
    "column, exc, message",
    [
        ([], ValueError, "^column must be nonempty$"),
        (["a", "nope"], KeyError, "nope"),
        ("nope", KeyError, "nope"),
    ],
)
def test_explode_argument_errors(column, exc, message):
    with pytest.raises(exc, match=message):
        lists().explode(column)


def test_explode_mismatched_lengths_is_a_value_error():
    df = qv.DataFrame({"a": [[1, 2]], "b": [[1, 2, 3]]})
    with pytest.raises(ValueError, match="^columns must have matching element counts$"):
        df.explode(["a", "b"])


def test_explode_integer_label_and_tuple_key_on_column_multiindex():
    r = qv.DataFrame({0: [[1, 2]], 1: ["x"]}).explode(0)
    assert values(r) == [[1, "x"], [2, "x"]]
    wide = qv.DataFrame({("A", "x"): [[1, 2]], ("B", "y"): [3]})
    r = wide.explode(("A", "x"))
    assert values(r) == [[1, 3], [2, 3]]
    assert values(wide.explode([("A", "x")])) == [[1, 3], [2, 3]]


def test_explode_ignore_index_must_be_bool():
    with pytest.raises(TypeError, match="ignore_index"):
        lists().explode("a", ignore_index=None)


def test_unstack_under_a_column_multiindex_prepends_its_levels():
    wide = qv.DataFrame({("A", "x", "p"): [1, 4], ("A", "y", "q"): [2, 5], ("B", "x", "p"): [3, 6]})
    r = wide.stack(0, future_stack=True).unstack()
    assert list(r.columns) == [("x", "p", "A"), ("x", "p", "B"), ("y", "q", "A"), ("y", "q", "B")]
    assert list(r.index) == [0, 1]
    assert values(r) == [[1, 3, 2.0, None], [4, 6, 5.0, None]]
