import math
import re
import warnings

import numpy as np
import pytest

import quorvin as qv

NAN = float("nan")
HAS_CONCAT = hasattr(qv, "concat")
HAS_UNSTACK = hasattr(qv.DataFrame, "unstack")


def cells(frame):
    return frame.to_numpy().tolist()


def same(a, b):
    return len(a) == len(b) and all(
        x == y or (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y))
        for ra, rb in zip(a, b) for x, y in zip(ra, rb))


def labels(obj):
    return [x for x in obj]


def assert_no_private_names(frame):
    names = [frame.index.name, frame.columns.name] + list(frame.reset_index().columns)
    for label in names:
        for part in label if isinstance(label, tuple) else (label,):
            assert not (isinstance(part, str) and (part.startswith("__qv_") or part.startswith("\x01"))), part


def sales():
    return qv.DataFrame({"k": ["y", "x", "y", "x", "z"], "c": [2, 1, 1, 2, 1], "v": [1, 2, 3, 4, 5]})


# ---- the grouped path (no column keys) ----

def test_grouped_path_aggregates_every_other_column_in_label_order():
    df = qv.DataFrame({"k": ["x", "y", "x"], "b": [1.0, 2.0, 3.0], "a": [10.0, 20.0, 30.0]})
    for call in (lambda: df.pivot_table(index="k"), lambda: qv.pivot_table(df, index="k")):
        out = call()
        assert labels(out.columns) == ["a", "b"] and labels(out.index) == ["x", "y"]
        assert out.index.name == "k" and cells(out) == [[20.0, 2.0], [20.0, 2.0]]
    unsorted = df.pivot_table(index="k", sort=False)
    assert labels(unsorted.columns) == ["b", "a"]


def test_dict_aggfunc_is_applied_in_key_order_under_sort():
    df = qv.DataFrame({"k": ["x", "y", "x"], "b": [1, 2, 3], "a": [10, 20, 30]})
    out = df.pivot_table(index="k", values=["b", "a"], aggfunc={"b": "sum", "a": "max"})
    assert labels(out.columns) == ["a", "b"] and cells(out) == [[30, 4], [20, 2]]


def test_rows_with_a_missing_key_take_no_part():
    df = qv.DataFrame({"k": ["x", None, "x", "y"], "v": [1.0, 100.0, 3.0, 5.0]})
    out = df.pivot_table(index="k", values="v", aggfunc="sum")
    assert labels(out.index) == ["x", "y"] and cells(out) == [[4.0], [5.0]]


def test_keys_that_are_also_values():
    wide = qv.DataFrame({"a": [2, 1, 2], "c": ["p", "q", "p"], "z": [0, 0, 0]})
    with pytest.raises(ValueError, match=re.escape("Grouper for 'a' not 1-dimensional")):
        wide.pivot_table(index="a", values="a")
    # With no other column the result is the distinct keys, sorted, and no columns.
    narrow = qv.DataFrame({"a": [2, 1, 2], "c": ["p", "q", "p"]})
    out = narrow.pivot_table(index="a", columns="c", values="a")
    assert labels(out.index) == [1, 2] and out.index.name == "a" and labels(out.columns) == []


# ---- the single-pair path ----

@pytest.mark.parametrize(
    "aggfunc, fill_value, expected_dtype, expected",
    [
        ("sum", None, "float64", [[2.0, 4.0], [3.0, 1.0], [5.0, NAN]]),  # a pair is absent: no recast
        ("sum", 0, "int64", [[2, 4], [3, 1], [5, 0]]),  # filled, then recast
        ("max", 0, "int64", [[2, 4], [3, 1], [5, 0]]),
        ("last", 0, "int64", [[2, 4], [3, 1], [5, 0]]),
        ("prod", 0, "float64", [[2.0, 4.0], [3.0, 1.0], [5.0, 0.0]]),  # not a recast name
        ("count", 0, "int64", [[1, 1], [1, 1], [1, 0]]),
        ("mean", 0, "float64", [[2.0, 4.0], [3.0, 1.0], [5.0, 0.0]]),  # never recast
    ],
)
def test_single_pair_recasts_integer_aggregates_not_means(aggfunc, fill_value, expected_dtype, expected):
    out = sales().pivot_table(index="k", columns="c", values="v", aggfunc=aggfunc, fill_value=fill_value)
    assert labels(out.columns) == [1, 2] and labels(out.index) == ["x", "y", "z"]
    assert out.columns.name == "c" and out.index.name == "k"
    assert [str(t) for t in out.dtypes] == [expected_dtype] * 2
    assert same(cells(out), expected)


def test_single_pair_every_pair_present_sum_is_int64_mean_is_not():
    df = qv.DataFrame({"k": ["x", "y", "x", "y"], "c": [10, 10, 2, 2], "v": [1, 2, 3, 4]})
    summed = df.pivot_table(index="k", columns="c", values="v", aggfunc="sum")
    assert labels(summed.columns) == [2, 10]  # integer labels, in number order
    assert [str(t) for t in summed.dtypes] == ["int64", "int64"] and cells(summed) == [[3, 1], [4, 2]]
    meaned = df.pivot_table(index="k", columns="c", values="v", aggfunc="mean")
    assert [str(t) for t in meaned.dtypes] == ["float64", "float64"]


def test_single_pair_sort_false_keeps_first_appearance_order():
    out = sales().pivot_table(index="k", columns="c", values="v", aggfunc="sum", sort=False)
    assert labels(out.index) == ["y", "x", "z"] and labels(out.columns) == [2, 1]
    assert same(cells(out), [[1.0, 3.0], [4.0, 2.0], [NAN, 5.0]])


def test_single_pair_drops_a_column_missing_everywhere():
    df = qv.DataFrame({"k": ["x", "y", "x"], "c": ["p", "p", "q"], "v": [1.0, 2.0, NAN]})
    out = df.pivot_table(index="k", columns="c", values="v", aggfunc="mean", sort=False)
    assert labels(out.columns) == ["p"] and cells(out) == [[1.0], [2.0]]


# ---- argument errors and refusals ----

@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda df: df.pivot_table(values="v"), NotImplementedError,
         "DataFrame.pivot_table without index is not supported by quorvin yet"),
        (lambda df: qv.pivot_table(df, columns="c"), NotImplementedError,
         "DataFrame.pivot_table without index is not supported by quorvin yet"),
        (lambda df: qv.pivot_table([1, 2], index="k"), TypeError, "argument 'data'"),
        (lambda df: df.pivot_table(index="k", margins="yes"), TypeError, "argument 'margins'"),
        (lambda df: df.pivot_table(index="k", margins_name=1), TypeError, "argument 'margins_name'"),
        (lambda df: df.pivot_table(index="k", sort=1), TypeError, "argument 'sort'"),
        (lambda df: df.pivot_table(index="k", columns="c", values=["v"], margins=True), NotImplementedError,
         "DataFrame.pivot_table(margins=True) with several index / columns / values keys is not supported by "
         "quorvin yet"),
        (lambda df: df.pivot_table(index="k", columns="c", values="v", aggfunc=np.sum, sort=False),
         NotImplementedError,
         "DataFrame.pivot_table(sort=False) with several index / columns / values keys is not supported by "
         "quorvin yet"),
        (lambda df: df.pivot_table(index="k", foo=1), TypeError, "unexpected keyword argument 'foo'"),
        (lambda df: df.pivot_table(index="zz", columns="c", values="v"), KeyError, "zz"),
        (lambda df: df.pivot_table(index="k", columns="c", values="zz"), KeyError, "zz"),
    ],
)
def test_refusals(call, error, text):
    with pytest.raises(error, match=re.escape(text)):
        call(sales())


def test_a_self_containing_function_list_raises_recursion_error():
    funcs = ["sum"]
    funcs.append(funcs)
    with pytest.raises(RecursionError):
        sales().pivot_table(index="k", values="v", aggfunc=[funcs])


@pytest.mark.parametrize("observed, warned", [(None, 1), (False, 0), (True, 0)])
def test_categorical_key_warns_about_observed_only_when_unset(observed, warned):
    df = qv.DataFrame({"k": ["a", "b", "a"], "v": [1.0, 2.0, 3.0]})
    df["k"] = df["k"].astype("category")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = df.pivot_table(index="k", values="v", observed=observed)
    texts = [str(w.message) for w in caught if issubclass(w.category, FutureWarning)]
    assert len(texts) == warned and cells(out) == [[2.0], [2.0]]
    if warned:
        assert texts[0].startswith("The default value of observed=False is deprecated")


# ---- routes that need other members of the module ----

@pytest.mark.skipif(not HAS_CONCAT, reason="needs quorvin.concat")
def test_function_list_puts_the_function_names_outermost():
    df = qv.DataFrame({"k": ["x", "y", "x"], "v": [1.0, 2.0, 3.0]})
    out = df.pivot_table(index="k", values="v", aggfunc=["sum", "mean"])
    assert labels(out.columns) == [("sum", "v"), ("mean", "v")]
    assert cells(out) == [[4.0, 2.0], [2.0, 2.0]]


@pytest.mark.skipif(not HAS_UNSTACK, reason="needs DataFrame.unstack")
def test_several_keys_path_unstacks_the_column_keys():
    df = qv.DataFrame({"a": ["y", "x", "y", "x"], "b": [1, 1, 2, 2], "c": ["p", "q", "p", "q"],
                       "v": [1.0, 2.0, 3.0, 4.0]})
    by_label = df.pivot_table(index=["a", "b"], columns="c", values="v", aggfunc="sum", fill_value=0)
    assert labels(by_label.index) == [("x", 1), ("x", 2), ("y", 1), ("y", 2)]
    assert labels(by_label.columns) == ["p", "q"] and by_label.columns.name == "c"
    assert cells(by_label) == [[0.0, 2.0], [0.0, 4.0], [1.0, 0.0], [3.0, 0.0]]
    by_list = df.pivot_table(index=["a", "b"], columns="c", values=["v"], aggfunc="sum")
    assert labels(by_list.columns) == [("v", "p"), ("v", "q")]
    assert same(cells(by_list), [[NAN, 2.0], [NAN, 4.0], [1.0, NAN], [3.0, NAN]])
    two_columns = df.pivot_table(index="a", columns=["b", "c"], values="v", aggfunc="sum")
    assert labels(two_columns.columns) == [(1, "p"), (1, "q"), (2, "p"), (2, "q")]
    # A column key missing a value everywhere is dropped under dropna.
    assert same(cells(two_columns), [[NAN, 2.0, NAN, 4.0], [1.0, NAN, 3.0, NAN]])
    assert_no_private_names(by_list)


@pytest.mark.skipif(not HAS_UNSTACK, reason="needs DataFrame.unstack")
def test_several_keys_path_with_array_keys_restores_their_names():
    df = qv.DataFrame({"a": ["y", "x", "y", "x"], "v": [1.0, 2.0, 3.0, 4.0]})
    key = qv.Series(["p", "q", "q", "q"], name="s")
    out = df.pivot_table(index="a", columns=[key, np.array([1, 1, 1, 2])], values="v", aggfunc="sum")
    assert labels(out.columns) == [("p", 1), ("q", 1), ("q", 2)]
    assert_no_private_names(out)
