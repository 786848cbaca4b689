"""Group keys without a name (arrays, lists, unnamed Series or Index, callables, mappings,
unnamed levels) give results whose row index has no name: no name line in the repr,
"index" (or "level_<k>") from reset_index, and never the private column behind the key."""
import numpy as np
import pytest

import quorvin as qv

LABELS = ["p", "q", "p", "q"]


def _frame():
    return qv.DataFrame({"k": ["x", "y", "x", "y"], "a": [1, 2, 3, 4], "b": [1.0, 2.0, 3.0, 4.0]})


UNNAMED_KEYS = {
    "ndarray": lambda: np.array(LABELS),
    "series": lambda: qv.Series(LABELS),
    "index": lambda: qv.Series(LABELS, index=LABELS).index,
    "callable": lambda: (lambda i: "p" if i % 2 == 0 else "q"),
    "mapping": lambda: {0: "p", 1: "q", 2: "p", 3: "q"},
}

# Methods whose result is labelled by the groups.
GROUPED = {
    "sum": lambda g: g.sum(),
    "mean": lambda g: g[["a", "b"]].mean(),
    "size": lambda g: g.size(),
    "count": lambda g: g.count(),
    "agg_name": lambda g: g.agg("sum"),
    "agg_list": lambda g: g[["a", "b"]].agg(["sum", "max"]),
    "agg_dict": lambda g: g.agg({"a": "sum", "b": "max"}),
    "describe": lambda g: g[["a"]].describe(),
    "apply": lambda g: g[["a", "b"]].apply(lambda part: part["a"].sum()),
    "value_counts": lambda g: g[["a"]].value_counts(),
    "first": lambda g: g.first(),
    "nunique": lambda g: g.nunique(),
}

# Methods whose result keeps the frame's own rows.
ROW_SHAPED = {
    "head": lambda g: g.head(1),
    "tail": lambda g: g.tail(1),
    "nth": lambda g: g.nth(0),
    "ngroup": lambda g: g.ngroup(),
    "cumcount": lambda g: g.cumcount(),
}


def _no_private_text(result):
    text = repr(result)
    assert "__qv" not in text
    if isinstance(result, qv.DataFrame):
        assert not any("__qv" in str(c) for c in result.columns)


def _flat(result):
    """The result with its row index moved into columns (a Series goes through a frame)."""
    if isinstance(result, qv.Series):
        result = result.to_frame()
    return result.reset_index()


def _first_columns(frame, n):
    """The first n column labels, the outer part of a tuple label."""
    return [c[0] if isinstance(c, tuple) else c for c in list(frame.columns)[:n]]


@pytest.mark.parametrize("method", sorted(GROUPED))
@pytest.mark.parametrize("kind", sorted(UNNAMED_KEYS))
def test_one_unnamed_key_names_nothing(kind, method):
    result = GROUPED[method](_frame().groupby(UNNAMED_KEYS[kind]()))
    _no_private_text(result)
    assert result.index.names[0] is None
    if len(result.index.names) == 1:
        assert result.index.name is None
    assert "None" not in repr(result)
    flat = _flat(result)
    first = "index" if len(result.index.names) == 1 else "level_0"
    assert _first_columns(flat, 1) == [first]
    assert "None" not in [str(c) for c in flat.columns]
    _no_private_text(flat)


@pytest.mark.parametrize("method", sorted(ROW_SHAPED))
@pytest.mark.parametrize("kind", sorted(UNNAMED_KEYS))
def test_row_shaped_results_hide_the_key(kind, method):
    result = ROW_SHAPED[method](_frame().groupby(UNNAMED_KEYS[kind]()))
    _no_private_text(result)
    assert result.index.name is None
    assert "None" not in repr(result)


@pytest.mark.parametrize("kind", sorted(UNNAMED_KEYS))
def test_listing_and_iteration_show_the_values_only(kind):
    g = _frame().groupby(UNNAMED_KEYS[kind]())
    assert sorted(g.groups) == ["p", "q"]
    assert sorted(g.indices) == ["p", "q"]
    assert [key for key, _ in g] == ["p", "q"]
    for _, part in g:
        _no_private_text(part)
        assert list(part.columns) == ["k", "a", "b"]
    _no_private_text(g.get_group("p"))


@pytest.mark.parametrize(
    "keys, names, flat",
    [
        ([np.array(LABELS), "k"], [None, "k"], ["level_0", "k"]),
        (["k", qv.Series(LABELS)], ["k", None], ["k", "level_1"]),
        ([np.array(LABELS), list(LABELS)], [None, None], ["level_0", "level_1"]),
        ([qv.Series(LABELS, name="s"), np.array(LABELS)], ["s", None], ["s", "level_1"]),
    ],
)
@pytest.mark.parametrize("method", ["sum", "size", "agg_dict", "apply", "value_counts"])
def test_several_keys_name_only_the_named(keys, names, flat, method):
    result = GROUPED[method](_frame().groupby(keys))
    assert list(result.index.names)[: len(names)] == names
    _no_private_text(result)
    assert "None" not in repr(result)
    out = _flat(result)
    assert _first_columns(out, 2) == flat
    _no_private_text(out)


@pytest.mark.parametrize("method", ["sum", "size", "mean", "agg_list"])
def test_unnamed_level_names_nothing(method):
    df = _frame().set_index(qv.Series(LABELS, index=LABELS).index)
    result = GROUPED[method](df.groupby(level=0))
    assert result.index.name is None
    assert "None" not in repr(result)
    assert _first_columns(_flat(result), 1) == ["index"]
    _no_private_text(result)


@pytest.mark.parametrize(
    "key, name",
    [
        ("k", "k"),
        (qv.Series(["x", "y", "x", "y"], name="s"), "s"),
        (qv.Series(["x", "y", "x", "y"], name=7), 7),
        (qv.DataFrame({"ix": ["x", "y", "x", "y"]}).set_index("ix").index, "ix"),
    ],
)
@pytest.mark.parametrize("method", ["sum", "size", "agg_dict", "describe", "apply", "value_counts"])
def test_named_keys_keep_their_names(key, name, method):
    result = GROUPED[method](_frame().groupby(key))
    assert result.index.names[0] == name
    assert str(name) in "\n".join(repr(result).splitlines()[:3])
    assert [str(c) for c in _first_columns(_flat(result), 1)] == [str(name)]


def test_named_level_keeps_its_name():
    df = _frame().assign(lv=LABELS).set_index("lv")
    result = df.groupby(level="lv").sum()
    assert result.index.name == "lv"
    assert _first_columns(_flat(result), 1) == ["lv"]
