import warnings

import numpy as np
import pytest

import quorvin as qv


def rows(obj):
    return list(obj.index)


def cols(df):
    return list(df.columns)

NOT_SUPPORTED = " is not supported by quorvin yet"
LIMIT_WARNING = "The 'fill_method' keyword being not None and the 'limit' keyword in DataFrameGroupBy.pct_change"
DEFAULT_WARNING = "The default fill_method='ffill' in DataFrameGroupBy.pct_change is deprecated"


def frame():
    return qv.DataFrame({"k": ["b", "a", "b", "a"], "v": [1.0, 2.0, 3.0, 5.0], "w": [1, 2, 3, 4]})


def demean(g):
    return g - g.mean()


def test_callable_keeps_the_row_order_when_groups_are_sorted():
    out = frame().groupby("k").transform(demean)
    assert rows(out) == [0, 1, 2, 3]
    assert cols(out) == ["v", "w"]
    assert out["v"].tolist() == [-1.0, -1.5, 1.0, 1.5]


def test_identity_keeps_every_dtype():
    df = qv.DataFrame({"k": ["b", "a", "b"], "v": [1.0, 2.0, 3.0], "w": [1, 2, 3], "s": ["x", "y", "z"],
                       "b": [True, False, True]})
    out = df.groupby("k").transform(lambda g: g)
    assert [str(t) for t in out.dtypes.tolist()] == ["float64", "int64", "object", "bool"]
    assert out["s"].tolist() == ["x", "y", "z"]


def test_callable_gets_only_the_value_columns_and_extra_arguments():
    seen = []

    def probe(g, scale, shift=0):
        seen.append(cols(g))
        return g * scale + shift

    out = frame().groupby("k").transform(probe, 2, shift=1)
    assert seen == [["v", "w"], ["v", "w"]]
    assert out["w"].tolist() == [3, 5, 7, 9]


@pytest.mark.parametrize(
    "func",
    [
        lambda g: g.sum(),
        lambda g: 1,
        lambda g: None,
        lambda g: g.iloc[::-1],
        lambda g: g.iloc[:1],
    ],
    ids=["series", "scalar", "none", "reordered", "fewer-rows"],
)
def test_callable_results_not_over_the_group_rows_are_refused_at_the_first_group(func):
    calls = []

    def counted(g):
        calls.append(1)
        return func(g)

    with pytest.raises(NotImplementedError) as info:
        frame().groupby("k").transform(counted)
    message = str(info.value)
    assert message.startswith("DataFrameGroupBy.transform(func) whose func does not return a frame over its group's rows")
    assert message.endswith(NOT_SUPPORTED)
    assert calls == [1]


def test_rows_without_a_group_are_refused_after_every_group():
    df = qv.DataFrame({"k": ["a", None, "a", "b"], "v": [1.0, 2.0, 3.0, 4.0]})
    calls = []

    def identity(g):
        calls.append(1)
        return g

    with pytest.raises(NotImplementedError) as info:
        df.groupby("k").transform(identity)
    assert str(info.value).startswith("DataFrameGroupBy.transform(func) with rows whose key is missing")
    assert calls == [1, 1]
    out = df.groupby("k", dropna=False).transform(identity)
    assert out["v"].tolist() == [1.0, 2.0, 3.0, 4.0]


def test_callable_exceptions_propagate():
    def boom(g):
        raise ZeroDivisionError("nope")

    with pytest.raises(ZeroDivisionError, match="nope"):
        frame().groupby("k").transform(boom)


@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1})])
def test_names_with_arguments_are_refused(args, kwargs):
    with pytest.raises(NotImplementedError, match=r"^DataFrameGroupBy.transform\('cumsum'\) with arguments"):
        frame().groupby("k").transform("cumsum", *args, **kwargs)


# pct_change: the argument checks run before the engine computes anything.


def run_pct_change(gb, **kwargs):
    """The result, or None while the engine's percentage change is not available."""
    try:
        return gb.pct_change(**kwargs)
    except NotImplementedError as e:
        if "not available yet" not in str(e):
            raise
        return None


def with_missing():
    return qv.DataFrame({"k": ["a", "a", "b"], "v": [1.0, np.nan, 2.0]})


@pytest.mark.parametrize(
    "data, kwargs, expected",
    [
        (frame, {}, []),
        (with_missing, {}, [DEFAULT_WARNING]),
        (with_missing, {"fill_method": None}, []),
        (with_missing, {"limit": None}, [LIMIT_WARNING]),
        (with_missing, {"fill_method": "bfill"}, [LIMIT_WARNING]),
        (frame, {"fill_method": "ffill", "limit": 1}, [LIMIT_WARNING]),
        (frame, {"freq": None}, []),
    ],
)
def test_pct_change_warnings(data, kwargs, expected):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        run_pct_change(data().groupby("k"), **kwargs)
    texts = [str(w.message) for w in caught if issubclass(w.category, FutureWarning)]
    assert len(texts) == len(expected)
    for text, start in zip(texts, expected):
        assert text.startswith(start)
        assert text.endswith("or specify 'fill_method=None' to not fill NA values.")


def test_pct_change_refuses_an_unknown_fill_method_after_the_first_warning():
    with pytest.warns(FutureWarning, match="The 'fill_method' keyword being not None"):
        with pytest.raises(AttributeError, match=r"^'DataFrameGroupBy' object has no attribute 'pad'$"):
            frame().groupby("k").pct_change(fill_method="pad")


def test_pct_change_refuses_freq():
    with pytest.raises(NotImplementedError, match=r"^DataFrameGroupBy.pct_change\(freq=\.\.\.\) is not supported"):
        frame().groupby("k").pct_change(freq="D")


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"periods": 2**31}, OverflowError, "Python int too large to convert to C int"),
        ({"periods": -(2**31) - 1}, OverflowError, "Python int too large to convert to C int"),
        ({"periods": 1.5}, TypeError, "periods"),
        ({"fill_method": 3}, TypeError, "fill_method"),
        ({"limit": -1}, OverflowError, "limit"),
        ({"axis": 2}, ValueError, "No axis named 2"),
    ],
)
def test_pct_change_argument_errors(kwargs, exc, message):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        with pytest.raises(exc, match=message):
            frame().groupby("k").pct_change(**kwargs)


def test_pct_change_accepts_negative_periods():
    run_pct_change(frame().groupby("k"), periods=-1)


def test_pct_change_warning_raised_as_error_stops_the_call():
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning, match="The default fill_method='ffill'"):
            with_missing().groupby("k").pct_change(freq="D")
