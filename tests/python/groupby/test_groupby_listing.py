"""What a DataFrameGroupBy tells about its groups (keys, groups, indices, iteration,
dtypes) and the counting methods size, ngroup, cumcount and value_counts."""
import warnings

import numpy as np
import pytest

import quorvin as qv


def _abc():
    return qv.DataFrame({"k": ["a", "a", "b"], "v": [1, 2, 3]})


def _with_unused_category():
    """Key k is categorical over x, y, z; no row holds y."""
    df = qv.DataFrame({"k": qv.Series(["x", "y", "z", "x"]).astype("category"), "v": [1, 2, 3, 4]})
    return df.iloc[[0, 2, 3]]


# ---- keys, grouper, level, ngroups ----

@pytest.mark.parametrize("by, keys, grouper", [
    ("k", "k", ["k"]),
    (["k"], "k", ["k"]),
    (["k", "v"], ["k", "v"], ["k", "v"]),
    (["v", "k"], ["v", "k"], ["v", "k"]),
])
def test_keys_grouper_and_level(by, keys, grouper):
    g = _abc().groupby(by)
    assert g.keys == keys
    assert g.grouper == grouper
    assert g.level is None


@pytest.mark.parametrize("make, n", [
    (lambda: _abc().groupby("k"), 2),
    (lambda: _abc().groupby(["k", "v"]), 3),
    (lambda: qv.DataFrame({"k": [1.0, None, 1.0]}).groupby("k"), 1),
    (lambda: qv.DataFrame({"k": [1.0, None, 1.0]}).groupby("k", dropna=False), 2),
    (lambda: _with_unused_category().groupby("k", observed=False), 3),
])
def test_ngroups_counts_groups_and_unused_categories(make, n):
    assert make().ngroups == n


# ---- groups and indices ----

def test_groups_prints_row_labels_per_key():
    g = _abc().groupby("k")
    groups = g.groups
    assert type(groups).__name__ == "PrettyDict"
    assert type(groups).__module__ == "quorvin"
    assert "groups" in type(groups).__doc__
    assert isinstance(groups, dict)
    assert repr(groups) == "{'a': [0, 1], 'b': [2]}"
    assert list(groups["a"]) == [0, 1]


def test_groups_keys_are_python_values_indices_keys_numpy_scalars():
    df = qv.DataFrame({"k": [2, 1, 2], "f": [0.5, 0.5, 1.5], "v": [1, 2, 3]})
    groups = df.groupby("k").groups
    indices = df.groupby("k").indices
    assert [type(k) for k in groups] == [int, int]
    assert [type(k) for k in indices] == [np.int64, np.int64]
    assert list(indices) == [1, 2]
    assert indices[2].dtype == np.int64
    assert indices[2].tolist() == [0, 2]
    by_two = df.groupby(["k", "f"])
    assert list(by_two.groups) == [(1, 0.5), (2, 0.5), (2, 1.5)]
    assert [type(x) for x in next(iter(by_two.groups))] == [int, float]
    assert [type(x) for x in next(iter(by_two.indices))] == [np.int64, np.float64]


def test_groups_values_carry_the_row_labels():
    df = qv.DataFrame({"k": ["a", "b", "a"], "v": [1, 2, 3]}, index=["r0", "r1", "r2"])
    assert repr(df.groupby("k").groups) == "{'a': ['r0', 'r2'], 'b': ['r1']}"
    assert repr(df.groupby(["k", "v"]).groups) == "{('a', 1): ['r0'], ('a', 3): ['r2'], ('b', 2): ['r1']}"


def test_groups_print_at_most_100_entries_and_100_labels():
    many_groups = qv.DataFrame({"k": list(range(150))}).groupby("k").groups
    text = repr(many_groups)
    assert text.endswith("98: [98], 99: [99], ...}")
    assert text.count(":") == 100
    one_big_group = repr(qv.DataFrame({"k": [7] * 150}).groupby("k").groups)
    assert one_big_group.endswith(", 98, 99, ...]}")


@pytest.mark.parametrize("sort, order", [(True, ["x", "y", "z"]), (False, ["x", "z", "y"])])
def test_groups_and_indices_hold_unused_categories(sort, order):
    g = _with_unused_category().groupby("k", observed=False, sort=sort)
    assert list(g.groups) == order
    assert list(g.groups["y"]) == []
    assert list(g.groups["x"]) == [0, 3]
    assert list(g.indices) == order
    assert g.indices["y"].dtype == np.int64 and len(g.indices["y"]) == 0
    assert g.indices["x"].tolist() == [0, 2]
    # Iteration sees the observed groups only.
    assert [k for k, _ in g] == [k for k in order if k != "y"]


def test_groups_of_missing_keys_follow_dropna():
    df = qv.DataFrame({"k": [1.0, None, 2.0]})
    assert list(df.groupby("k").indices) == [1.0, 2.0]
    kept = df.groupby("k", dropna=False).indices
    assert len(kept) == 3
    assert kept[1.0].tolist() == [0] and kept[2.0].tolist() == [2]


# ---- iteration ----

def test_iteration_yields_key_and_frame_pairs():
    pairs = list(_abc().groupby("k"))
    assert [k for k, _ in pairs] == ["a", "b"]
    first = pairs[0][1]
    assert isinstance(first, qv.DataFrame)
    assert list(first.columns) == ["k", "v"]
    assert list(first.index) == [0, 1]
    assert list(first["v"]) == [1, 2]
    assert list(pairs[1][1].index) == [2]


@pytest.mark.parametrize("sort, keys", [(True, ["a", "b", "c"]), (False, ["c", "a", "b"])])
def test_iteration_order_follows_sort(sort, keys):
    df = qv.DataFrame({"k": ["c", "a", "c", "b"], "v": [1, 2, 3, 4]})
    assert [k for k, _ in df.groupby("k", sort=sort)] == keys


def test_iteration_by_several_keys_gives_tuples_of_numpy_scalars():
    df = qv.DataFrame({"k": ["a", "a", "b"], "n": [1, 2, 1], "v": [1.0, 2.0, 3.0]})
    keys = [k for k, _ in df.groupby(["k", "n"])]
    assert keys == [("a", 1), ("a", 2), ("b", 1)]
    assert type(keys[0][1]) is np.int64


def test_iteration_is_fixed_when_it_starts():
    df = _abc()
    it = iter(df.groupby("k"))
    df["v"] = [10, 20, 30]
    assert list(next(it)[1]["v"]) == [1, 2]


# ---- dtypes ----

def test_dtypes_warns_and_lists_the_dtypes_per_group():
    df = qv.DataFrame({"k": ["a", "a", "b"], "i": [1, 2, 3], "f": [1.0, 2.0, 3.0]})
    with pytest.warns(FutureWarning, match="DataFrameGroupBy.dtypes is deprecated and will be removed in a future "
                                           "version. Check the dtypes on the base object instead"):
        out = df.groupby("k").dtypes
    assert list(out.columns) == ["k", "i", "f"]
    assert list(out.index) == ["a", "b"]
    assert out.index.name == "k"
    assert list(out["i"]) == [np.dtype("int64")] * 2
    assert list(out["f"]) == [np.dtype("float64")] * 2


def test_dtypes_without_as_index_has_a_range_index():
    with pytest.warns(FutureWarning):
        out = _abc().groupby("k", as_index=False).dtypes
    assert list(out.index) == [0, 1]


def test_dtypes_warning_turned_into_an_error_ends_the_call():
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning):
            _abc().groupby("k").dtypes


# ---- ngroup and cumcount ----

@pytest.mark.parametrize("method, kwargs, values", [
    ("ngroup", {}, [1, 0, 1, 2]),
    ("ngroup", {"ascending": None}, [1, 0, 1, 2]),
    ("ngroup", {"ascending": False}, [1, 2, 1, 0]),
    ("cumcount", {}, [0, 0, 1, 0]),
    ("cumcount", {"ascending": False}, [1, 0, 0, 0]),
])
def test_row_numbering(method, kwargs, values):
    df = qv.DataFrame({"k": ["b", "a", "b", "c"], "v": [1, 2, 3, 4]}, index=[10, 11, 12, 13])
    out = getattr(df.groupby("k"), method)(**kwargs)
    assert isinstance(out, qv.Series)
    assert list(out) == values
    assert list(out.index) == [10, 11, 12, 13]


def test_row_numbering_ignores_the_selection():
    g = _abc().groupby("k")[["v"]]
    assert list(g.ngroup()) == [0, 0, 1]
    assert list(g.cumcount()) == [0, 1, 0]


@pytest.mark.parametrize("method, value", [("cumcount", None), ("cumcount", 1), ("ngroup", "yes")])
def test_row_numbering_refuses_a_non_bool_ascending(method, value):
    with pytest.raises(TypeError, match="ascending"):
        getattr(_abc().groupby("k"), method)(ascending=value)


def test_ngroup_refuses_unused_categories_while_cumcount_answers():
    g = _with_unused_category().groupby("k", observed=False)
    with pytest.raises(NotImplementedError, match="DataFrameGroupBy.ngroup"):
        g.ngroup()
    assert list(g.cumcount()) == [0, 0, 1]


# ---- size ----

def test_size_counts_rows_under_the_key_index():
    out = _abc().groupby("k").size()
    assert isinstance(out, qv.Series)
    assert list(out) == [2, 1]
    assert list(out.index) == ["a", "b"]
    assert out.index.name == "k"
    assert out.name is None


def test_size_without_as_index_is_a_frame():
    out = _abc().groupby("k", as_index=False).size()
    assert isinstance(out, qv.DataFrame)
    assert list(out.columns) == ["k", "size"]
    assert list(out["k"]) == ["a", "b"]
    assert list(out["size"]) == [2, 1]
    assert list(out.index) == [0, 1]


def test_size_over_several_keys_has_a_multiindex():
    df = qv.DataFrame({"a": [1, 1, 2, 1], "b": ["x", "x", "y", "z"]})
    out = df.groupby(["a", "b"]).size()
    assert list(out) == [2, 1, 1]
    assert list(out.index) == [(1, "x"), (1, "z"), (2, "y")]
    flat = df.groupby(["a", "b"], as_index=False).size()
    assert list(flat.columns) == ["a", "b", "size"]
    assert list(flat["b"]) == ["x", "z", "y"]


@pytest.mark.parametrize("dropna, counts", [(True, [2, 1]), (False, [2, 1, 1])])
def test_size_counts_missing_values_and_follows_dropna(dropna, counts):
    df = qv.DataFrame({"k": [1.0, 1.0, 2.0, None], "v": [None, None, 1.0, 2.0]})
    assert list(df.groupby("k", dropna=dropna).size()) == counts


def test_size_of_an_empty_frame():
    out = qv.DataFrame({"k": [], "v": []}).groupby("k").size()
    assert len(out) == 0
    assert out.dtype == np.dtype("int64")


@pytest.mark.parametrize("sort, labels, counts", [
    (True, ["x", "y", "z"], [2, 0, 1]),
    (False, ["x", "z", "y"], [2, 1, 0]),
])
def test_size_lists_unused_categories_with_zero(sort, labels, counts):
    out = _with_unused_category().groupby("k", observed=False, sort=sort).size()
    assert list(out.index) == labels
    assert list(out) == counts


# ---- value_counts ----

def _kv():
    return qv.DataFrame({"k": ["a", "a", "b", "b", "b", "a"], "v": ["x", "y", "x", "x", "z", "y"]})


@pytest.mark.parametrize("gb_sort, kwargs, rows", [
    # key groups in key order, each by count (descending)
    (True, {}, [("a", "y", 2), ("a", "x", 1), ("b", "x", 2), ("b", "z", 1)]),
    (True, {"ascending": True}, [("a", "x", 1), ("a", "y", 2), ("b", "z", 1), ("b", "x", 2)]),
    # size order within key order
    (True, {"sort": False}, [("a", "x", 1), ("a", "y", 2), ("b", "x", 2), ("b", "z", 1)]),
    # count order across key groups; ties keep first appearance
    (False, {}, [("a", "y", 2), ("b", "x", 2), ("a", "x", 1), ("b", "z", 1)]),
    (False, {"ascending": True}, [("a", "x", 1), ("b", "z", 1), ("a", "y", 2), ("b", "x", 2)]),
])
def test_value_counts_orders(gb_sort, kwargs, rows):
    out = _kv().groupby("k", sort=gb_sort).value_counts(**kwargs)
    assert out.name == "count"
    assert [(*key, n) for key, n in zip(out.index, out)] == rows


def test_value_counts_normalize_gives_shares_of_each_key_group():
    out = _kv().groupby("k").value_counts(normalize=True)
    assert out.name == "proportion"
    shares = dict(zip(out.index, out))
    assert shares[("a", "y")] == pytest.approx(2 / 3)
    assert shares[("b", "z")] == pytest.approx(1 / 3)
    for key in ("a", "b"):
        assert sum(v for (k, _), v in shares.items() if k == key) == pytest.approx(1.0)


def test_value_counts_subset_and_several_counted_columns():
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": [1, 1, 2], "w": [5, 6, 5]})
    full = df.groupby("k").value_counts()
    assert list(full.index) == [("a", 1, 5), ("a", 1, 6), ("b", 2, 5)]
    only_v = df.groupby("k").value_counts(subset=["v", "v"])
    assert list(only_v.index) == [("a", 1), ("b", 2)]
    assert list(only_v) == [2, 1]
    per_key = df.groupby("k").value_counts(subset=[])
    assert list(per_key.index) == ["a", "b"]
    assert list(per_key) == [2, 1]


def test_value_counts_without_as_index_is_a_frame():
    out = _kv().groupby("k", as_index=False).value_counts(normalize=True)
    assert list(out.columns) == ["k", "v", "proportion"]
    assert list(out.index) == [0, 1, 2, 3]
    assert list(out["v"]) == ["y", "x", "x", "z"]


@pytest.mark.parametrize("subset, message", [
    (["k"], "Keys {'k'} in subset cannot be in the groupby column keys."),
    (["v", "k", "zz"], "Keys {'k'} in subset cannot be in the groupby column keys."),
    (["zz", "v", "yy"], "Keys {'zz', 'yy'} in subset do not exist in the DataFrame."),
])
def test_value_counts_subset_refusals(subset, message):
    with pytest.raises(ValueError) as err:
        _kv().groupby("k").value_counts(subset=subset)
    assert str(err.value) == message


@pytest.mark.parametrize("kwargs, name", [
    ({"subset": "v"}, "subset"),
    ({"subset": [1]}, "subset"),
    ({"normalize": None}, "normalize"),
    ({"sort": 1}, "sort"),
    ({"ascending": "no"}, "ascending"),
    ({"dropna": None}, "dropna"),
])
def test_value_counts_argument_types(kwargs, name):
    with pytest.raises(TypeError, match=name):
        _kv().groupby("k").value_counts(**kwargs)


@pytest.mark.parametrize("gb_dropna, dropna, rows", [
    (True, True, [(1.0, 1.5, 1)]),
    (True, False, [(1.0, 1.5, 1), (1.0, None, 1)]),
    (False, True, [(1.0, 1.5, 1), (None, 2.5, 1)]),
    (False, False, [(1.0, 1.5, 1), (1.0, None, 1), (None, 2.5, 1)]),
])
def test_value_counts_dropna(gb_dropna, dropna, rows):
    df = qv.DataFrame({"k": [1.0, 1.0, None], "v": [1.5, None, 2.5]})
    out = df.groupby("k", dropna=gb_dropna).value_counts(dropna=dropna)

    def plain(x):
        return None if x != x else x

    assert sorted(((plain(a), plain(b), n) for (a, b), n in zip(out.index, out)), key=repr) == sorted(rows, key=repr)


def test_value_counts_refuses_unused_categories():
    with pytest.raises(NotImplementedError, match="value_counts"):
        _with_unused_category().groupby("k", observed=False).value_counts()


def test_size_without_as_index_keeps_unused_categories_as_rows():
    out = _with_unused_category().groupby("k", observed=False, as_index=False).size()
    assert list(out.columns) == ["k", "size"]
    assert list(out["k"]) == ["x", "y", "z"]
    assert list(out["size"]) == [2, 0, 1]


class _Loud:
    def __str__(self):
        raise ValueError("cannot print me")


@pytest.mark.parametrize("value, text", [
    (("x",), "('x',)"),
    (("x", 1), "('x', 1)"),
    # below depth 3 items print by str
    ([["a", ["b", ["c"]]]], "[[a, ['b', ['c']]]]"),
    (2.5, "2.5"),
])
def test_groups_printing_of_nested_values(value, text):
    groups = qv.DataFrame({"k": ["a"]}).groupby("k").groups
    groups["a"] = value
    assert repr(groups) == "{'a': " + text + "}"


def test_groups_printing_error_becomes_the_python_error():
    groups = _abc().groupby("k").groups
    groups["b"] = _Loud()
    with pytest.raises(ValueError, match="cannot print me"):
        repr(groups)


def test_groups_over_a_row_multiindex_hold_the_row_tuples():
    df = qv.DataFrame({"a": [1, 1, 2], "b": ["x", "y", "x"], "k": ["p", "q", "p"]}).set_index(["a", "b"])
    groups = df.groupby("k").groups
    assert type(groups["p"]).__name__ == "MultiIndex"
    assert list(groups["p"]) == [(1, "x"), (2, "x")]
    assert list(groups["q"]) == [(1, "y")]
