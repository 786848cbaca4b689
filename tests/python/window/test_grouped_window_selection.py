"""Column selection on grouped windows: item access and the attribute fallback."""
import datetime as dt
import re

import numpy as np
import pytest

import quorvin as qv

DAYS = [dt.datetime(2024, 1, d) for d in (1, 2, 3)]


def grouped(kind="rolling", *args, **kwargs):
    frame = qv.DataFrame({"g": ["a", "b", "a"], "x": [1, 2, 3], "y": [4.0, 5.0, 6.0]}, index=DAYS)
    return getattr(frame.groupby("g"), kind)(*args, **kwargs)


@pytest.mark.parametrize(
    "key",
    ["x", ["x"], ["y", "x"], ("x", "y"), [], np.array(["y"]), qv.Series(["x", "y"])],
)
def test_selection_gives_a_new_grouped_window(key):
    window = grouped("rolling", 2)
    assert type(window[key]).__name__ == "GroupbyWindow"


@pytest.mark.parametrize(
    "key, text",
    [
        ("zz", "Column not found: zz"),
        (["zz", "x", "yy"], "Columns not found: 'zz', 'yy'"),
    ],
)
def test_missing_labels(key, text):
    with pytest.raises(KeyError, match=re.escape(text)):
        grouped("rolling", 2)[key]


def test_a_window_over_one_column_refuses_further_selection():
    one = grouped("rolling", 2)["x"]
    for key in ("x", [], ["x"]):
        with pytest.raises(KeyError, match="^'Column not found'$"):
            one[key]


def test_repeated_column_labels_refuse_every_selection():
    frame = qv.DataFrame([["a", 1, 2], ["b", 3, 4]], columns=["g", "x", "x"])
    window = frame.groupby("g").rolling(2)
    text = "a column selection from a groupby window over repeated column names is not supported by quorvin yet"
    for key in ("x", ["x"], "zz"):
        with pytest.raises(NotImplementedError, match=re.escape(text)):
            window[key]


def test_selection_leaves_the_window_unchanged():
    window = grouped("rolling", "2D", on=None)
    window[["y"]]
    window["x"]
    assert type(window[["x", "y"]]).__name__ == "GroupbyWindow"


@pytest.mark.parametrize("kwargs", [{"on": "t"}, {}])
def test_rolling_on_a_time_column(kwargs):
    frame = qv.DataFrame({"g": ["a", "b"], "t": DAYS[:2], "x": [1, 2]})
    args = ("2D",) if kwargs else ("2D", None, False, None, "t")
    window = frame.groupby("g").rolling(*args, **kwargs)
    for key in ("x", ["x"]):
        assert type(window[key]).__name__ == "GroupbyWindow"
    # The time column is the selection's row index, no longer a column.
    with pytest.raises(KeyError):
        window[["t", "x"]]


@pytest.mark.parametrize(
    "kind, args, cls",
    [
        ("rolling", (2,), "RollingGroupby"),
        ("expanding", (), "ExpandingGroupby"),
        ("resample", ("D",), "DatetimeIndexResamplerGroupby"),
    ],
)
def test_attribute_fallback(kind, args, cls):
    window = grouped(kind, *args)
    if kind != "resample":
        assert type(window.x).__name__ == "GroupbyWindow"
    with pytest.raises(AttributeError, match=re.escape(f"'{cls}' object has no attribute 'zz'")):
        window.zz
    with pytest.raises(AttributeError, match="^_x$"):
        window._x

