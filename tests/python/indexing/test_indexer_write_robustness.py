"""Every indexer write over a table of frames, keys and values either succeeds or raises an
ordinary exception that leaves the object exactly as it was, and the object stays printable."""
import datetime as dt
import warnings

import numpy as np
import pytest

import quorvin as q


def make_frames():
    return {
        "mixed": lambda: q.DataFrame({"a": [1, 2, 3], "b": [1.5, None, 2.5], "c": ["x", "y", None]}),
        "repeated-labels": lambda: q.DataFrame({"a": [True, False, True], "b": [1, 2, 3]}, index=["x", "y", "x"]),
        "int-columns": lambda: q.DataFrame({0: [1, 2], 1: [3, 4]}),
        "nullable-categorical": lambda: q.DataFrame(
            {"a": q.Series([1, 2, None], dtype="Int64"), "b": q.Series(["u", "v", "u"], dtype="category")}
        ),
        "narrow": lambda: q.DataFrame(
            {"a": np.array([1, 2, 3], dtype=np.int8), "b": np.array([0.5, 1, 2], dtype=np.float32)}
        ),
        "empty": lambda: q.DataFrame({"a": []}),
        "datetime-rows": lambda: q.DataFrame({"a": [1, 2, 3]}, index=[dt.datetime(2020, 1, d) for d in (1, 2, 3)]),
        "multiindex-rows": lambda: q.DataFrame({"k": ["x", "x", "y"], "j": [1, 2, 1], "a": [1.0, 2.0, 3.0]}).set_index(
            ["k", "j"]
        ),
    }


KEYS = [0, -1, 5, "a", "x", "zz", slice(None), slice(1, None), slice(None, None, -1), [0, 1], [True, False, True],
        [True], ("x", "a"), (0, 0), (0, "a"), (slice(None), "a"), (slice(None), ["a", "new"]), ([0, 2], [0]),
        (0, 1, 2), (), None, np.array([0, 2]), 1.5, [], ["a", "a"], (-1, -1), (2**70, 0),
        lambda d: [0], ("new", "a"), ("x", "new"), "2020-01-02", ("x", 1), [("x", 1)], (("x", 1), "a")]
VALUES = [0, 1.5, None, "s", [1, 2], [1, 2, 3], np.nan, True, np.array([1, 2, 3]), (1, 2), {"a": 1}, 2**70,
          float("inf")]


def write_and_check(obj, indexer, key, value):
    before = repr(obj)
    try:
        if indexer is None:
            obj[key] = value
        else:
            getattr(obj, indexer)[key] = value
    except Exception:
        assert repr(obj) == before, (indexer, key, value)
    else:
        repr(obj)


@pytest.mark.parametrize("name", list(make_frames()))
@pytest.mark.parametrize("indexer", ["loc", "iloc", "at", "iat"])
def test_writes_succeed_or_change_nothing(name, indexer):
    make = make_frames()[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for key in KEYS:
            for value in VALUES + [q.Series([9, 8, 7])]:
                write_and_check(make(), indexer, key, value)
                frame = make()
                if frame.shape[1]:
                    series = frame.iloc[:, 0].copy()
                    write_and_check(series, indexer, key, value)
                    write_and_check(series, None, key, value)
