"""Every reduction, statistic and shifting method over a table of frames, series and
arguments either answers or raises an ordinary exception, never changes the object it is
called on, and never shows an engine-internal text."""
import re
import warnings

import numpy as np
import pytest

import quorvin as q


def frames():
    return [
        ("mixed", q.DataFrame({"i": [1, 2, 3], "f": [1.5, np.nan, 3.0], "b": [True, False, True], "s": ["a", "b", None]})),
        ("namesakes", q.DataFrame(np.arange(6.0).reshape(3, 2), columns=["x", "x"])),
        ("int labels", q.DataFrame({0: [1, 2, 3], 1: [4.0, 5.0, 6.0]})),
        ("nullable", q.DataFrame({
            "a": q.Series([1, None, 3], dtype="Int64"),
            "b": q.Series([True, None, False], dtype="boolean"),
            "c": q.Series([1.5, None, 2.5], dtype="Float64"),
        })),
        ("category", q.DataFrame({"c": q.Series(["x", "y", "x"], dtype="category"), "n": [1, 2, 3]})),
        ("no rows", q.DataFrame({"a": q.Series([], dtype="float64"), "b": q.Series([], dtype="object")})),
        ("no columns", q.DataFrame()),
        ("temporal", q.DataFrame({
            "t": np.array(["2020-01-01", "NaT", "2020-01-03"], dtype="datetime64[ns]"),
            "d": np.array([1, 2, 3], dtype="timedelta64[s]"),
            "f": [1.0, 2.0, 3.0],
        })),
        ("narrow", q.DataFrame({
            "i8": np.array([1, -2, 3], dtype="int8"),
            "u16": np.array([1, 2, 3], dtype="uint16"),
            "f32": np.array([1.5, 2.5, np.nan], dtype="float32"),
        })),
        ("objects", q.DataFrame({"o": q.Series([1, "a", [1, 2]], dtype=object),
                                 "n": q.Series([2 ** 62, 3, None], dtype=object)})),
        ("all missing", q.DataFrame({"a": [np.nan, np.nan], "b": [None, None]})),
        ("int64 limits", q.DataFrame({"a": [2 ** 63 - 1, 2 ** 63 - 1], "b": [-(2 ** 63), 1]})),
    ]


def series():
    out = []
    for name, f in frames():
        out += [(f"{name}[{j}]", f.iloc[:, j]) for j in range(f.shape[1])]
    out.append(("string", q.Series(["a", None, "c"], dtype="string")))
    out.append(("zoned", q.Series(np.array(["2020-01-01", "2020-01-02"], dtype="datetime64[ns]"),
                                  dtype="datetime64[ns, UTC]")))
    return out


ARGS = [
    {}, {"axis": 1}, {"axis": None}, {"skipna": False}, {"numeric_only": True},
    {"axis": 0, "skipna": False, "numeric_only": True}, {"axis": 2}, {"axis": "columns"}, {"skipna": None},
    {"min_count": 2}, {"min_count": -1}, {"ddof": 2 ** 64 - 1}, {"ddof": 0}, {"foo": 1}, {"out": None},
    {"keepdims": True}, {"dropna": False}, {"normalize": True}, {"periods": -(2 ** 63)}, {"periods": 2 ** 63 - 1},
    {"periods": True}, {"periods": [1, 2]}, {"periods": 1, "suffix": "x"}, {"q": [0.1, 0.9]}, {"q": 2},
    {"q": float("nan")}, {"q": "x"}, {"method": "kendall"}, {"method": "spearman"},
    {"method": "min", "na_option": "top", "pct": True}, {"method": "bogus"}, {"percentiles": [0.1]},
    {"include": "all"}, {"include": ["Int64x"]}, {"exclude": ["number"]}, {"min_periods": 5},
    {"lag": 2 ** 64 - 1}, {"bins": 3}, {"fill_method": None}, {"limit": 2 ** 64 - 1}, {"freq": "D"},
    {"interpolation": "nearest"}, {"bool_only": True}, {"fill_value": 0}, {"ascending": False},
]

METHODS = [
    "sum", "prod", "product", "mean", "median", "min", "max", "std", "var", "sem", "skew", "kurt", "kurtosis",
    "count", "nunique", "all", "any", "argmax", "argmin", "idxmax", "idxmin", "quantile", "describe",
    "value_counts", "mode", "rank", "corr", "cov", "corrwith", "autocorr", "cumsum", "cumprod", "cummin",
    "cummax", "diff", "shift", "pct_change",
]

# MemoryError: Python's own answer to an allocation too big for the machine; AttributeError:
# module functions other parts of the library have not brought yet (concat, ffill).
ORDINARY = (TypeError, ValueError, KeyError, NotImplementedError, OverflowError, ZeroDivisionError, IndexError,
            AttributeError, MemoryError)
INTERNAL = re.compile(r"panick|invariant|qv::|std::|not built")


@pytest.mark.parametrize("method", METHODS)
def test_every_call_answers_or_raises_an_ordinary_error(method):
    problems = []
    targets = [("frame", n, f) for n, f in frames()] + [("series", n, s) for n, s in series()]
    for kind, name, obj in targets:
        if not hasattr(obj, method):
            continue
        before = repr(obj)
        args = (obj,) if method == "corrwith" or (kind == "series" and method in ("corr", "cov")) else ()
        for kwargs in ARGS:
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    repr(getattr(obj, method)(*args, **kwargs))
            except ORDINARY as e:
                if INTERNAL.search(str(e)):
                    problems.append((kind, name, kwargs, type(e).__name__, str(e)))
            except Exception as e:  # noqa: BLE001 - the point is to list anything else
                problems.append((kind, name, kwargs, type(e).__name__, str(e)))
            if repr(obj) != before:
                problems.append((kind, name, kwargs, "changed the object", ""))
    assert not problems, problems[:10]
