"""Combining and reshaping calls chained as a user would chain them: each step's result feeds
the next, and the final table must carry exact values, dtypes and labels with no private
helper name left behind."""
import math
import warnings

import numpy as np
import pytest

import quorvin as qv


def _private(text):
    return isinstance(text, str) and (text.startswith("__qv_") or text.startswith("\x01"))


def private_names(df):
    """Every column label, level name and index label or name that looks private."""
    found = []
    for label in list(df.columns) + list(df.index):
        parts = label if isinstance(label, tuple) else (label,)
        found += [p for p in parts if _private(p)]
    names = list(df.index.names) + [df.columns.name] + list(getattr(df.columns, "names", []))
    found += [n for n in names if _private(n)]
    return found


def rows(df):
    """Row values, a float NaN read as the text "NaN" so that rows compare equal."""
    return [[("NaN" if isinstance(v, float) and math.isnan(v) else v) for v in list(r)[1:]]
            for r in df.itertuples()]


def _merge_then_agg():
    left = qv.DataFrame({"k": [1, 2, 1, 3], "v": [10, 20, 30, 40]})
    right = qv.DataFrame({"k": [1, 2, 3], "g": ["a", "b", "a"]})
    return qv.merge(left, right, on="k").groupby("g").agg({"v": "sum"})


def _concat_then_pivot():
    a = qv.DataFrame({"r": ["x", "y"], "c": ["p", "p"], "v": [1, 2]})
    b = qv.DataFrame({"r": ["x", "y"], "c": ["q", "q"], "v": [3, 4]})
    return qv.concat([a, b], ignore_index=True).pivot(index="r", columns="c", values="v")


def _melt_then_pivot_back():
    wide = qv.DataFrame({"id": [1, 2], "a": [1.0, 2.0], "b": [3.0, 4.0]})
    return wide.melt(id_vars="id").pivot(index="id", columns="variable", values="value")


def _stack_then_unstack():
    wide = qv.DataFrame({"r": ["x", "y"], "a": [1, 2], "b": [3, 4]}).set_index("r")
    return wide.stack(future_stack=True).to_frame("v").unstack()


def _dummies_round_trip():
    encoded = qv.get_dummies(qv.DataFrame({"c": ["a", "b", "a"], "n": [1, 2, 3]}))
    return qv.from_dummies(encoded[["c_a", "c_b"]], sep="_")


def _join_then_explode():
    left = qv.DataFrame({"lst": [[1, 2], [3]]}, index=["x", "y"])
    right = qv.DataFrame({"w": [10, 20]}, index=["x", "y"])
    return left.join(right).explode("lst")


def _concat_then_merge_asof():
    a = qv.DataFrame({"t": [1, 5], "x": [1.0, 2.0]})
    b = qv.DataFrame({"t": [10, 20], "x": [3.0, 4.0]})
    right = qv.DataFrame({"t": [0, 6, 15], "y": ["p", "q", "r"]})
    return qv.merge_asof(qv.concat([a, b], ignore_index=True), right, on="t")


def _pivot_with_a_gap_then_stack():
    long = qv.DataFrame({"r": ["x", "x", "y"], "c": ["p", "q", "p"], "v": [1, 2, 3]})
    return long.pivot(index="r", columns="c", values="v").stack(future_stack=True).to_frame("v")


def _merge_then_explode_with_empty_list():
    left = qv.DataFrame({"k": [1, 2], "l": [[1, 2], []]})
    right = qv.DataFrame({"k": [2, 1], "w": ["b", "a"]})
    return qv.merge(left, right, on="k").explode("l")


def _stack_then_groupby_level():
    wide = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    return wide.stack(future_stack=True).to_frame("v").groupby(level=1).sum()


def _keyed_concat_then_groupby_level():
    parts = [qv.DataFrame({"x": [1, 2]}), qv.DataFrame({"x": [3, 4]})]
    return qv.concat(parts, keys=["p", "q"]).groupby(level=0).sum()


def _concat_then_merge_asof_on_indexes():
    left = qv.concat([qv.DataFrame({"x": [1.0, 2.0]}, index=[1, 5]), qv.DataFrame({"x": [3.0]}, index=[12])])
    right = qv.DataFrame({"y": [3.0, 4.0]}, index=[10, 20])
    return qv.merge_asof(left, right, left_index=True, right_index=True)


def _concat_then_pivot_without_index():
    parts = [qv.DataFrame({"c": ["p"], "v": [1]}), qv.DataFrame({"c": ["q"], "v": [2]})]
    return qv.concat(parts).pivot(columns="c", values="v")


def _merge_on_index_then_melt():
    left = qv.DataFrame({"a": [1, 2]}, index=["x", "y"])
    right = qv.DataFrame({"b": [3, 4]}, index=["y", "x"])
    return qv.merge(left, right, left_index=True, right_index=True).melt(ignore_index=False)


CHAINS = [
    # name, build, columns, index, index names, dtypes, rows
    ("merge then groupby-agg", _merge_then_agg,
     ["v"], ["a", "b"], ["g"], ["int64"], [[80], [20]]),
    ("concat then pivot", _concat_then_pivot,
     ["p", "q"], ["x", "y"], ["r"], ["int64", "int64"], [[1, 3], [2, 4]]),
    ("melt then pivot back", _melt_then_pivot_back,
     ["a", "b"], [1, 2], ["id"], ["float64", "float64"], [[1.0, 3.0], [2.0, 4.0]]),
    ("stack then unstack", _stack_then_unstack,
     [("v", "a"), ("v", "b")], ["x", "y"], ["r"], ["int64", "int64"], [[1, 3], [2, 4]]),
    ("get_dummies then from_dummies", _dummies_round_trip,
     ["c"], [0, 1, 2], [None], ["object"], [["a"], ["b"], ["a"]]),
    ("join on index then explode", _join_then_explode,
     ["lst", "w"], ["x", "x", "y"], [None], ["int64", "int64"], [[1, 10], [2, 10], [3, 20]]),
    ("concat then merge_asof", _concat_then_merge_asof,
     ["t", "x", "y"], [0, 1, 2, 3], [None], ["int64", "float64", "object"],
     [[1, 1.0, "p"], [5, 2.0, "p"], [10, 3.0, "q"], [20, 4.0, "r"]]),
    # Integer cells that no row fills are NaN, so the column is float64 and so is the stack.
    ("pivot with a gap then stack", _pivot_with_a_gap_then_stack,
     ["v"], [("x", "p"), ("x", "q"), ("y", "p"), ("y", "q")], ["r", "c"], ["float64"],
     [[1.0], [2.0], [3.0], ["NaN"]]),
    # An empty list explodes to one missing cell, which integers cannot hold.
    ("merge then explode an empty list", _merge_then_explode_with_empty_list,
     ["k", "l", "w"], [0, 0, 1], [None], ["int64", "float64", "object"],
     [[1, 1.0, "a"], [1, 2.0, "a"], [2, "NaN", "b"]]),
    # The row MultiIndex that stack and keyed concat build is grouped by its levels.
    ("stack then groupby a level", _stack_then_groupby_level,
     ["v"], ["a", "b"], [None], ["int64"], [[3], [7]]),
    ("keyed concat then groupby a level", _keyed_concat_then_groupby_level,
     ["x"], ["p", "q"], [None], ["int64"], [[3], [7]]),
    # Both routes go through a private helper column or row key that must not survive.
    ("concat then merge_asof on the indexes", _concat_then_merge_asof_on_indexes,
     ["x", "y"], [1, 5, 12], [None], ["float64", "float64"], [[1.0, "NaN"], [2.0, "NaN"], [3.0, 3.0]]),
    ("concat then pivot without index", _concat_then_pivot_without_index,
     ["p", "q"], [0], [None], ["int64", "int64"], [[1, 2]]),
    ("merge on index then melt", _merge_on_index_then_melt,
     ["variable", "value"], ["x", "y", "x", "y"], [None], ["object", "int64"],
     [["a", 1], ["a", 2], ["b", 4], ["b", 3]]),
]


@pytest.mark.parametrize("name, build, columns, index, index_names, dtypes, expected",
                         CHAINS, ids=[c[0] for c in CHAINS])
def test_chain_gives_exact_table(name, build, columns, index, index_names, dtypes, expected):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        out = build()
    assert list(out.columns) == columns
    assert list(out.index) == index
    assert list(out.index.names) == index_names
    assert [str(d) for d in out.dtypes] == dtypes
    assert rows(out) == expected
    assert private_names(out) == []


def test_chain_column_axis_names_survive():
    """The name of the pivoted key stays on the column axis through each chain."""
    assert _concat_then_pivot().columns.name == "c"
    assert _melt_then_pivot_back().columns.name == "variable"
    assert list(_stack_then_unstack().columns.names) == [None, None]


def test_chains_leave_their_inputs_alone():
    left = qv.DataFrame({"k": [1, 2], "v": [1.0, 2.0]})
    right = qv.DataFrame({"k": [2, 1], "w": ["b", "a"]})
    merged = qv.merge(left, right, on="k")
    long = qv.concat([merged, merged], ignore_index=True).melt(id_vars="k")
    assert rows(left) == [[1, 1.0], [2, 2.0]]
    assert rows(right) == [[2, "b"], [1, "a"]]
    assert rows(merged) == [[1, 1.0, "a"], [2, 2.0, "b"]]
    assert len(long) == 8 and private_names(long) == []


def _timed_frame():
    t = np.array(["2024-01-01T00:00", "2024-01-01T12:00", "2024-01-02T06:00", "2024-01-03T00:00"],
                 dtype="datetime64[ns]")
    return qv.DataFrame({"t": t, "v": [1, 2, 3, 4]})


@pytest.mark.parametrize("prepare, grouper", [
    (lambda df: df, lambda: qv.Grouper(key="t", freq="D")),
    (lambda df: df.set_index("t"), lambda: qv.Grouper(freq="D")),
    (lambda df: qv.concat([df.iloc[:2], df.iloc[2:]]), lambda: qv.Grouper(key="t", freq="12h")),
], ids=["key column", "row index", "after concat"])
def test_frequency_grouper_returns_resampler(prepare, grouper):
    source = prepare(_timed_frame())
    before = repr(source)
    assert isinstance(source.groupby(grouper()), qv.Resampler)
    assert repr(source) == before


def test_frequency_grouper_on_missing_key_names_it():
    with pytest.raises(KeyError, match="zz"):
        _timed_frame().groupby(qv.Grouper(key="zz", freq="D"))
