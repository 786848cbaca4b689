import re
import warnings

import numpy as np
import pytest

import quorvin as qv

# The grouped kernels of the row-preserving transforms are not part of this build: every
# call that passes its checks stops at this refusal.
PENDING = "is not available yet"


def numbers():
    return qv.DataFrame({"k": ["a", "a", "b"], "x": [1, 2, 3], "y": [0.5, 1.5, 2.5]})


def with_text():
    return qv.DataFrame({"k": ["a", "a", "b"], "x": [1, 2, 3], "s": ["p", "q", "r"]})


def with_datetime():
    stamps = np.array(["2024-01-01", "2024-01-02", "2024-01-03"], dtype="datetime64[ns]")
    return qv.DataFrame({"k": ["a", "a", "b"], "t": stamps})


def pending(call):
    with pytest.raises(NotImplementedError, match=PENDING):
        call()


AXIS_METHODS = ["cumsum", "cumprod", "cummin", "cummax", "diff", "rank"]


@pytest.mark.parametrize("method", AXIS_METHODS)
@pytest.mark.parametrize("axis", [0, "index", "rows", False])
def test_axis_zero_warns_then_runs(method, axis):
    g = numbers().groupby("k")
    text = (f"The 'axis' keyword in DataFrameGroupBy.{method} is deprecated and will be removed in a "
            "future version. Call without passing 'axis' instead.")
    with pytest.warns(FutureWarning, match=re.escape(text)) as caught:
        pending(lambda: getattr(g, method)(axis=axis))
    assert len([w for w in caught if w.category is FutureWarning]) == 1


@pytest.mark.parametrize("method", AXIS_METHODS)
@pytest.mark.parametrize("axis", [1, "columns", True])
def test_axis_one_warns_then_is_refused(method, axis):
    g = numbers().groupby("k")
    text = (f"DataFrameGroupBy.{method} with axis=1 is deprecated and will be removed in a future version. "
            "Operate on the un-grouped DataFrame instead")
    with pytest.warns(FutureWarning, match=re.escape(text)):
        with pytest.raises(NotImplementedError,
                           match=re.escape(f"DataFrameGroupBy.{method}(axis=1) is not supported by quorvin yet")):
            getattr(g, method)(axis=axis)


@pytest.mark.parametrize("method", AXIS_METHODS)
@pytest.mark.parametrize("axis, shown", [(None, "None"), (2, "2"), ("cols", "cols"), (1.0, "1.0")])
def test_other_axis_values_are_value_errors(method, axis, shown):
    g = numbers().groupby("k")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(ValueError, match=re.escape(f"No axis named {shown} for object type DataFrame")):
            getattr(g, method)(axis=axis)


@pytest.mark.parametrize("method", AXIS_METHODS)
def test_axis_warning_turned_into_error_ends_the_call(method):
    g = numbers().groupby("k")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FutureWarning, match="with axis=1 is deprecated"):
            getattr(g, method)(axis=1)


@pytest.mark.parametrize("method", ["cumsum", "cumprod", "cummin", "cummax"])
def test_cumulative_refuses_text_columns(method):
    g = with_text().groupby("k")
    text = f"function is not implemented for this dtype: [how->{method},dtype->object]"
    with pytest.raises(NotImplementedError) as info:
        getattr(g, method)()
    assert str(info.value) == text
    # numeric_only drops the text column before the check.
    pending(lambda: getattr(g, method)(numeric_only=True))


@pytest.mark.parametrize("method, refused", [("cumsum", True), ("cumprod", True), ("cummin", False),
                                             ("cummax", False)])
def test_cumulative_datetime_columns(method, refused):
    g = with_datetime().groupby("k")
    if refused:
        with pytest.raises(TypeError) as info:
            getattr(g, method)()
        assert str(info.value) == f"datetime64 type does not support {method} operations"
    else:
        pending(lambda: getattr(g, method)())


def test_first_offending_column_wins():
    stamps = np.array(["2024-01-01", "2024-01-02"], dtype="datetime64[ns]")
    df = qv.DataFrame({"k": [1, 2], "t": stamps, "s": ["p", "q"]})
    with pytest.raises(TypeError, match="datetime64 type does not support cumsum operations"):
        df.groupby("k").cumsum()
    with pytest.raises(NotImplementedError, match=re.escape("[how->cummin,dtype->object]")):
        df.groupby("k").cummin()


@pytest.mark.parametrize("call, exc, message", [
    (lambda g: g.cumsum(numeric_only="yes"), TypeError, "numeric_only"),
    (lambda g: g.cumsum(skipna=True), TypeError, "cumsum() got an unexpected keyword argument 'skipna'"),
    (lambda g: g.diff(1.5), TypeError, "periods"),
    (lambda g: g.diff(-1), OverflowError, "periods"),
    (lambda g: g.diff(2**31), OverflowError, "Python int too large to convert to C int"),
    (lambda g: g.ffill(limit=-1), OverflowError, "limit"),
    (lambda g: g.bfill(limit="2"), TypeError, "limit"),
    (lambda g: g.ffill(axis=0), TypeError, "ffill() got an unexpected keyword argument 'axis'"),
    (lambda g: g.shift(2**31), OverflowError, "Python int too large to convert to C int"),
    (lambda g: g.shift(-2**31 - 1), OverflowError, "Python int too large to convert to C int"),
    (lambda g: g.shift([1, 2]), TypeError, "periods"),
    (lambda g: g.shift(freq=1), TypeError, "freq"),
    (lambda g: g.shift(axis=-1), OverflowError, "axis"),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call(numbers().groupby("k"))


@pytest.mark.parametrize("call", [
    lambda g: g.diff(0),
    lambda g: g.diff(2**31 - 1),
    lambda g: g.ffill(),
    lambda g: g.ffill(limit=None),
    lambda g: g.bfill(3),
    lambda g: g.shift(),
    lambda g: g.shift(-2**31),
    lambda g: g.shift(2**31 - 1),
    lambda g: g.shift(1, axis=0),
    lambda g: g.shift(fill_value=None),
    lambda g: g.shift(1, fill_value=0),
])
def test_accepted_arguments_reach_the_engine(call):
    pending(lambda: call(numbers().groupby("k")))


@pytest.mark.parametrize("kwargs, name", [
    ({"freq": "D"}, "freq"),
    ({"axis": 1}, "axis"),
    ({"suffix": "_s"}, "suffix"),
    ({"freq": "D", "suffix": "_s"}, "freq"),
    ({"axis": 1, "suffix": "_s"}, "axis"),
    ({"freq": "D", "periods": 2**31}, "freq"),
])
def test_shift_refusals_in_order(kwargs, name):
    with pytest.raises(NotImplementedError,
                       match=re.escape(f"DataFrameGroupBy.shift({name}=...) is not supported by quorvin yet")):
        numbers().groupby("k").shift(**kwargs)


@pytest.mark.parametrize("kwargs, exc, arg", [
    ({"na_option": "first"}, ValueError, None),
    ({"na_option": None}, ValueError, None),
    ({"method": "bad", "na_option": "bad"}, ValueError, None),
    ({"method": "Average"}, KeyError, "Average"),
    ({"method": "mean"}, KeyError, "mean"),
    ({"method": None}, KeyError, None),
])
def test_rank_option_errors(kwargs, exc, arg):
    with pytest.raises(exc) as info:
        numbers().groupby("k").rank(**kwargs)
    if exc is ValueError:
        assert str(info.value) == "na_option must be one of 'keep', 'top', or 'bottom'"
    else:
        assert info.value.args == (arg,)


def test_rank_checks_options_before_axis():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(KeyError):
            numbers().groupby("k").rank(method="bad", axis=1)


@pytest.mark.parametrize("kwargs", [
    {}, {"method": "dense", "ascending": 0, "na_option": "top", "pct": 1},
    {"ascending": None}, {"ascending": "no"}, {"method": "first", "na_option": "bottom"},
])
def test_rank_accepted_options_reach_the_engine(kwargs):
    pending(lambda: numbers().groupby("k").rank(**kwargs))


def test_rank_type_errors():
    g = numbers().groupby("k")
    with pytest.raises(TypeError, match="method"):
        g.rank(method=1)
    with pytest.raises(TypeError, match=re.escape("rank() got an unexpected keyword argument 'numeric_only'")):
        g.rank(numeric_only=True)


FILLNA_WARNING = ("DataFrameGroupBy.fillna is deprecated and will be removed in a future version. Use obj.ffill() "
                  "or obj.bfill() for forward or backward filling instead. If you want to fill with a single "
                  "value, use DataFrame.fillna instead")


@pytest.mark.parametrize("kwargs, name", [
    ({"value": 0, "axis": 0}, "axis"),
    ({"value": 0, "inplace": True}, "inplace"),
    ({"value": 0, "downcast": "infer"}, "downcast"),
    ({"value": 0, "axis": 1, "inplace": True, "downcast": "infer"}, "axis"),
    ({"value": 0, "inplace": True, "downcast": "infer"}, "inplace"),
])
def test_fillna_warns_first_then_refuses(kwargs, name):
    with pytest.warns(FutureWarning, match=re.escape(FILLNA_WARNING)):
        with pytest.raises(NotImplementedError,
                           match=re.escape(f"DataFrameGroupBy.fillna({name}=...) is not supported by quorvin yet")):
            numbers().groupby("k").fillna(**kwargs)


def test_fillna_warning_as_error_is_the_result():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FutureWarning, match="DataFrameGroupBy.fillna is deprecated"):
            numbers().groupby("k").fillna(0, axis=1)


@pytest.mark.parametrize("kwargs, exc, message", [
    ({"method": 1}, TypeError, "method"),
    ({"inplace": "yes"}, TypeError, "inplace"),
    ({"limit": -1}, OverflowError, "limit"),
    ({"limit": 1.5}, TypeError, "limit"),
    ({"bogus": 1}, TypeError, "fillna() got an unexpected keyword argument 'bogus'"),
])
def test_fillna_keyword_errors_come_before_the_warning(kwargs, exc, message):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(exc, match=re.escape(message)):
            numbers().groupby("k").fillna(**kwargs)


# ----- window constructors and charts -----

@pytest.mark.parametrize("kind", ["rolling", "expanding", "ewm", "resample"])
def test_window_constructors_refuse_as_index_false(kind):
    g = numbers().groupby("k", as_index=False)
    with pytest.raises(NotImplementedError,
                       match=re.escape(f"DataFrameGroupBy.{kind} with as_index=False is not supported by quorvin yet")):
        getattr(g, kind)(2)


@pytest.mark.parametrize("args, kwargs", [((), {}), ((2,), {}), ((), {"min_periods": 2})])
def test_expanding_builds_a_grouped_window(args, kwargs):
    df = numbers()
    w = df.groupby("k").expanding(*args, **kwargs)
    assert type(w).__name__ == "GroupbyWindow"
    # The groupby is left as it was.
    assert list(df.columns) == ["k", "x", "y"]


@pytest.mark.parametrize("args, kwargs", [((), {"min_periods": -1}), (("a",), {}), ((), {"bogus": 1})])
def test_window_constructor_passes_on_the_ungrouped_refusal(args, kwargs):
    df = numbers()
    with pytest.raises(Exception) as ungrouped:
        df[["x", "y"]].expanding(*args, **kwargs)
    with pytest.raises(type(ungrouped.value)) as grouped:
        df.groupby("k").expanding(*args, **kwargs)
    assert str(grouped.value) == str(ungrouped.value)


@pytest.mark.parametrize("kind, arg", [("rolling", 2), ("ewm", 2)])
def test_window_constructors_build_a_grouped_window(kind, arg):
    df = numbers()
    w = getattr(df.groupby("k"), kind)(arg)
    assert type(w).__name__ == "GroupbyWindow"
    assert list(df.columns) == ["k", "x", "y"]


@pytest.mark.parametrize("kind, arg", [("rolling", -1), ("ewm", "a"), ("resample", "D")])
def test_window_constructors_call_the_frame_method(kind, arg):
    """The grouped constructor refuses exactly what the frame's own constructor refuses."""
    df = numbers()
    with pytest.raises(Exception) as ungrouped:
        getattr(df[["x", "y"]], kind)(arg)
    with pytest.raises(type(ungrouped.value)) as grouped:
        getattr(df.groupby("k"), kind)(arg)
    assert str(grouped.value) == str(ungrouped.value)


@pytest.mark.parametrize("method", ["plot", "hist", "boxplot"])
def test_charts_return_plot_results(method):
    result = getattr(numbers().groupby("k"), method)()
    assert type(result).__name__ == "PlotResult"
    assert f"DataFrameGroupBy.{method}" in result.to_svg()


@pytest.mark.parametrize("method", ["plot", "hist", "boxplot"])
@pytest.mark.parametrize("args, kwargs", [((), {"kind": "bar"}), (("line",), {}), ((), {"bins": None})])
def test_charts_refuse_arguments(method, args, kwargs):
    text = "plotting arguments (quorvin draws a default SVG, not matplotlib) is not supported by quorvin yet"
    with pytest.raises(NotImplementedError, match=re.escape(text)):
        getattr(numbers().groupby("k"), method)(*args, **kwargs)


@pytest.mark.parametrize("method, signature", [
    ("cumsum", "($self, axis=..., numeric_only=False)"),
    ("diff", "($self, periods=1, axis=...)"),
    ("ffill", "($self, limit=None)"),
    ("shift", "($self, periods=1, freq=None, axis=None, fill_value=None, suffix=None)"),
    ("fillna", "($self, value=None, method=None, axis=None, inplace=False, limit=None, downcast=None)"),
    ("rank", "($self, method=..., ascending=..., na_option=..., pct=..., axis=...)"),
    ("rolling", "($self, *args, **kwargs)"),
    ("boxplot", "($self, *args, **kwargs)"),
])
def test_text_signatures(method, signature):
    assert getattr(type(numbers().groupby("k")), method).__text_signature__ == signature


def needs_groups():
    if not hasattr(qv.DataFrame({"k": [1]}).groupby("k").__class__, "groups"):
        pytest.skip("the group listing is not in this build")


def needs_frame_fillna():
    needs_groups()
    if not hasattr(qv.DataFrame, "fillna"):
        pytest.skip("DataFrame.fillna is not in this build")


def gappy():
    return qv.DataFrame({"k": ["a", "b", "a", "b", "a"],
                         "x": [1.0, 2.0, np.nan, np.nan, np.nan],
                         "y": [np.nan, 5.0, 6.0, np.nan, np.nan]})


def test_fillna_refuses_rows_whose_key_is_missing():
    needs_groups()
    df = qv.DataFrame({"k": ["a", None, "a"], "x": [1.0, np.nan, np.nan]})
    with pytest.warns(FutureWarning, match="DataFrameGroupBy.fillna is deprecated"):
        with pytest.raises(NotImplementedError) as info:
            df.groupby("k").fillna(0)
    message = str(info.value)
    assert message.startswith("DataFrameGroupBy.fillna with rows whose key is missing")
    assert message.endswith(" is not supported by quorvin yet")


def test_fillna_by_value_fills_every_value_column():
    needs_frame_fillna()
    with pytest.warns(FutureWarning):
        out = gappy().groupby("k").fillna(0)
    assert list(out.columns) == ["x", "y"]
    assert out.to_numpy().tolist() == [[1.0, 0.0], [2.0, 5.0], [0.0, 6.0], [0.0, 0.0], [0.0, 0.0]]


@pytest.mark.parametrize("limit, want_x", [(None, [1.0, 2.0, 1.0, 2.0, 1.0]), (1, [1.0, 2.0, 1.0, 2.0, np.nan])])
def test_fillna_by_method_stays_within_each_group(limit, want_x):
    needs_frame_fillna()
    with pytest.warns(FutureWarning):
        out = gappy().groupby("k").fillna(method="ffill", limit=limit)
    got = out["x"].to_numpy().tolist()
    assert np.allclose(got, want_x, equal_nan=True)
    # y's first row of group a has nothing before it in its group.
    assert np.isnan(out["y"].to_numpy()[0])
    assert list(out.index) == [0, 1, 2, 3, 4]


def test_fillna_with_missing_key_kept_as_a_group():
    needs_frame_fillna()
    df = qv.DataFrame({"k": ["a", None, "a"], "x": [1.0, np.nan, np.nan]})
    with pytest.warns(FutureWarning):
        out = df.groupby("k", dropna=False).fillna(0)
    assert out["x"].to_numpy().tolist() == [1.0, 0.0, 0.0]


@pytest.mark.parametrize("kind, columns", [("rolling", ["x", "y"]), ("ewm", ["x", "y"]),
                                           ("expanding", ["x", "y"]), ("resample", ["x", "k", "y"])])
def test_window_constructor_builds_the_ungrouped_window_over_the_value_frame(monkeypatch, kind, columns):
    seen = []

    def window(self, *args, **kwargs):
        seen.append((list(self.columns), args, kwargs))
        return object()

    monkeypatch.setattr(qv.DataFrame, kind, window, raising=False)
    df = qv.DataFrame({"x": [1, 2, 3], "k": ["a", "a", "b"], "y": [4.0, 5.0, 6.0]})
    w = getattr(df.groupby("k"), kind)(2, min_periods=1)
    assert type(w).__name__ == "GroupbyWindow"
    getattr(df.groupby("k"), kind)()
    # Columns keep the frame's order; only resample keeps the key.
    assert seen == [(columns, (2,), {"min_periods": 1}), (columns, (), {})]


class NoTruth:
    def __init__(self, exc):
        self.exc = exc

    def __bool__(self):
        raise self.exc("no truth value")


@pytest.mark.parametrize("name", ["ascending", "pct"])
def test_rank_truth_value_errors(name):
    g = numbers().groupby("k")
    with pytest.raises(TypeError, match=re.escape(f"argument '{name}': no truth value")):
        g.rank(**{name: NoTruth(TypeError)})
    with pytest.raises(ValueError, match="^no truth value$"):
        g.rank(**{name: NoTruth(ValueError)})


@pytest.mark.parametrize("name", ["cumsum", "cumprod", "cummin", "cummax", "diff", "ffill", "bfill"])
def test_transform_by_name_runs_the_same_inner_operation(name):
    g = with_text().groupby("k")
    with pytest.raises(NotImplementedError) as direct:
        getattr(g, name)()
    with pytest.raises(NotImplementedError) as by_name:
        g.transform(name)
    assert str(by_name.value) == str(direct.value)
