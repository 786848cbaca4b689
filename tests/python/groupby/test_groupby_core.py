"""DataFrame.groupby objects as a user meets them before any computation: the repr, ndim,
Grouper, column selection by subscript and attribute, repeated column labels and the
categories no row holds."""
import contextlib
import math
import warnings

import numpy as np
import pytest

import quorvin as qv


def _frame():
    return qv.DataFrame({"k": ["x", "y", "x"], "a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})


def _run(g, method, *args, **kwargs):
    """Calls a grouped method that another part of the library provides; skips while it is
    not there yet."""
    if method not in type(g).__dict__:
        pytest.skip(f"{type(g).__name__}.{method} is not available yet")
    try:
        return getattr(g, method)(*args, **kwargs)
    except qv.PanicException as e:  # a collaborator still stubbed
        if "not built yet" in str(e):
            pytest.skip(str(e))
        raise


def _with_unused_category():
    """Key k is categorical over x, y, z; no row holds y."""
    df = qv.DataFrame({"k": qv.Series(["x", "y", "z", "x"]).astype("category"), "v": [1, 2, 3, 4]})
    return df.iloc[[0, 2, 3]]


# ---- repr and ndim ----

@pytest.mark.parametrize("columns, by, text", [
    (["city", "v"], "city", 'DataFrameGroupBy(by=["city"])'),
    (["a", "b", "v"], ["a", "b"], 'DataFrameGroupBy(by=["a", "b"])'),
    (["b", "a", "v"], ["b", "a"], 'DataFrameGroupBy(by=["b", "a"])'),
    (['say "hi"', "v"], 'say "hi"', 'DataFrameGroupBy(by=["say \\"hi\\""])'),
    (["back\\slash", "v"], "back\\slash", 'DataFrameGroupBy(by=["back\\\\slash"])'),
    (["tab\there", "v"], "tab\there", 'DataFrameGroupBy(by=["tab\\there"])'),
])
def test_repr_lists_the_key_columns_quoted(columns, by, text):
    df = qv.DataFrame([[1, 2, 3][: len(columns)]], columns=columns)
    assert repr(df.groupby(by)) == text


def test_repr_ignores_selection_and_flags():
    g = _frame().groupby("k", sort=False, dropna=False, as_index=False)
    assert repr(g) == 'DataFrameGroupBy(by=["k"])'
    assert repr(g[["a", "b"]]) == 'DataFrameGroupBy(by=["k"])'


@pytest.mark.parametrize("make", [
    lambda df: df.groupby("k"),
    lambda df: df.groupby(["k", "a"]),
    lambda df: df.groupby("k")[["a"]],
    lambda df: df.groupby("k")[["a", "b"]],
])
def test_ndim_is_two(make):
    assert make(_frame()).ndim == 2


def test_dataframe_groupby_class_facts():
    g = _frame().groupby("k")
    cls = type(g)
    assert cls.__name__ == "DataFrameGroupBy"
    assert cls.__doc__ == "Python wrapper for Quorvin GroupBy."
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        g.ndim = 3


# ---- Grouper ----

@pytest.mark.parametrize("args, kwargs, fields, text", [
    ((), {}, (None, None, None, 0, False, True), "Grouper(key=None, freq=None, axis=0, sort=false)"),
    ((), {"key": "date", "freq": "ME"}, ("date", None, "ME", 0, False, True),
     'Grouper(key=Some("date"), freq=Some("ME"), axis=0, sort=false)'),
    (("k",), {}, ("k", None, None, 0, False, True), 'Grouper(key=Some("k"), freq=None, axis=0, sort=false)'),
    (("k", "lv", "D", 1, True, False), {}, ("k", "lv", "D", 1, True, False),
     'Grouper(key=Some("k"), freq=Some("D"), axis=1, sort=true)'),
    ((), {"level": "lv", "dropna": False}, (None, "lv", None, 0, False, False),
     "Grouper(key=None, freq=None, axis=0, sort=false)"),
    ((None, None, None, None, None, None), {}, (None, None, None, 0, False, True),
     "Grouper(key=None, freq=None, axis=0, sort=false)"),
    ((), {"key": 'q"uo\\te'}, ('q"uo\\te', None, None, 0, False, True),
     'Grouper(key=Some("q\\"uo\\\\te"), freq=None, axis=0, sort=false)'),
    ((), {"key": "a\nb", "axis": -7}, ("a\nb", None, None, -7, False, True),
     'Grouper(key=Some("a\\nb"), freq=None, axis=-7, sort=false)'),
])
def test_grouper_holds_and_shows_its_arguments(args, kwargs, fields, text):
    g = qv.Grouper(*args, **kwargs)
    assert (g.key, g.level, g.freq, g.axis, g.sort, g.dropna) == fields
    assert type(g.axis) is int and type(g.sort) is bool and type(g.dropna) is bool
    assert repr(g) == text


@pytest.mark.parametrize("kwargs, name", [
    ({"key": 1}, "key"),
    ({"level": 0}, "level"),
    ({"freq": 5}, "freq"),
    ({"axis": "x"}, "axis"),
    ({"axis": 1.5}, "axis"),
    ({"sort": 1}, "sort"),
    ({"dropna": "yes"}, "dropna"),
])
def test_grouper_refuses_wrong_kinds_naming_the_parameter(kwargs, name):
    with pytest.raises(TypeError, match=f"'{name}'"):
        qv.Grouper(**kwargs)


def test_grouper_refuses_unknown_keywords_and_extra_positionals():
    with pytest.raises(TypeError, match="unexpected keyword argument 'closed'"):
        qv.Grouper(closed="left")
    with pytest.raises(TypeError):
        qv.Grouper("k", None, None, 0, False, True, "extra")


def test_grouper_is_read_only_and_final():
    g = qv.Grouper("k")
    with pytest.raises(AttributeError):
        g.key = "j"
    with pytest.raises(TypeError):
        type("Sub", (qv.Grouper,), {})
    assert g.key == "k"


# ---- DataFrame.groupby: keys ----

@pytest.mark.parametrize("columns, by, error, arg", [
    (["k", "v"], "zz", KeyError, "zz"),
    (["k", "v"], ["k", "zz"], KeyError, "zz"),
    ([0, 1], "0", KeyError, "0"),
    ([0, 1], 5, KeyError, 5),
    (["k", "v"], [], ValueError, "No group keys passed!"),
])
def test_groupby_refuses_keys_that_name_no_column(columns, by, error, arg):
    df = qv.DataFrame([[1, 2]], columns=columns)
    with pytest.raises(error) as info:
        df.groupby(by)
    assert info.value.args == (arg,)


def test_groupby_by_an_integer_column_label():
    df = qv.DataFrame([[1, 2, 3], [1, 4, 5]], columns=[0, 1, 2])
    g = df.groupby(0)
    assert repr(g) == 'DataFrameGroupBy(by=["0"])'
    assert repr(g[[1]]) == 'DataFrameGroupBy(by=["0"])'


# ---- column selection ----

def test_one_column_gives_a_series_groupby():
    g = _frame().groupby("k")
    for sel in (g["a"], g.a):
        assert type(sel).__name__ == "SeriesGroupBy"
        assert repr(sel) == "SeriesGroupBy(series=a, by=k)"


@pytest.mark.parametrize("make, by", [
    (lambda df: df.groupby("k"), "k"),               # the keys themselves
    (lambda df: df.groupby("k", dropna=False), ""),   # per-row group codes, unnamed
    (lambda df: df.groupby(["k", "b"]), ""),
    (lambda df: df.groupby(["k", "b"], dropna=False), ""),
])
def test_selected_column_key_forms(make, by):
    assert repr(make(_frame())["a"]) == f"SeriesGroupBy(series=a, by={by})"


@pytest.mark.parametrize("key", [
    ["b", "a"],
    ("b", "a"),
    qv.Series(["b", "a"]),
    ["b", "a", "b"],
    ["k", "b", "a"],
])
def test_list_selection_gives_a_dataframe_groupby(key):
    g = _frame().groupby("k")
    sel = g[key]
    assert type(sel).__name__ == "DataFrameGroupBy"
    assert sel.ndim == 2
    res = _run(sel, "sum")
    # Keys first, then the chosen columns once each in the order asked.
    assert list(res.columns) == ["b", "a"]
    assert list(res.index) == ["x", "y"]
    assert res["a"].tolist() == [4, 2]


def test_list_selection_keeps_keys_as_columns_once():
    sel = _frame().groupby("k", as_index=False)[["b", "k", "a", "a"]]
    res = _run(sel, "sum")
    assert list(res.columns) == ["k", "b", "a"]


@pytest.mark.parametrize("key, error, text", [
    ("zz", KeyError, "Column not found: zz"),
    (["zz", "a", "yy"], KeyError, "Columns not found: 'zz', 'yy'"),
    (("a", "zz"), KeyError, "Columns not found: 'zz'"),
    (5, TypeError, "groupby column selection must be a column name or a list of column names"),
    (2.5, TypeError, "groupby column selection must be a column name or a list of column names"),
    (b"a", TypeError, "groupby column selection must be a column name or a list of column names"),
    (("a", 1), TypeError, "groupby column selection must be a column name or a list of column names"),
    (None, TypeError, "groupby column selection must be a column name or a list of column names"),
])
def test_selection_refusals(key, error, text):
    g = _frame().groupby("k")
    with pytest.raises(error) as info:
        g[key]
    assert info.value.args == (text,)


def test_attribute_access_misses():
    g = _frame().groupby("k")
    with pytest.raises(AttributeError) as info:
        g.zz
    assert str(info.value) == "'DataFrameGroupBy' object has no attribute 'zz'"
    assert not hasattr(g, "zz")
    with pytest.raises(AttributeError):
        getattr(g, "")


def test_column_named_like_a_method():
    df = qv.DataFrame({"k": [1, 1, 2], "sum": [1, 2, 3], "ndim": [0, 0, 0]})
    g = df.groupby("k")
    assert repr(g["sum"]) == "SeriesGroupBy(series=sum, by=k)"
    assert repr(g["ndim"]) == "SeriesGroupBy(series=ndim, by=k)"
    # Members of the class win over columns of the same name.
    assert g.ndim == 2
    if "sum" not in type(g).__dict__:
        pytest.skip("DataFrameGroupBy.sum is not available yet")
    assert callable(g.sum)
    assert type(g.sum).__name__ != "SeriesGroupBy"


@pytest.mark.parametrize("flags, keys, a", [
    ({"sort": False}, ["y", "x"], [2, 4]),
    ({"dropna": False}, ["x", "y", None], [4, 2, 5]),
    ({"sort": False, "dropna": False}, ["y", "x", None], [2, 4, 5]),
])
def test_selection_keeps_the_grouping_flags(flags, keys, a):
    df = qv.DataFrame({"k": ["y", "x", "x", None], "a": [2, 1, 3, 5], "b": [1.0, 2.0, 3.0, 4.0]})
    res = _run(df.groupby("k", **flags)[["a"]], "sum")
    got = [None if isinstance(v, float) and math.isnan(v) else v for v in res.index]
    assert got == keys
    assert res["a"].tolist() == a
    assert list(res.columns) == ["a"]


def test_selection_keeps_as_index_false():
    res = _run(_frame().groupby("k", as_index=False)[["a"]], "sum")
    assert list(res.columns) == ["k", "a"]
    assert res["k"].tolist() == ["x", "y"]


def test_selection_leaves_the_groupby_unchanged():
    g = _frame().groupby("k")
    g[["a"]]
    g["b"]
    res = _run(g, "sum")
    assert list(res.columns) == ["a", "b"]


# ---- repeated column labels ----

def _repeated():
    return qv.DataFrame([["x", 1, 10, 0.5], ["y", 2, 20, 1.5], ["x", 3, 30, 2.5]], columns=["k", "v", "v", "w"])


def test_repeated_label_selects_every_column_bearing_it():
    g = _repeated().groupby("k")
    for sel in (g["v"], g.v, g[["v"]], g[["v", "v"]]):
        assert type(sel).__name__ == "DataFrameGroupBy"
        assert sel.ndim == 2
    assert repr(g["w"]) == "SeriesGroupBy(series=w, by=k)"
    assert repr(g.k) == "SeriesGroupBy(series=k, by=k)"


def test_repeated_labels_come_back_in_results():
    g = _repeated().groupby("k")
    res = _run(g["v"], "sum")
    assert list(res.columns) == ["v", "v"]
    assert res.iloc[:, 0].tolist() == [4, 2]
    assert res.iloc[:, 1].tolist() == [40, 20]
    whole = _run(g, "sum")
    assert list(whole.columns) == ["v", "v", "w"]


def test_repeated_integer_labels_come_back_as_integers():
    df = qv.DataFrame([[1, 2, 3], [1, 4, 5], [2, 6, 7]], columns=[0, 1, 1])
    g = df.groupby(0)
    assert type(g[[1]]).__name__ == "DataFrameGroupBy"
    res = _run(g, "sum")
    assert list(res.columns) == [1, 1]


def test_key_naming_a_repeated_column_is_refused():
    with pytest.raises(ValueError) as info:
        _repeated().groupby("v")
    assert info.value.args == ("Grouper for 'v' not 1-dimensional",)
    with pytest.raises(ValueError, match="Grouper for 'v' not 1-dimensional"):
        _repeated().groupby(["k", "v"])


def test_repeated_label_missing_from_list_selection():
    g = _repeated().groupby("k")
    with pytest.raises(KeyError) as info:
        g[["v", "zz"]]
    assert info.value.args == ("Columns not found: 'zz'",)


# ---- categories no row holds ----

@pytest.mark.parametrize("observed, refused", [
    (None, True),
    (False, True),
    (True, False),
])
def test_unused_categories_follow_observed(observed, refused):
    df = _with_unused_category()
    kwargs = {} if observed is None else {"observed": observed}

    def default_warns():
        if observed is not None:
            return contextlib.nullcontext()
        return pytest.warns(FutureWarning, match="The default of observed=False is deprecated")

    with default_warns():
        g = df.groupby("k", dropna=False, **kwargs)
    if refused:
        with pytest.raises(NotImplementedError) as info:
            g["v"]
        assert str(info.value) == (
            "selecting a column from DataFrame.groupby(dropna=False) by a category key with unused "
            "categories is not supported by quorvin yet")
        with pytest.raises(NotImplementedError):
            g.v
    else:
        assert repr(g["v"]) == "SeriesGroupBy(series=v, by=)"
    # With dropna the key itself is handed on, unused categories and all.
    with default_warns():
        g = df.groupby("k", **kwargs)
    assert repr(g["v"]) == "SeriesGroupBy(series=v, by=k)"


def test_every_category_used_means_none_unused():
    df = qv.DataFrame({"k": qv.Series(["x", "y", "x"]).astype("category"), "v": [1, 2, 3]})
    assert repr(df.groupby("k", dropna=False, observed=False)["v"]) == "SeriesGroupBy(series=v, by=)"


def test_unused_categories_counted_as_groups():
    g = _with_unused_category().groupby("k", observed=False)
    if "ngroups" not in type(g).__dict__:
        pytest.skip("DataFrameGroupBy.ngroups is not available yet")
    assert g.ngroups == 3
    assert _with_unused_category().groupby("k", observed=True).ngroups == 2


def test_several_keys_with_a_category_need_observed():
    df = _with_unused_category()
    df = qv.DataFrame({"k": df["k"], "j": [1, 2, 3], "v": [1, 2, 3]})
    for kwargs in ({}, {"observed": False}):
        # The default's warning comes before the refusal.
        with warnings.catch_warnings(record=True) as seen, pytest.raises(NotImplementedError) as info:
            warnings.simplefilter("always")
            df.groupby(["k", "j"], **kwargs)
        future = [w for w in seen if issubclass(w.category, FutureWarning)]
        assert len(future) == (0 if kwargs else 1)
        assert str(info.value) == (
            "groupby over several keys, one a category, with observed=False (dizuro adds the unused "
            "combinations) is not supported by quorvin yet")
    assert repr(df.groupby(["k", "j"], observed=True)) == 'DataFrameGroupBy(by=["k", "j"])'


def test_observed_must_be_a_bool():
    with pytest.raises(TypeError, match="'observed'"):
        _frame().groupby("k", observed="yes")


@pytest.mark.parametrize("make_key", [
    lambda: _frame()[["b", "a"]].columns,
    lambda: {"b": 0, "a": 1},
    lambda: np.array(["b", "a"]),
])
def test_other_list_likes_select_columns(make_key):
    res = _run(_frame().groupby("k")[make_key()], "sum")
    assert list(res.columns) == ["b", "a"]


def test_list_selection_by_integer_labels():
    df = qv.DataFrame([[1, 2, 3], [1, 4, 5], [2, 6, 7]], columns=[0, 1, 2])
    g = df.groupby(0)
    with pytest.raises(KeyError) as info:
        g[[2, 9]]
    assert info.value.args == ("Columns not found: '9'",)
    res = _run(g[[2]], "sum")
    assert list(res.columns) == [2]
    assert res[2].tolist() == [8, 7]


def test_selection_of_a_selection():
    sel = _frame().groupby("k")[["a", "b"]]
    assert repr(sel["a"]) == "SeriesGroupBy(series=a, by=k)"
    res = _run(sel[["b"]], "sum")
    assert list(res.columns) == ["b"]
