"""DataFrameGroupBy.agg / aggregate and describe, as a user calls them."""

import math
import warnings

import numpy as np
import pytest

import quorvin as qv

NOT_SUPPORTED = " is not supported by quorvin yet"
NAMED_AGG_ERROR = "Must provide 'func' or tuples of '(column, aggfunc)."
DESCRIPTION_ERROR = "agg expects a function name, a list of them, or a dict of column -> name(s)"


def frame():
    return qv.DataFrame({"k": ["x", "x", "y"], "a": [1, 2, 5], "b": [10.0, 20.0, 40.0]})


def grouped(**options):
    return frame().groupby("k", **options)


def needs_module_attr(owner, name):
    if not hasattr(owner, name):
        pytest.skip(f"{getattr(owner, '__name__', owner)}.{name} does not exist yet")


def needs_python_road():
    needs_module_attr(qv, "concat")
    series_groupby = getattr(qv, "SeriesGroupBy", None) or qv.core.groupby.SeriesGroupBy
    if not hasattr(series_groupby, "agg"):
        pytest.skip("SeriesGroupBy.agg does not exist yet")


def column_values(result, label):
    return list(result[label])


# ---- refusals ----

ARGS_FOR_FUNCTION = "DataFrameGroupBy.agg with arguments for the function" + NOT_SUPPORTED


@pytest.mark.parametrize(
    ("args", "kwargs", "exc", "message"),
    [
        ((), {}, TypeError, NAMED_AGG_ERROR),
        ((None,), {}, TypeError, NAMED_AGG_ERROR),
        ((), {"out": ("a", "sum", 1)}, TypeError, NAMED_AGG_ERROR),
        ((), {"out": "a"}, TypeError, NAMED_AGG_ERROR),
        ((), {"out": ("a", 3)}, TypeError, NAMED_AGG_ERROR),
        (("size",), {}, ValueError, "unsupported groupby aggregation 'size'"),
        (("Sum",), {}, ValueError, "unsupported groupby aggregation 'Sum'"),
        (("quantile",), {}, ValueError, "unsupported groupby aggregation 'quantile'"),
        ((3,), {}, TypeError, DESCRIPTION_ERROR),
        (({"a": 3},), {}, TypeError, DESCRIPTION_ERROR),
        (({"a": ["sum", 3]},), {}, TypeError, DESCRIPTION_ERROR),
        ((["min", ("hi", "max")],), {}, TypeError, DESCRIPTION_ERROR),
        (({"zz": "sum", "yy": "sum"},), {}, KeyError, "Column(s) ['zz', 'yy'] do not exist"),
        (({"a": "sum", "zz": ["sum"]},), {}, KeyError, "Column(s) ['zz'] do not exist"),
        ((None, 1), {}, NotImplementedError, ARGS_FOR_FUNCTION),
        ((["sum"], 1), {}, NotImplementedError, ARGS_FOR_FUNCTION),
        (({"a": "sum"},), {"numeric_only": True}, NotImplementedError, ARGS_FOR_FUNCTION),
    ],
)
@pytest.mark.parametrize("method", ["agg", "aggregate"])
def test_refusals(method, args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        getattr(grouped(), method)(*args, **kwargs)
    text = info.value.args[0]
    assert text == message


@pytest.mark.parametrize("method", ["agg", "aggregate"])
def test_signature_is_shown(method):
    import inspect

    assert str(inspect.signature(getattr(qv.DataFrameGroupBy, method))) == "(self, /, func=None, *args, **kwargs)"


def test_text_dict_key_is_required():
    with pytest.raises(TypeError, match="cannot be converted to 'PyString'"):
        grouped().agg({1: "sum"})


def repeated_labels():
    return qv.DataFrame([[1, 2, 3.0], [1, 4, 5.0], [2, 6, 7.0]], columns=["k", "v", "v"])


@pytest.mark.parametrize(("args", "kwargs"), [(({"v": "sum"},), {}), ((), {"out": ("v", "sum")})])
def test_repeated_column_label_cannot_be_named(args, kwargs):
    with pytest.raises(AttributeError) as info:
        repeated_labels().groupby("k").agg(*args, **kwargs)
    assert info.value.args[0] == "'DataFrame' object has no attribute 'name'"


def test_repeated_column_labels_come_back_from_a_list():
    result = repeated_labels().groupby("k").agg(["sum", "max"])
    assert list(result.columns) == [("v", "sum"), ("v", "max"), ("v", "sum"), ("v", "max")]
    assert result.iloc[:, 0].tolist() == [6, 6]
    assert result.iloc[:, 3].tolist() == [5.0, 7.0]


def with_unused_categories():
    # Key k is categorical over a, b, c; no row holds b.
    key = qv.Series(["a", "b", "c", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "i": [1, 9, 2, 3], "f": [1.0, 9.0, 2.0, 4.0]})
    return df.iloc[[0, 2, 3]].groupby("k", observed=False)


@pytest.mark.parametrize("func", ["sum", "size", {"i": "sum"}])
def test_unused_categories_take_the_python_road(func):
    needs_python_road()
    result = with_unused_categories().agg(func)
    assert list(result.index) == ["a", "b", "c"]


# ---- named aggregation ----


@pytest.mark.parametrize("pair", [("a", "sum"), qv.NamedAgg("a", "sum")])
def test_named_aggregation_gives_one_column_per_keyword(pair):
    result = grouped().agg(out=pair)
    assert list(result.columns) == ["out"]
    assert list(result.index) == ["x", "y"]
    assert column_values(result, "out") == [3, 5]


def test_named_aggregation_keeps_keyword_order():
    result = grouped().agg(top=("b", "max"), total=("a", "sum"), low=("a", "min"))
    assert list(result.columns) == ["top", "total", "low"]
    assert column_values(result, "top") == [20.0, 40.0]
    assert column_values(result, "total") == [3, 5]
    assert column_values(result, "low") == [1, 5]


def test_named_aggregation_without_index_keeps_keys_as_columns():
    result = grouped(as_index=False).agg(total=("a", "sum"))
    assert list(result.columns) == ["k", "total"]
    assert column_values(result, "k") == ["x", "y"]
    assert column_values(result, "total") == [3, 5]


@pytest.mark.parametrize(
    ("kwargs", "exc", "fragment"),
    [
        ({"out": ("zz", "sum")}, KeyError, "compatibility gate rejected operation: agg_named: column 'zz' not found"),
        ({"out": ("k", "sum")}, ValueError, "agg_named: cannot aggregate group-by key column 'k'"),
    ],
)
def test_named_aggregation_engine_refusals(kwargs, exc, fragment):
    with pytest.raises(exc, match=fragment):
        grouped().agg(**kwargs)


@pytest.mark.parametrize(("func", "name"), [(np.sum, "sum"), (np.nansum, "sum"), (max, "max"), (np.nanmin, "min")])
def test_named_callables_stand_for_their_names(func, name):
    with pytest.warns(FutureWarning, match=rf"is currently using DataFrameGroupBy\.{name}\. In a future version"):
        result = grouped().agg(out=("a", func))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        expected = grouped().agg(out=("a", name))
    assert column_values(result, "out") == column_values(expected, "out")


def test_callable_warning_raised_as_error_ends_the_call():
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning):
            grouped().agg(out=("a", np.sum))


def test_named_callable_without_name_takes_the_python_road():
    needs_python_road()
    result = grouped().agg(out=("a", lambda s: s.sum()))
    assert column_values(result, "out") == [3, 5]


# ---- one name, and a name with arguments ----


def test_numpy_sum_behaves_as_sum_after_a_warning():
    gb = grouped()
    with pytest.warns(FutureWarning, match=r"is currently using DataFrameGroupBy\.sum"):
        result = gb.agg(np.sum)
    expected = gb.agg("sum")
    assert column_values(result, "a") == column_values(expected, "a") == [3, 5]
    assert column_values(result, "b") == [30.0, 40.0]


NAME_TABLE = [
    "sum", "prod", "mean", "median", "min", "max", "first", "last", "var", "std", "sem",
    "count", "nunique", "ohlc", "any", "all", "cumsum", "cumprod", "cummin", "cummax",
]  # fmt: skip


@pytest.mark.parametrize("name", NAME_TABLE)
def test_one_name_equals_the_method(name):
    # The same result, or the same refusal, as the method of that name.
    gb = grouped()
    try:
        expected = getattr(gb, name)()
    except NotImplementedError as exc:
        with pytest.raises(NotImplementedError) as info:
            gb.agg(name)
        assert info.value.args == exc.args
        return
    result = gb.agg(name)
    assert list(result.columns) == list(expected.columns)
    assert list(result.index) == list(expected.index)
    for label in expected.columns:
        assert str(result[label].dtype) == str(expected[label].dtype)
        assert result[label].to_list() == pytest.approx(expected[label].to_list(), nan_ok=True)


def with_text():
    return qv.DataFrame({"k": ["x", "x", "y"], "a": [1, 2, 5], "s": ["p", "q", "r"], "b": [1.0, 4.0, 8.0]})


@pytest.mark.parametrize(
    ("func", "args", "kwargs", "method"),
    [
        ("sum", (), {"numeric_only": True}, "sum"),
        ("sum", (True,), {}, "sum"),
        ("var", (), {"ddof": 0, "numeric_only": True}, "var"),
        ("max", (), {"numeric_only": True}, "max"),
        (np.sum, (), {"min_count": 2}, "sum"),
    ],
)
def test_name_with_arguments_calls_the_method(func, args, kwargs, method):
    gb = with_text().groupby("k")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        result = gb.agg(func, *args, **kwargs)
    expected = getattr(gb, method)(*args, **kwargs)
    assert list(result.columns) == list(expected.columns)
    for label in expected.columns:
        assert result[label].to_list() == pytest.approx(expected[label].to_list(), nan_ok=True)


def test_name_with_arguments_passes_the_method_refusal_on():
    with pytest.raises(NotImplementedError) as info:
        grouped().agg("var", ddof=-1)
    assert info.value.args[0] == "DataFrameGroupBy.var(ddof=-1)" + NOT_SUPPORTED


# ---- dict and list ----


def test_func_by_keyword():
    assert grouped().agg(func="sum")["a"].tolist() == [3, 5]


def test_callables_inside_a_dict_stand_for_their_names():
    with pytest.warns(FutureWarning) as record:
        result = grouped().agg({"b": [np.mean, "max"], "a": np.sum})
    messages = [str(w.message) for w in record if issubclass(w.category, FutureWarning)]
    assert any("DataFrameGroupBy.mean" in m for m in messages)
    assert any("DataFrameGroupBy.sum" in m for m in messages)
    assert list(result.columns) == [("b", "mean"), ("b", "max"), ("a", "sum")]
    assert column_values(result, ("a", "sum")) == [3, 5]


def test_dict_keeps_dict_order():
    result = grouped().agg({"b": "sum", "a": "mean"})
    assert list(result.columns) == ["b", "a"]
    assert column_values(result, "b") == [30.0, 40.0]
    assert column_values(result, "a") == [1.5, 5.0]


def test_dict_without_index_puts_keys_first():
    result = grouped(as_index=False).agg({"b": "sum", "a": "mean"})
    assert list(result.columns) == ["k", "b", "a"]
    assert column_values(result, "k") == ["x", "y"]


def test_list_without_index_gives_keys_no_entries():
    result = grouped(as_index=False).agg(["min", "max"])
    assert list(result.columns) == [("k", ""), ("a", "min"), ("a", "max"), ("b", "min"), ("b", "max")]


def test_dict_with_a_list_value_gives_two_levels():
    result = grouped().agg({"b": "sum", "a": ["mean"]})
    assert list(result.columns) == [("b", "sum"), ("a", "mean")]
    assert column_values(result, ("a", "mean")) == [1.5, 5.0]


def test_list_applies_every_name_to_every_value_column():
    result = grouped().agg(["sum", "mean"])
    assert list(result.columns) == [("a", "sum"), ("a", "mean"), ("b", "sum"), ("b", "mean")]
    assert column_values(result, ("b", "mean")) == [15.0, 40.0]


def test_list_over_column_levels_adds_one_level():
    levelled = grouped(as_index=False).agg(["sum"])
    result = levelled.groupby("k").agg(["max", "min"])
    assert list(result.columns) == [
        ("a", "sum", "max"),
        ("a", "sum", "min"),
        ("b", "sum", "max"),
        ("b", "sum", "min"),
    ]
    assert result.iloc[:, 2].tolist() == [30.0, 40.0]


def declared_dtypes():
    return qv.DataFrame(
        {
            "k": [1, 1, 2],
            "n": qv.Series([1, 7, 3], dtype="int32"),
            "f": qv.Series([1.5, 7.0, 3.0], dtype="float32"),
            "s": qv.Series(["p", "q", "r"], dtype="string"),
        }
    )


@pytest.mark.parametrize("name", ["sum", "prod", "mean", "median", "min", "max", "first", "last", "count"])
def test_dict_gives_the_dtypes_of_the_method(name):
    gb = declared_dtypes().groupby("k")
    result = gb.agg({"n": name, "f": name})
    expected = getattr(gb[["n", "f"]], name)()
    assert [str(d) for d in result.dtypes] == [str(d) for d in expected.dtypes]
    assert result["n"].tolist() == expected["n"].tolist()


@pytest.mark.parametrize("name", ["min", "max", "first", "last"])
def test_dict_keeps_declared_text_columns_text(name):
    result = declared_dtypes().groupby("k").agg({"s": name, "n": "sum"})
    assert type(result.dtypes["s"]).__name__ == "StringDtype"
    assert str(result.dtypes["n"]) == "int32"


def test_dict_keeps_text_columns_text():
    df = qv.DataFrame({"k": [1, 1, 2], "s": ["p", "q", "r"]})
    result = df.groupby("k").agg({"s": "max"})
    assert column_values(result, "s") == ["q", "r"]


# ---- relabel list ----


def test_relabel_list_names_the_function_level():
    needs_module_attr(qv.MultiIndex, "from_tuples")
    result = grouped().agg([("lo", "min"), ("hi", "max")])
    assert list(result.columns) == [("a", "lo"), ("a", "hi"), ("b", "lo"), ("b", "hi")]
    assert column_values(result, ("a", "hi")) == [2, 5]


def test_relabel_list_leaves_key_columns_alone():
    # The key column of as_index=False does not take a pair's label nor shift the cycle.
    needs_module_attr(qv.MultiIndex, "from_tuples")
    result = grouped(as_index=False).agg([("lo", "min"), ("hi", "max")])
    labels = list(result.columns)
    assert labels[0][0] == "k"
    assert labels[1:] == [("a", "lo"), ("a", "hi"), ("b", "lo"), ("b", "hi")]


@pytest.mark.parametrize(
    ("as_index", "expected"),
    [
        (True, [("a", "lo"), ("a", "hi"), ("b", "lo"), ("b", "hi")]),
        (False, [("k", ""), ("a", "lo"), ("a", "hi"), ("b", "lo"), ("b", "hi")]),
    ],
)
def test_relabel_labels_handed_to_from_tuples(monkeypatch, as_index, expected):
    # Watches the labels the relabel list builds, whether or not from_tuples exists yet.
    seen = []

    def from_tuples(tuples):
        seen.append(list(tuples))
        return list(tuples)

    monkeypatch.setattr(qv.MultiIndex, "from_tuples", from_tuples, raising=False)
    grouped(as_index=as_index).agg([("lo", "min"), ("hi", "max")])
    assert seen == [expected]


# ---- the Python road ----


def test_lambda_takes_the_python_road():
    needs_python_road()
    result = grouped().agg(lambda s: s.max() - s.min())
    assert list(result.columns) == ["a", "b"]
    assert column_values(result, "a") == [1, 0]


def test_python_road_dict_key_must_name_a_column():
    needs_python_road()
    with pytest.raises(KeyError, match=r"Column\(s\) \['zz'\] do not exist"):
        grouped().agg({"zz": lambda s: s.sum()})


# ---- describe ----


def test_describe_refuses_several_keys():
    df = qv.DataFrame({"k1": [1, 1], "k2": [2, 3], "a": [1.0, 2.0]})
    with pytest.raises(NotImplementedError) as info:
        df.groupby(["k1", "k2"]).describe()
    assert info.value.args[0] == "DataFrameGroupBy.describe over several keys" + NOT_SUPPORTED


def test_describe_refuses_unused_categories():
    with pytest.raises(NotImplementedError) as info:
        with_unused_categories().describe()
    assert info.value.args[0] == (
        "DataFrameGroupBy.describe with observed=False over unused categories "
        "(their empty groups would add rows)" + NOT_SUPPORTED
    )


def test_describe_lays_statistics_out_per_group():
    needs_module_attr(qv, "concat")
    result = grouped().describe()
    expected_a = frame()[["a"]].describe()
    stats = list(expected_a.index)
    assert list(result.columns) == [("a", s) for s in stats] + [("b", s) for s in stats]
    assert list(result.index) == ["x", "y"]
    assert result[("a", "count")].tolist() == [2.0, 1.0]
    assert math.isclose(result[("b", "mean")].tolist()[0], 15.0)


def test_describe_ignores_as_index():
    needs_module_attr(qv, "concat")
    result = grouped(as_index=False).describe()
    assert list(result.index) == ["x", "y"]


@pytest.mark.parametrize("key", [np.array([1, 1, 2]), qv.Series([1, 1, 2]), lambda label: label // 2 + 1])
def test_describe_by_an_unnamed_key_shows_no_private_name(key):
    df = qv.DataFrame({"a": [1.0, 2.0, 3.0]})
    result = df.groupby(key).describe()
    assert result.index.name is None
    assert "__qv" not in repr(result)
    assert result[("a", "count")].tolist() == [2.0, 1.0]
