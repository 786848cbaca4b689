import warnings

import numpy as np
import pytest

import quorvin as qv


def rows(obj):
    return list(obj.index)


def cols(df):
    return list(df.columns)


def frame():
    return qv.DataFrame({"k": ["b", "a", "b", "a", "c"], "v": [1, 2, 3, 4, 5]})


def test_filter_keeps_the_rows_of_kept_groups_in_row_order():
    out = frame().groupby("k").filter(lambda g: g["v"].sum() > 4)
    assert rows(out) == [1, 3, 4]
    assert cols(out) == ["k", "v"]
    assert out["v"].tolist() == [2, 4, 5]


@pytest.mark.parametrize(
    "answer, kept",
    [
        (lambda g: True, [0, 1, 2, 3, 4]),
        (lambda g: np.bool_(g["k"].iloc[0] == "a"), [1, 3]),
        (lambda g: g["v"].iloc[:1] > 2, [4]),
        (lambda g: None, []),
        (lambda g: float("nan"), []),
    ],
    ids=["bool", "numpy-bool", "one-element-series", "none", "nan"],
)
def test_filter_answers(answer, kept):
    out = frame().groupby("k").filter(answer)
    assert rows(out) == kept
    assert cols(out) == ["k", "v"]


@pytest.mark.parametrize("answer, type_name", [([True], "list"), (1, "int"), ("yes", "str")])
def test_filter_answers_that_are_not_scalar_booleans(answer, type_name):
    with pytest.raises(TypeError, match=rf"^filter function returned a {type_name}, but expected a scalar bool$"):
        frame().groupby("k").filter(lambda g: answer)


def test_filter_dropna_false_is_refused_and_none_reads_as_true():
    with pytest.raises(NotImplementedError, match=r"^DataFrameGroupBy.filter\(dropna=\.\.\.\) is not supported"):
        frame().groupby("k").filter(lambda g: True, dropna=False)
    assert frame().groupby("k").filter(lambda g: True, dropna=None).shape == (5, 2)
    with pytest.raises(TypeError, match="dropna"):
        frame().groupby("k").filter(lambda g: True, dropna="no")


def test_filter_function_errors_propagate():
    with pytest.raises(ZeroDivisionError):
        frame().groupby("k").filter(lambda g: 1 / 0)


def test_pipe_passes_a_new_groupby_first():
    gb = frame().groupby("k")
    seen = []
    out = gb.pipe(lambda obj, a, b=0: seen.append((obj, a, b)) or type(obj).__name__, 1, b=2)
    assert out == "DataFrameGroupBy"
    assert seen[0][0] is not gb
    assert seen[0][1:] == (1, 2)


def test_pipe_with_a_keyword_target_replaces_that_keyword():
    gb = frame().groupby("k")
    seen = {}

    def f(x, gb=None, k=None):
        seen.update(x=x, gb=gb, k=k)
        return "done"

    assert gb.pipe((f, "gb"), 1, gb="old", k=2) == "done"
    assert seen["x"] == 1 and seen["k"] == 2
    assert type(seen["gb"]).__name__ == "DataFrameGroupBy" and seen["gb"] is not gb
    with pytest.raises(TypeError):
        gb.pipe((f, 3))
    with pytest.raises(TypeError):
        gb.pipe((f, "gb", 1))


def test_get_group_by_text_key():
    out = frame().groupby("k").get_group("a")
    assert rows(out) == [1, 3]
    assert out["v"].tolist() == [2, 4]


def test_get_group_by_tuple_for_two_keys_and_a_missing_tuple():
    df = qv.DataFrame({"k1": ["x", "x", "y"], "k2": [1.0, 2.0, 1.0], "v": [1, 2, 3]})
    gb = df.groupby(["k1", "k2"])
    out = gb.get_group(("x", 1))
    assert out["v"].tolist() == [1]
    assert cols(out) == ["k1", "k2", "v"]
    with pytest.raises(KeyError) as info:
        gb.get_group(("z", 1))
    assert info.value.args == (("z", 1),)


@pytest.mark.parametrize("name", [1, 1.0, np.int64(1)])
def test_get_group_with_one_key_matches_equal_numbers(name):
    # The key 1.0 prints as "1.0"; an integer 1 still finds it by value.
    df = qv.DataFrame({"k": [1.0, 2.0, 1.0], "v": [1, 2, 3]})
    out = df.groupby("k").get_group(name)
    assert out["v"].tolist() == [1, 3]


def test_get_group_unknown_key_is_a_value_error_naming_the_text():
    with pytest.raises(ValueError, match=r"group '7' not found"):
        frame().groupby("k").get_group(7)


def test_get_group_with_obj_warns_and_uses_iloc():
    df = frame()
    gb = df.groupby("k")
    other = qv.DataFrame({"z": [10, 20, 30, 40, 50]})
    with pytest.warns(FutureWarning, match=r"^obj is deprecated and will be removed in a future version\."):
        out = gb.get_group("a", obj=other)
    assert out["z"].tolist() == [20, 40]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(KeyError):
            gb.get_group("zz", obj=other)
