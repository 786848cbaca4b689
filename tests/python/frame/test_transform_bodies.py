import math
import re

import numpy as np
import pytest

import quorvin as qv

NAN = float("nan")


def cells(frame):
    return frame.to_numpy().tolist()


def same(a, b):
    return len(a) == len(b) and all(
        x == y or (isinstance(x, float) and isinstance(y, float)
                   and (math.isclose(x, y) or (math.isnan(x) and math.isnan(y))))
        for ra, rb in zip(a, b) for x, y in zip(ra, rb))


def sample():
    return qv.DataFrame({"a": [1.0, NAN, 3.0, NAN], "b": [1, 2, 4, 8]})


# ---- transform ----

def test_transform_empty_list_and_dict(monkeypatch):
    def no_objects(objs, axis=0, keys=None):
        raise ValueError("No objects to concatenate")

    monkeypatch.setattr(qv, "concat", no_objects, raising=False)
    with pytest.raises(ValueError, match="No transform functions were provided"):
        sample().transform([])
    with pytest.raises(ValueError, match="No objects to concatenate"):
        sample().transform({})


def test_transform_dict_calls_each_column_and_concatenates(monkeypatch):
    calls = []

    def fake_transform(self, func, **kwargs):
        calls.append(func)
        return qv.DataFrame({"r": [1, 2, 3, 4]})

    seen = {}

    def fake_concat(objs, axis=0, keys=None):
        seen["objs"], seen["axis"], seen["keys"] = objs, axis, keys
        return "joined"

    class Column:
        def __init__(self, name):
            self.name = name

        def transform(self, func, **kwargs):
            return fake_transform(self, func, **kwargs)

    class ColumnsByPosition:
        def __init__(self, frame):
            self.frame = frame

        def __getitem__(self, key):
            assert key[0] == slice(None)
            return Column(list(self.frame.columns)[key[1]])

    monkeypatch.setattr(qv.Series, "transform", fake_transform, raising=False)
    monkeypatch.setattr(qv, "concat", fake_concat, raising=False)
    monkeypatch.setattr(qv.DataFrame, "iloc", property(ColumnsByPosition), raising=False)
    df = sample()
    assert df.transform({"a": abs, "b": [abs, np.sqrt]}) == "joined"
    assert calls == [[abs], [abs, np.sqrt]]
    assert list(seen["objs"]) == ["a", "b"] and seen["axis"] == 1
    calls.clear()
    assert df.transform([abs]) == "joined"
    assert calls == [[abs], [abs]] and seen["keys"] == ["a", "b"] and seen["axis"] == 1


def test_transform_by_name():
    df = qv.DataFrame({"a": [1.0, -2.0], "b": [-3.0, 4.0]})
    assert cells(df.transform("copy")) == [[1.0, -3.0], [-2.0, 4.0]]
    with pytest.raises(ValueError, match="Function did not transform"):
        df.transform("first_valid_index")
    with pytest.raises(AttributeError, match="'nope' is not a valid function for 'DataFrame' object"):
        df.transform("nope")


def test_transform_error_rules(monkeypatch):
    def raises_key(self):
        raise KeyError("x")

    def raises_type(self):
        raise TypeError("own words")

    monkeypatch.setattr(qv.DataFrame, "boom_key", raises_key, raising=False)
    monkeypatch.setattr(qv.DataFrame, "boom_type", raises_type, raising=False)
    df = sample()
    with pytest.raises(ValueError, match="Transform function failed"):
        df.transform("boom_key")
    with pytest.raises(TypeError, match="own words"):
        df.transform("boom_type")


def test_transform_callable_goes_through_apply(monkeypatch):
    seen = {}

    def fake_apply(self, func, **kwargs):
        seen.update(kwargs)
        return self

    monkeypatch.setattr(qv.DataFrame, "apply", fake_apply, raising=False)
    df = sample()
    assert df.transform(abs, axis="columns") is df
    assert seen == {"axis": 1, "args": ()}
    assert df.transform(abs, 0, 5, extra=1) is df
    assert seen == {"axis": 0, "args": (5,), "extra": 1}
    monkeypatch.setattr(qv.DataFrame, "apply", lambda self, func, **kw: 3, raising=False)
    with pytest.raises(ValueError, match="Function did not transform"):
        df.transform(abs)


# ---- combine_first ----

def test_combine_first_fills_from_other():
    left = qv.DataFrame({"a": [1.0, NAN], "b": [NAN, 4.0]})
    right = qv.DataFrame({"a": [9.0, 9.0, 9.0], "c": [7, 7, 7]})
    out = left.combine_first(right)
    assert list(out.index) == [0, 1, 2]
    assert sorted(out.columns) == ["a", "b", "c"]
    by_col = {c: [r[i] for r in cells(out)] for i, c in enumerate(out.columns)}
    assert by_col["a"] == [1.0, 9.0, 9.0]
    assert same([by_col["b"]], [[NAN, 4.0, NAN]])


def test_combine_first_argument_kind():
    with pytest.raises(TypeError, match="other"):
        sample().combine_first(qv.Series([1.0]))
    with pytest.raises(TypeError, match="other"):
        sample().combine_first({"a": [1]})


# ---- forwarding bodies ----

def test_pct_change():
    df = sample()
    # The default fill of missing values is deprecated: it still fills, with a warning.
    with pytest.warns(FutureWarning, match="fill_method='pad'"):
        assert same(cells(df.pct_change()), [[NAN, NAN], [0.0, 1.0], [2.0, 1.0], [0.0, 1.0]])
    assert same(cells(df.pct_change(fill_method=None)), [[NAN, NAN], [NAN, 1.0], [NAN, 1.0], [NAN, 1.0]])
    with pytest.warns(FutureWarning, match="fill_method='pad'"):
        assert same(cells(df.pct_change(periods=-1)), [[0.0, -0.5], [-2 / 3, -0.5], [0.0, -0.5], [NAN, NAN]])
    with pytest.raises(NotImplementedError, match=re.escape("DataFrame.pct_change(freq=...) is not supported")):
        df.pct_change(freq="D", axis=1)
    with pytest.raises(TypeError, match="periods"):
        df.pct_change(periods="1")


def test_interpolate():
    df = qv.DataFrame({"a": [NAN, 1.0, NAN, 3.0, NAN]})
    assert same(cells(df.interpolate()), [[NAN], [1.0], [2.0], [3.0], [3.0]])
    assert same(cells(df.interpolate(limit_direction="both")), [[1.0], [1.0], [2.0], [3.0], [3.0]])
    assert same(cells(df.interpolate(limit_area="inside")), [[NAN], [1.0], [2.0], [3.0], [NAN]])
    wide = qv.DataFrame({"x": [1.0], "y": [NAN], "z": [5.0]})
    assert cells(wide.interpolate(axis=1)) == [[1.0, 3.0, 5.0]]
    assert df.interpolate(inplace=True) is None
    assert same(cells(df), [[NAN], [1.0], [2.0], [3.0], [3.0]])


def test_interpolate_by_labels():
    import datetime as dt
    df = qv.DataFrame({"a": [0.0, NAN, 10.0]}, index=[0, 1, 10])
    assert cells(df.interpolate(method="index")) == [[0.0], [1.0], [10.0]]
    assert cells(df.interpolate(method="values")) == [[0.0], [1.0], [10.0]]
    days = [dt.datetime(2024, 1, 1), dt.datetime(2024, 1, 2), dt.datetime(2024, 1, 11)]
    assert cells(qv.DataFrame({"a": [0.0, NAN, 10.0]}, index=days).interpolate(method="time")) == [[0.0], [1.0], [10.0]]
    with pytest.raises(ValueError, match="Index column must be numeric or datetime type"):
        qv.DataFrame({"a": [0.0, NAN]}, index=["x", "y"]).interpolate(method="index")
    with pytest.raises(ValueError, match="time-weighted interpolation only works"):
        df.interpolate(method="time")


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"method": "cubic"}, NotImplementedError, "DataFrame.interpolate(method='cubic') is not supported"),
        ({"limit_direction": "up"}, ValueError, "Invalid limit_direction"),
        ({"limit": -1}, OverflowError, "argument 'limit': can't convert negative int to unsigned"),
        ({"foo": 1}, NotImplementedError, "DataFrame.interpolate(foo=...) is not supported by quorvin yet"),
        ({"downcast": "infer"}, NotImplementedError, "DataFrame.interpolate(downcast=...)"),
        ({"inplace": 1}, TypeError, "inplace"),
    ],
)
def test_interpolate_refusals(kwargs, exc, message):
    df = qv.DataFrame({"a": [NAN, 1.0]})
    with pytest.raises(exc, match=re.escape(message)):
        df.interpolate(**kwargs)


def test_interpolate_keyword_only_after_method():
    with pytest.raises(TypeError):
        qv.DataFrame({"a": [1.0]}).interpolate("linear", 0)


def test_expanding():
    df = sample()
    assert type(df.expanding()).__name__ == "Expanding"
    with pytest.raises(ValueError, match="method must be 'table' or 'single"):
        df.expanding(method="double")
    with pytest.raises(NotImplementedError, match=re.escape("expanding(method='table') (numba's) is not supported")):
        df.expanding(method="table")
    with pytest.raises(OverflowError, match="min_periods"):
        df.expanding(min_periods=-1)
    with pytest.raises(TypeError, match="min_periods"):
        df.expanding(min_periods=1.5)


@pytest.mark.parametrize(
    "method, limit, expected",
    [
        ("ffill", None, [NAN, 1.0, 1.0, 2.0, 2.0, 3.0]),
        ("pad", 1, [NAN, 1.0, 1.0, 2.0, NAN, 3.0]),
        ("bfill", None, [1.0, 1.0, 2.0, 3.0, 3.0, NAN]),
        ("backfill", 1, [1.0, 1.0, 2.0, NAN, 3.0, NAN]),
    ],
)
def test_reindex_like_fill_methods(method, limit, expected):
    df = qv.DataFrame({"a": [1.0, 2.0, 3.0]}, index=[0, 10, 20])
    other = qv.DataFrame({"a": [0] * 6}, index=[-5, 0, 5, 12, 15, 25])
    out = df.reindex_like(other, method=method, limit=limit)
    assert same(cells(out), [[x] for x in expected])


def test_reindex_like_nearest_and_decreasing_sources():
    other = qv.DataFrame({"a": [0] * 4}, index=[1, 4, 6, 9])
    near = qv.DataFrame({"a": [1.0, 2.0, 3.0]}, index=[0, 5, 10]).reindex_like(other, method="nearest")
    assert cells(near) == [[1.0], [2.0], [2.0], [3.0]]
    # A decreasing source fills by its own order: pad takes the row before in that order.
    down = qv.DataFrame({"a": [1.0, 2.0]}, index=[5, 1]).reindex_like(qv.DataFrame({"a": [0]}, index=[3]), method="ffill")
    assert list(down.index) == [3] and len(cells(down)) == 1


def test_reindex_like_fill_refusals():
    other = qv.DataFrame({"a": [0]}, index=[1])
    with pytest.raises(ValueError, match="Invalid fill method"):
        qv.DataFrame({"a": [1.0]}).reindex_like(other, method="up")
    with pytest.raises(ValueError, match="monotonic"):
        qv.DataFrame({"a": [1.0, 2.0, 3.0]}, index=[5, 1, 3]).reindex_like(other, method="ffill")
    with pytest.raises(ValueError, match="duplicate"):
        qv.DataFrame({"a": [1.0, 2.0]}, index=[1, 1]).reindex_like(other, method="ffill")


def test_reindex_like():
    df = qv.DataFrame({"a": [1.0, 2.0], "b": [3.0, 4.0]}, index=["x", "y"])
    other = qv.DataFrame({"b": [0, 0, 0], "z": [0, 0, 0]}, index=["y", "x", "w"])
    out = df.reindex_like(other)
    assert list(out.index) == ["y", "x", "w"] and list(out.columns) == ["b", "z"]
    assert same(cells(out), [[4.0, NAN], [3.0, NAN], [NAN, NAN]])
    with pytest.raises(NotImplementedError, match=re.escape("DataFrame.reindex_like(tolerance=...)")):
        df.reindex_like(other, method="ffill", tolerance=1)
    with pytest.raises(TypeError, match="copy"):
        df.reindex_like(other, copy=1)
