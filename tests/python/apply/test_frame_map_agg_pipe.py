import math
import warnings

import numpy as np
import pytest

import quorvin as qv


def _frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4.0, math.nan, 6.0], "c": [True, False, True]}, index=["x", "y", "z"])


def _cols(df):
    return {c: list(df[c]) for c in df.columns}


# ---- map / applymap ----

def test_map_keeps_kinds_and_labels():
    out = _frame().map(lambda v: v * 2)
    assert list(out.index) == ["x", "y", "z"] and list(out.columns) == ["a", "b", "c"]
    assert [str(t) for t in out.dtypes] == ["int64", "float64", "int64"]
    assert list(out["a"]) == [2, 4, 6] and list(out["c"]) == [2, 0, 2]


@pytest.mark.parametrize("func, column, expected, dtype", [
    # the typed road moves to the scalar road on the first result of another kind
    (lambda v: v if v != 2 else "two", "a", [1, "two", 3], "object"),
    (lambda v: None if v == 2 else v, "a", [1.0, math.nan, 3.0], "float64"),
    (lambda v: 1.5 if v == 3 else v, "a", [1.0, 2.0, 1.5], "float64"),
    (lambda v: 2 ** 70 if v == 1 else v, "a", [float(2 ** 70), 2.0, 3.0], "float64"),
    (lambda v: str(v), "c", ["True", "False", "True"], "object"),
    (lambda v: not v, "c", [False, True, False], "bool"),
    (lambda v: v / 2, "b", [2.0, math.nan, 3.0], "float64"),
])
def test_map_mixed_results(func, column, expected, dtype):
    out = _frame().map(func)[column]
    assert str(out.dtype) == dtype
    got = list(out)
    assert [type(g) for g in got if not (isinstance(g, float) and math.isnan(g))] == \
        [type(e) for e in expected if not (isinstance(e, float) and math.isnan(e))]
    assert [None if isinstance(g, float) and math.isnan(g) else g for g in got] == \
        [None if isinstance(e, float) and math.isnan(e) else e for e in expected]


def test_map_na_action():
    seen = []
    _frame().map(lambda v: seen.append(v) or v)
    assert any(isinstance(v, float) and math.isnan(v) for v in seen)
    seen.clear()
    out = _frame().map(lambda v: seen.append(v) or v, na_action="ignore")
    assert not any(isinstance(v, float) and math.isnan(v) for v in seen)
    assert math.isnan(list(out["b"])[1])
    with pytest.raises(ValueError, match=r"^na_action must be 'ignore' or None\. Got 'x'$"):
        _frame().map(str, na_action="x")
    with pytest.raises(TypeError, match="argument 'na_action'"):
        _frame().map(str, na_action=1)


def test_map_keywords_and_empty_frame_and_errors():
    assert list(_frame().map(lambda v, k: k, k=7)["a"]) == [7, 7, 7]
    empty = qv.DataFrame(index=["x"])
    out = empty.map(lambda v: 1 / 0)
    assert list(out.index) == ["x"] and list(out.columns) == []
    with pytest.raises(ZeroDivisionError):
        _frame().map(lambda v: 1 / 0)


def test_applymap_warns_then_maps():
    with pytest.warns(FutureWarning, match=r"^DataFrame.applymap has been deprecated. Use DataFrame.map instead.$"):
        out = _frame().applymap(lambda v: v)
    assert list(out["a"]) == [1, 2, 3]
    with pytest.warns(FutureWarning):
        qv.DataFrame().applymap(str)
    # a bad na_action kind fails before the warning
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(TypeError, match="argument 'na_action'"):
            _frame().applymap(str, na_action=1)


# ---- agg / aggregate ----

def test_agg_and_aggregate_agree():
    df = _frame()[["a", "b"]]
    for func in ("sum", "max", lambda s: s.min()):
        a = df.agg(func)
        b = df.aggregate(func)
        assert list(a.index) == list(b.index) and list(a) == list(b)
    assert list(df.agg("sum")) == list(df.sum())
    assert list(df.agg("sum", axis=1)) == list(df.sum(axis=1))


def test_agg_callable_alias_warns():
    df = _frame()[["a"]]
    with pytest.warns(FutureWarning, match="The provided callable .* is currently using DataFrame.sum"):
        out = df.agg(np.sum)
    assert list(out) == [6]


def test_agg_names_numpy_and_errors():
    df = _frame()[["a"]]
    assert df.agg("shape") == (3, 1)
    with pytest.raises(AttributeError, match="^'nope' is not a valid function for 'DataFrame' object$"):
        df.agg("nope")
    with pytest.raises(KeyError, match=r"Column\(s\) \['zz'\] do not exist"):
        df.agg({"a": "sum", "zz": "sum"})
    with pytest.raises(TypeError, match="'int' object is not callable"):
        df.agg({"a": 5})
    with pytest.raises(ValueError, match="No axis named 3 for object type DataFrame"):
        df.agg("sum", axis=3)


def test_agg_dict_of_names():
    out = _frame().agg({"a": "sum", "b": "max"})
    assert list(out.index) == ["a", "b"] and list(out) == [6, 6.0]


def test_agg_list_joins_with_concat():
    out = _frame()[["a", "b"]].agg(["sum", "max"])
    assert "sum" in list(out.columns) and "max" in list(out.columns)


# ---- pipe ----

def test_pipe_receives_a_copy():
    df = _frame()
    seen = {}

    def f(d, k):
        seen["same"] = d is df
        d["a"] = [0, 0, 0]
        return k

    assert df.pipe(f, 5) == 5
    assert seen["same"] is False
    assert list(df["a"]) == [1, 2, 3]


def test_pipe_keyword_form():
    df = _frame()
    got = df.pipe((lambda x, data: (x, list(data["a"]), data is df), "data"), 1)
    assert got == (1, [1, 2, 3], False)
    # the data keyword wins over a caller keyword of the same name
    assert df.pipe((lambda data: list(data["a"]), "data"), data="other") == [1, 2, 3]
    with pytest.raises(TypeError):
        df.pipe((lambda data: data, 5))
    with pytest.raises(TypeError):
        df.pipe((len, "data", 3))
    assert df.pipe(lambda d: None) is None


def test_agg_list_names_a_func_chain_that_loops_without_crashing():
    class Loop:
        def __call__(self, s):
            return 1

        @property
        def func(self):
            return self

    with pytest.raises(RecursionError):
        qv.DataFrame({"a": [1, 2]}).agg([Loop()])
