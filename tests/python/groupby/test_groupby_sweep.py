"""A robustness sweep of DataFrame.groupby objects: every key kind, value kind and odd frame
shape, under every flag setting, through every public member. Each call either gives a
result or raises an ordinary Python exception; the module's panic exception (a
BaseException that is not an Exception) and a dead interpreter are faults. Reductions give
one row per group. The same calls agree when the engine runs on one processor."""
import datetime
import itertools
import math
import os
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import quorvin as qv

UTC = datetime.timezone.utc


# ---- the frames ----

def _values(n):
    return {
        "i": list(range(n)),
        "f": [float(x) if x % 3 else float("nan") for x in range(n)],
        "s": [None if x % 4 == 1 else "t%d" % (x % 3) for x in range(n)],
        "b": [x % 2 == 0 for x in range(n)],
    }


def _with_unused_categories(vals, cats):
    """A categorical column of vals followed by one row per category; the frame built on it
    is cut back to len(vals) rows, so the categories no kept row holds stay unused."""
    return qv.Series(list(vals) + list(cats)).astype("category")


KEYS = {
    "int": lambda: [1, 2, 1, 3, 2, 1],
    "float_nan": lambda: [1.0, float("nan"), 1.0, 2.0, float("nan"), 2.0],
    "text_none": lambda: ["a", None, "b", "a", None, "b"],
    "bool": lambda: [True, False, True, True, False, False],
    "datetime_nat": lambda: qv.Series(np.array(
        ["2024-01-01", "NaT", "2024-01-02", "2024-01-01", "NaT", "2024-01-02"], dtype="datetime64[ns]")),
    "datetime_tz": lambda: qv.Series([datetime.datetime(2024, 1, d, tzinfo=UTC) for d in (1, 2, 1, 3, 2, 1)]),
    "timedelta": lambda: qv.Series(np.array([1, 2, 1, 3, 2, 1], dtype="timedelta64[ns]")),
    "categorical": lambda: _with_unused_categories(["x", "z", "x", "z", "x", None], ["x", "y", "z"]),
    "Int64": lambda: qv.Series([1, None, 1, 2, 2, None], dtype="Int64"),
    "Float64": lambda: qv.Series([1.5, None, 1.5, 2.5, 2.5, None], dtype="Float64"),
    "boolean": lambda: qv.Series([True, None, False, True, None, False], dtype="boolean"),
}


def _key_frame(kind):
    key = KEYS[kind]()
    rows = len(key)
    d = {"k": key}
    d.update(_values(rows))
    if kind == "categorical":
        return qv.DataFrame(d).iloc[:6], "k"
    return qv.DataFrame(d), "k"


def _all_values_frame():
    n = 9
    d = {"k": [1, 2, 1, 2, 1, 2, 1, 2, 1]}
    d.update(_values(n))
    d["dt"] = qv.Series(np.array(["2024-01-01", "NaT", "2024-01-02"] * 3, dtype="datetime64[ns]"))
    d["dtz"] = qv.Series([datetime.datetime(2024, 1, x, tzinfo=UTC) for x in (1, 2, 1, 3, 2, 1, 1, 1, 1)])
    d["td"] = qv.Series(np.array([1, 2, 1, 3, 2, 1, 1, 1, 1], dtype="timedelta64[ns]"))
    d["c"] = _with_unused_categories(["x", "z", "x", None, "x", "z"], ["x", "y", "z"])
    d["I"] = qv.Series([1, None, 1, 2, 2, None, 1, 1, 1], dtype="Int64")
    d["F"] = qv.Series([1.5, None, 1.5, 2.5, 2.5, None, 1, 1, 1], dtype="Float64")
    d["B"] = qv.Series([True, None, False, True, None, False, True, True, True], dtype="boolean")
    d["o"] = qv.Series([[1], [2, 3], [], [4], None, [5], [], [], []], dtype=object)
    return qv.DataFrame(d).iloc[:6], "k"


def _two_keys_frame():
    d = {"k1": [1, 1, 2, 2, 1, 2], "k2": ["a", "b", "a", "a", "b", None]}
    d.update(_values(6))
    return qv.DataFrame(d), ["k1", "k2"]


def _build_frames():
    frames = {kind: (lambda kind=kind: _key_frame(kind)) for kind in KEYS}
    frames["two_keys"] = _two_keys_frame
    frames["all_values"] = _all_values_frame
    frames["repeated_labels"] = lambda: (
        qv.DataFrame([[1, 2, 3], [1, 4, 5], [2, 6, 7]], columns=["k", "v", "v"]), "k")
    frames["empty"] = lambda: (
        qv.DataFrame({"k": qv.Series([], dtype="int64"), "v": qv.Series([], dtype="float64")}), "k")
    frames["key_only"] = lambda: (qv.DataFrame({"k": [1, 2, 1]}), "k")
    frames["one_row"] = lambda: (qv.DataFrame({"k": ["a"], "v": [1.5], "s": ["x"]}), "k")
    big = 2**63 - 1
    frames["int_extremes"] = lambda: (
        qv.DataFrame({"k": [-big - 1, big, 0, big, -big - 1], "v": [1.0, 2, 3, 4, 5], "i": [1, 2, 3, 4, 5]}), "k")
    frames["float_specials"] = lambda: (qv.DataFrame(
        {"k": [0.0, -0.0, float("inf"), float("-inf"), float("nan"), 0.0], "v": [1, 2, 3, 4, 5, 6]}), "k")
    frames["all_missing_key"] = lambda: (qv.DataFrame({"k": [float("nan")] * 3, "v": [1, 2, 3]}), "k")
    frames["mixed_object_key"] = lambda: (
        qv.DataFrame({"k": qv.Series([1, "a", 1, "a", 2.5], dtype=object), "v": [1, 2, 3, 4, 5]}), "k")
    frames["text_row_labels"] = lambda: (qv.DataFrame({"k": [1, 2, 1], "v": [1.0, 2, 3]}, index=["x", "y", "x"]), "k")
    frames["unicode_text"] = lambda: (qv.DataFrame({"k": ["é", "日本", "é", "", "\x00"], "v": [1, 2, 3, 4, 5]}), "k")
    frames["Int64_all_missing"] = lambda: (qv.DataFrame({"k": qv.Series([None, None], dtype="Int64"), "v": [1, 2]}), "k")
    frames["object_values"] = lambda: (qv.DataFrame(
        {"k": [1, 1, 2, 2], "n": qv.Series([1, True, 2.5, None], dtype=object),
         "t": qv.Series(["a", None, "b", "c"], dtype=object)}), "k")
    frames["same_key_twice"] = lambda: (qv.DataFrame({"k": [1, 2, 1], "v": [1.0, 2, 3]}), ["k", "k"])
    # Row slices of a frame share its buffers at an offset or a stride.
    for base in ["int", "text_none", "datetime_tz", "timedelta", "two_keys", "all_values"]:
        make = frames[base]
        frames[base + "_sliced"] = lambda make=make: (lambda df, by: (df.iloc[1:], by))(*make())
        frames[base + "_strided"] = lambda make=make: (lambda df, by: (df.iloc[::-2], by))(*make())
    return frames


FRAMES = _build_frames()
FLAGS = list(itertools.product([True, False], repeat=4))  # as_index, sort, dropna, group_keys
CATEGORICAL_KEY = {"categorical"}


# ---- the calls ----

REDUCTIONS = {"sum", "prod", "product", "mean", "median", "min", "max", "first", "last", "var", "std", "sem",
              "skew", "kurt", "kurtosis", "count", "nunique", "any", "all", "idxmax", "idxmin", "ohlc", "size",
              "quantile", "agg", "aggregate"}
LATER = {"agg", "aggregate", "describe", "head", "tail", "nth", "take", "sample"}  # other helpers' members


def _first_key(g):
    for k in g.groups:
        return k
    raise LookupError("no groups")


def _calls():
    out = []

    def call(name, *args, **kw):
        out.append((name, f"{name}{args}{kw}", lambda g: getattr(g, name)(*args, **kw)))

    for m in sorted(REDUCTIONS - {"agg", "aggregate"}):
        call(m)
    for m in ["sum", "prod", "mean", "median", "min", "max", "first", "last", "var", "std", "sem", "skew",
              "quantile", "corr", "cov", "idxmax", "idxmin"]:
        call(m, numeric_only=True)
    for m in ["sum", "prod", "min", "max", "first", "last"]:
        call(m, min_count=1)
        call(m, min_count=3)
    for m in ["first", "last", "skew", "idxmax", "idxmin", "any", "all"]:
        call(m, skipna=False)
    for m in ["var", "std", "sem"]:
        call(m, ddof=0)
    call("idxmax", skipna=False, numeric_only=True)
    call("quantile", 0.25)
    call("quantile", [0.25, 0.75])
    call("quantile", 0.5, interpolation="nearest")
    call("corr")
    call("cov")
    call("cov", ddof=0)
    call("corr", method="spearman")
    call("value_counts")
    call("value_counts", normalize=True)
    call("value_counts", sort=False, dropna=False)
    call("ngroup")
    call("ngroup", ascending=False)
    call("cumcount")
    call("cumcount", ascending=False)
    for m in ["cumsum", "cummax", "cummin", "cumprod"]:
        call(m)
    for include in (True, False):
        for fn in (lambda d: len(d), lambda d: d.iloc[0], lambda d: d, lambda d: d.iloc[:1]):
            call("apply", fn, include_groups=include)
    call("transform", lambda s: s)
    call("transform", lambda s: len(s))
    call("transform", "max")
    call("filter", lambda d: len(d) > 1)
    call("pipe", lambda g: g.ngroups)
    out.append(("get_group", "get_group(first key)", lambda g: g.get_group(_first_key(g))))
    call("head")
    call("tail", 1)
    call("nth", 0)
    call("nth", [0, -1])
    call("take", [0])
    call("sample", n=1, random_state=0)
    call("sample", frac=0.5, random_state=0)
    for m, args, kw in [("shift", (), {}), ("shift", (-1,), {}), ("shift", (1,), {"fill_value": 0}), ("diff", (), {}),
                        ("ffill", (), {}), ("bfill", (), {"limit": 1}), ("fillna", (0,), {}), ("rank", (), {}),
                        ("rank", (), {"method": "dense", "ascending": False}), ("pct_change", (), {}),
                        ("cumsum", (), {"numeric_only": True}), ("rolling", (2,), {}), ("expanding", (), {}),
                        ("ewm", (), {"com": 1.0}), ("resample", ("D",), {}), ("value_counts", (), {"subset": ["i"]}),
                        ("corrwith", (qv.DataFrame({"i": [1, 2]}),), {})]:
        call(m, *args, **kw)
    out.append(("rolling", "rolling(2).sum()", lambda g: g.rolling(2).sum()))
    call("agg", "sum")
    call("agg", ["sum", "max"])
    call("aggregate", "max")
    call("describe")
    for getter in ["groups", "indices", "ngroups", "dtypes", "keys", "ndim", "grouper", "level"]:
        out.append((getter, getter, lambda g, a=getter: getattr(g, a)))
    out.append(("iter", "iter", lambda g: [(k, repr(v)) for k, v in g]))
    out.append(("repr", "repr", repr))
    out.append(("groups_repr", "repr(groups)", lambda g: repr(g.groups)))
    return out


CALLS = _calls()


def _run(g, label, fn):
    """The call's result, or None when it raised an ordinary exception; a panic fails."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = fn(g)
            repr(result)
        return result
    except Exception:
        return None
    except BaseException as e:  # the module's panic: never a user's answer
        pytest.fail(f"{label} panicked: {type(e).__name__}: {e}")


def _selections(g, df, by):
    yield "plain", g
    keys = by if isinstance(by, list) else [by]
    values = [c for c in df.columns if c not in keys]
    if values:
        yield f"[[{values[0]!r}]]", _run(g, "subscript", lambda g: g[[values[0]]])
        if len(values) > 1:
            yield f"[{values[:2]!r}]", _run(g, "subscript", lambda g: g[values[:2]])
        if isinstance(values[0], str):
            # Attribute access gives the column's SeriesGroupBy, or a grouped frame when
            # several columns bear the name.
            by_attribute = _run(g, "attribute", lambda g: getattr(g, values[0]))
            if isinstance(by_attribute, qv.DataFrameGroupBy):
                yield f".{values[0]}", by_attribute


@pytest.mark.parametrize("flags", FLAGS, ids=lambda f: "as_index=%s,sort=%s,dropna=%s,group_keys=%s" % f)
@pytest.mark.parametrize("frame_name", list(FRAMES))
def test_every_member_answers_or_raises_an_ordinary_error(frame_name, flags):
    as_index, sort, dropna, group_keys = flags
    df, by = FRAMES[frame_name]()
    observed_values = [False, True] if frame_name in CATEGORICAL_KEY or frame_name.startswith("all_values") else [None]
    for observed in observed_values:
        kw = dict(as_index=as_index, sort=sort, dropna=dropna, group_keys=group_keys)
        if observed is not None:
            kw["observed"] = observed
        g = _run(df, "groupby", lambda df: df.groupby(by, **kw))
        assert g is not None, "DataFrame.groupby refused a column key"
        for sel, gg in _selections(g, df, by):
            if gg is None:
                continue
            ngroups = gg.ngroups
            unused = frame_name in CATEGORICAL_KEY and observed is False
            for name, label, fn in CALLS:
                if name in LATER and not hasattr(type(gg), name):
                    continue
                where = f"{frame_name} {kw} {sel} {label}"
                r = _run(gg, where, fn)
                if r is None:
                    continue
                if name in REDUCTIONS:
                    assert len(r) == ngroups, f"{where}: {len(r)} rows for {ngroups} groups"
                if name in ("groups", "indices"):
                    assert len(r) == ngroups, where
                if name == "iter":
                    # Iteration leaves out the unused categories that ngroups counts.
                    assert len(r) == ngroups or (unused and len(r) < ngroups), where
                if name in ("ngroup", "cumcount"):
                    assert len(r) <= len(df), where
                if label.startswith("transform(<function") and "len(s)" not in label:
                    assert len(r) <= len(df), where


# ---- faults the sweep found ----

TIME_KEYS = {
    "timedelta": lambda xs: qv.Series(np.array(xs, dtype="timedelta64[ns]")),
    "datetime": lambda xs: qv.Series(np.array(xs, dtype="datetime64[ns]")),
    "datetime_tz": lambda xs: qv.Series([datetime.datetime(2024, 1, x, tzinfo=UTC) for x in xs]),
    "int": lambda xs: list(xs),
    "text": lambda xs: ["k%d" % x for x in xs],
}
KEY_DAYS = [1, 2, 1, 3, 2, 1, 5, 1]
INTS = [4, -1, 7, 0, 2, 9, 3, 5]
FLOATS = [1.5, 2.0, -3.0, 4.25, 5.0, 6.5, 7.0, 8.0]


@pytest.mark.parametrize("method", ["sum", "mean", "min", "max", "count", "var", "std", "first", "last", "prod",
                                    "median", "sem"])
@pytest.mark.parametrize("rows", [slice(1, None), slice(None, 6), slice(None, None, 2), slice(None, None, -1)],
                         ids=["from_1", "to_6", "step_2", "reversed"])
@pytest.mark.parametrize("key", list(TIME_KEYS))
def test_row_slices_reduce_like_a_fresh_frame(key, rows, method):
    """A row slice keeps its parent's buffers at an offset or stride; reducing it gave the
    internal panic for time keys, and must equal reducing a frame built from its rows."""
    make = TIME_KEYS[key]
    sliced = qv.DataFrame({"k": make(KEY_DAYS), "i": INTS, "f": FLOATS}).iloc[rows]
    fresh = qv.DataFrame({"k": make(KEY_DAYS[rows]), "i": INTS[rows], "f": FLOATS[rows]})
    for columns in (None, ["i"], ["f"]):
        got_g, want_g = sliced.groupby("k"), fresh.groupby("k")
        if columns:
            got_g, want_g = got_g[columns], want_g[columns]
        got, want = getattr(got_g, method)(), getattr(want_g, method)()
        assert list(got.columns) == list(want.columns)
        assert repr(got) == repr(want)  # the printed keys and values
        for c in got.columns:
            _same(got[c].tolist(), want[c].tolist())


def _same(got, want):
    assert len(got) == len(want), (got, want)
    for g, w in zip(got, want):
        if isinstance(w, float) and math.isnan(w):
            assert isinstance(g, float) and math.isnan(g), (got, want)
        else:
            assert g == pytest.approx(w), (got, want)


@pytest.mark.parametrize("as_index", [True, False])
@pytest.mark.parametrize("columns", [None, ["i"], ["f"], ["i", "f"]])
def test_skew_without_skipna_masks_groups_holding_a_missing_value(as_index, columns):
    """With as_index=False the keyed moments were paired with unkeyed counts and refused."""
    df = qv.DataFrame({"k": [1, 2, 1, 2, 1, 2], "i": [0, 1, 2, 3, 4, 9], "f": [1.0, 2.0, None, 4.0, 5.0, 7.0]})
    g = df.groupby("k", as_index=as_index)
    if columns:
        g = g[columns]
    got = g.skew(skipna=False)
    plain = df.groupby("k")[columns or ["i", "f"]].skew()
    for c in columns or ["i", "f"]:
        want = plain[c].tolist()
        if c == "f":
            want[0] = float("nan")  # group 1 holds the missing value
        _same(got[c].tolist(), want)


@pytest.mark.parametrize("as_index", [True, False])
@pytest.mark.parametrize("data, by, groups", [
    ({"k": [1, 2, 1]}, "k", [1, 2]),
    ({"k": [2, 1, 2], "s": ["a", "b", "c"]}, "k", [1, 2]),
    ({"k": ["x", "y", "x"], "F": qv.Series([1.0, 2.0, 3.0], dtype="Float64")}, "k", ["x", "y"]),
    ({"a": [1, 2, 1], "b": ["x", "x", "y"], "s": ["p", "q", "r"]}, ["a", "b"], [(1, "x"), (1, "y"), (2, "x")]),
])
@pytest.mark.parametrize("interpolation", ["lower", "higher", "nearest", "midpoint"])
def test_quantile_off_the_linear_road_keeps_a_row_per_group(data, by, groups, as_index, interpolation):
    """With no int64 or float64 value column no per-column quantile runs; the groups still
    give the rows, as on the linear road."""
    g = qv.DataFrame(data).groupby(by, as_index=as_index)
    got = g.quantile(0.5, interpolation)
    assert len(got) == len(groups)
    keys = by if isinstance(by, list) else [by]
    if as_index:
        assert list(got.columns) == []
        assert [tuple(x) if isinstance(x, tuple) else x for x in list(got.index)] == groups
    else:
        assert list(got.columns) == keys
        rows = list(zip(*[got[k].tolist() for k in keys]))
        assert rows == [g_ if isinstance(g_, tuple) else (g_,) for g_ in groups]
    with pytest.raises(ValueError, match="interpolation must be one of"):
        g.quantile(0.5, "cubic")


# ---- one processor ----

_DIGEST = textwrap.dedent("""
    import json, math, warnings
    import numpy as np
    import quorvin as qv
    warnings.simplefilter("ignore")
    rng = np.random.default_rng(7)
    n = 300_000
    k = rng.integers(0, 997, n)
    d = {"k": k, "k2": k % 7, "t": ["w%d" % x for x in k % 13]}
    for c in "abcd":
        d[c] = rng.integers(-50, 50, n).astype("float64")
    d["i"] = rng.integers(-1000, 1000, n)
    df = qv.DataFrame(d)
    def cells(r):
        if hasattr(r, "columns"):
            return {str(c): [None if isinstance(v, float) and math.isnan(v) else v for v in r[c].tolist()]
                    for c in r.columns} | {"__index__": [str(x) for x in list(r.index)]}
        return [str(x) for x in r.tolist()]
    out = {}
    for name, by, sub in [("int", "k", ["a", "b", "c", "d", "i"]), ("two", ["k", "k2"], ["a", "b", "c", "i"]),
                          ("text", "t", ["a", "b", "i"])]:
        for sliced in (False, True):
            frame = df.iloc[3:] if sliced else df
            for m in ["sum", "mean", "min", "max", "var", "std", "count", "first", "last", "median", "prod",
                      "size", "nunique", "skew", "sem"]:
                key = f"{name}/{sliced}/{m}"
                try:
                    g = frame[([by] if isinstance(by, str) else by) + sub].groupby(by)
                    out[key] = cells(getattr(g, m)())
                except Exception as e:
                    out[key] = f"{type(e).__name__}: {e}"
    print(json.dumps(out))
""")


def _digest(one_cpu):
    def pin():
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})
    proc = subprocess.run([sys.executable, "-c", _DIGEST], capture_output=True, text=True, env=os.environ.copy(),
                          preexec_fn=pin if one_cpu else None, timeout=600)
    assert proc.returncode == 0, proc.stderr[-2000:]
    import json
    return json.loads(proc.stdout)


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs processor affinity")
def test_results_agree_on_one_processor():
    """The worker count is read once per process from the processors it may run on, so a
    child pinned to one processor runs every grouped kernel serially."""
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("this machine gives the process one processor only")
    many, one = _digest(False), _digest(True)
    assert many.keys() == one.keys()
    for key in many:
        a, b = many[key], one[key]
        if isinstance(a, str) or isinstance(b, str):
            assert a == b, key
            continue
        if isinstance(a, list):
            assert a == b, key
            continue
        assert a.keys() == b.keys(), key
        for c in a:
            x, y = a[c], b[c]
            assert len(x) == len(y), (key, c)
            for u, v in zip(x, y):
                if isinstance(u, float) or isinstance(v, float):
                    assert (u is None and v is None) or u == pytest.approx(v, rel=1e-9, abs=1e-9), (key, c)
                else:
                    assert u == v, (key, c)


class _Money:
    def __init__(self, cents):
        self.cents = cents

    def __add__(self, other):
        return _Money(self.cents + other.cents)


@pytest.mark.parametrize("cells, sums", [
    ([1, 2, 3], [3, 3]),
    ([1.5, 2.5, 3.0], [4.0, 3.0]),
    ([True, True, False], [2, 0]),
    ([True, None, False], [1, 0]),
    ([1, True, 5], [2, 5]),
    (["a", "b", "c"], ["ab", "c"]),
    (["a", None, "c"], ["a", "c"]),
])
def test_object_column_sums_add_its_numbers_and_join_its_texts(cells, sums):
    """The group sum of an object column skipped every cell that was not text and gave 0."""
    df = qv.DataFrame({"k": [1, 1, 2], "v": qv.Series(cells, dtype=object)})
    for kw in ({}, {"min_count": 1}):
        assert df.groupby("k").sum(**kw)["v"].tolist() == sums
    assert df.groupby("k", as_index=False).sum()["v"].tolist() == sums


@pytest.mark.parametrize("cells", [[1, "a", 2], [[1], [2], [3]], [_Money(1), _Money(2), _Money(3)]],
                         ids=["text_and_number", "lists", "foreign_objects"])
def test_object_column_sums_refuse_cells_they_cannot_add(cells):
    df = qv.DataFrame({"k": [1, 1, 2], "v": qv.Series(cells, dtype=object)})
    with pytest.raises(TypeError, match=r"^agg function failed \[how->sum,dtype->object\]$"):
        df.groupby("k").sum()


@pytest.mark.parametrize("name", [float("nan"), None, np.nan])
def test_get_group_finds_the_missing_key_kept_by_dropna_false(name):
    """groups lists the group of missing keys; get_group by a missing value reported it absent."""
    df = qv.DataFrame({"k": [1.0, float("nan"), 1.0, float("nan")], "j": ["a", None, "a", "b"], "v": [1, 2, 3, 4]})
    assert df.groupby("k", dropna=False).get_group(name)["v"].tolist() == [2, 4]
    two = df.groupby(["k", "j"], dropna=False)
    assert two.get_group((name, None))["v"].tolist() == [2]
    assert two.get_group((name, "b"))["v"].tolist() == [4]
    with pytest.raises(ValueError, match="not found"):
        df.groupby("k").get_group(name)
    with pytest.raises(KeyError):
        df.groupby(["k", "j"]).get_group((name, "b"))


class _Truth:
    def __init__(self, value):
        self.value = value

    def __bool__(self):
        if self.value is None:
            raise RuntimeError("undecidable")
        return self.value


@pytest.mark.parametrize("cells, any_, all_", [
    ([[1], [], []], [True, False], [False, False]),
    ([[], [], [3]], [False, True], [False, True]),
    ([b"x", b"", b""], [True, False], [False, False]),
    ([_Truth(True), _Truth(False), _Truth(True)], [True, True], [False, True]),
    ([None, [1], [2]], [True, True], [True, True]),
])
def test_any_and_all_read_object_cells_as_python_truth(cells, any_, all_):
    """Lists, bytes and foreign objects were neither true nor false, so any said False
    and all said True whatever they held."""
    df = qv.DataFrame({"k": [1, 1, 2], "v": qv.Series(cells, dtype=object)})
    assert df.groupby("k").any()["v"].tolist() == any_
    assert df.groupby("k").all()["v"].tolist() == all_


def test_any_refuses_an_object_whose_truth_raises():
    df = qv.DataFrame({"k": [1, 1], "v": qv.Series([_Truth(None), _Truth(None)], dtype=object)})
    for method in ("any", "all"):
        with pytest.raises(TypeError, match="truth value of a Python object cell could not be decided"):
            getattr(df.groupby("k"), method)()


@pytest.mark.parametrize("cells, mins, maxs", [
    ([[2], [1], [3]], [[1], [3]], [[2], [3]]),
    ([(1,), (0,), (2,)], [(0,), (2,)], [(1,), (2,)]),
    (["b", "a", "c"], ["a", "c"], ["b", "c"]),
    ([True, 0, 5], [0, 5], [True, 5]),
])
def test_object_column_extremes_compare_cells_as_python_does(cells, mins, maxs):
    """Lists and tuples did not compare, so a group of two gave a missing value."""
    df = qv.DataFrame({"k": [1, 1, 2], "v": qv.Series(cells, dtype=object)})
    assert df.groupby("k").min()["v"].tolist() == mins
    assert df.groupby("k").max()["v"].tolist() == maxs


@pytest.mark.parametrize("method", ["min", "max"])
def test_object_column_extremes_refuse_cells_that_do_not_compare(method):
    df = qv.DataFrame({"k": [1, 1, 2], "v": qv.Series([1, "a", 2], dtype=object)})
    with pytest.raises(TypeError, match=rf"^agg function failed \[how->{method},dtype->object\]$"):
        getattr(df.groupby("k"), method)()
