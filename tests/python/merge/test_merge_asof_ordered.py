import datetime as dt

import numpy as np
import pytest

import quorvin as qv
from quorvin.errors import MergeError


def rows(df):
    return [[None if (isinstance(x, float) and x != x) else x for x in r] for r in df.itertuples()]


def left_right():
    left = qv.DataFrame({"t": [1, 5, 10], "v": [1, 2, 3]})
    right = qv.DataFrame({"t": [2, 3, 7], "w": [4, 5, 6], "v": [0, 0, 0]})
    return left, right


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"on": "t", "tolerance": -1}, MergeError, "tolerance must be positive"),
        ({"on": "t", "tolerance": True}, MergeError,
         "incompatible tolerance True, must be compat with type dtype('int64')"),
        ({"on": "t", "tolerance": 1.5}, MergeError,
         "incompatible tolerance 1.5, must be compat with type dtype('int64')"),
        ({"on": "t", "direction": "up"}, ValueError,
         "invalid direction 'up'; expected 'backward', 'forward', or 'nearest'"),
        ({}, ValueError, "merge_asof requires an `on` or `left_on`/`right_on` column"),
        ({"left_index": True}, NotImplementedError,
         "merge_asof with one side on its index and the other on a column is not supported by quorvin yet"),
        ({"right_index": True, "left_index": True, "on": "t"}, NotImplementedError,
         "merge_asof with one side on its index and the other on a column is not supported by quorvin yet"),
        ({"on": "t", "by": 5}, TypeError, "by must be a column name or a list of column names"),
        ({"on": "t", "suffixes": ["_a", "_b"]}, TypeError, "argument 'suffixes'"),
    ],
)
def test_asof_refusals(kwargs, exc, message):
    left, right = left_right()
    with pytest.raises(exc) as info:
        qv.merge_asof(left, right, **kwargs)
    assert message in str(info.value)


def test_asof_tolerance_suffixes_and_directions():
    left, right = left_right()
    assert rows(qv.merge_asof(left, right, on="t")) == [[0, 1, 1, None, None], [1, 5, 2, 5.0, 0.0],
                                                      [2, 10, 3, 6.0, 0.0]]
    assert list(qv.merge_asof(left, right, on="t", tolerance=0)["w"])[1] != 5.0
    assert list(qv.merge_asof(left, right, on="t", direction="forward")["w"])[:2] == [4.0, 6.0]
    same = qv.merge_asof(left, right, on="t", suffixes=("_x", "_y"))
    assert list(same.columns) == list(qv.merge_asof(left, right, on="t").columns) == ["t", "v_x", "w", "v_y"]
    assert list(qv.merge_asof(left, right, on="t", suffixes=("_l", "_r")).columns) == ["t", "v_l", "w", "v_r"]


def test_asof_datetime_tolerance_in_nanoseconds():
    left = qv.DataFrame({"t": np.array(["2020-01-01T00:00:00", "2020-01-01T00:00:02"], dtype="datetime64[ns]"),
                         "v": [1, 2]})
    right = qv.DataFrame({"t": np.array(["2020-01-01T00:00:01"], dtype="datetime64[ns]"), "w": [9]})
    out = qv.merge_asof(left, right, on="t", tolerance=dt.timedelta(seconds=1))
    assert rows(out)[1][3] == 9.0
    assert rows(qv.merge_asof(left, right, on="t", tolerance=dt.timedelta(microseconds=1)))[1][3] is None
    with pytest.raises(MergeError, match=r"must be compat with type dtype\('<M8\[ns\]'\)"):
        qv.merge_asof(left, right, on="t", tolerance=1)


def test_asof_differently_named_keys_and_by_pairs():
    left = qv.DataFrame({"t": [1, 5, 10], "g": ["a", "b", "a"], "v": [1, 2, 3]})
    right = qv.DataFrame({"u": [0, 4, 7], "h": ["a", "b", "a"], "w": [4, 5, 6]})
    # Each side matches on its own key and by columns, not on the left names alone.
    out = qv.merge_asof(left, right, left_on="t", right_on="u", left_by="g", right_by="h")
    assert list(out["w"]) == [4, 5, 6]
    with pytest.raises(NotImplementedError, match="already has a column 't'"):
        qv.merge_asof(left, qv.DataFrame({"u": [1], "t": [2]}), left_on="t", right_on="u")
    # `by` alone, or `left_by` alone, names the column on both sides.
    shared = qv.DataFrame({"t": [0, 4, 7], "g": ["a", "b", "a"], "w": [4, 5, 6]})
    assert rows(qv.merge_asof(left, shared, on="t", by="g")) == rows(
        qv.merge_asof(left, shared, on="t", left_by=["g"]))


def test_asof_on_both_indexes_keeps_the_left_index():
    left = qv.DataFrame({"v": [1, 2]}, index=[1, 5])
    right = qv.DataFrame({"w": [3, 4]}, index=[0, 4])
    out = qv.merge_asof(left, right, left_index=True, right_index=True)
    assert list(out.index) == [1, 5]
    assert list(out.columns) == ["v", "w"]
    user = qv.DataFrame({"\x01asof-index": [7, 8]}, index=[1, 5])
    kept = qv.merge_asof(user, right, left_index=True, right_index=True)
    assert list(kept.columns) == ["\x01asof-index", "w"] and list(kept["\x01asof-index"]) == [7, 8]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"on": "t", "how": "inner"}, NotImplementedError, "merge_ordered(how=...) is not supported by quorvin yet"),
        ({"on": "t", "left_by": "v"}, NotImplementedError, "merge_ordered(left_by=...) is not supported by quorvin yet"),
        ({"on": "t", "right_by": "v"}, NotImplementedError,
         "merge_ordered(right_by=...) is not supported by quorvin yet"),
        ({}, ValueError, "merge_ordered requires `on` or `left_on` / `right_on`"),
        ({"on": 1}, ValueError, "`on` must be a string or list of strings"),
        ({"on": "t", "fill_method": "bfill"}, ValueError,
         "merge_ordered: fill_method must be 'ffill' or None, got 'bfill'"),
        ({"on": "t", "suffixes": ("_a",)}, TypeError, "argument 'suffixes'"),
    ],
)
def test_ordered_refusals(kwargs, exc, message):
    left, right = left_right()
    with pytest.raises(exc) as info:
        qv.merge_ordered(left, right, **kwargs)
    assert message in str(info.value)


def test_ordered_merge_fill_and_suffixes():
    left, right = left_right()
    out = qv.merge_ordered(left, right, on="t", how=None)
    assert list(out["t"]) == [1, 2, 3, 5, 7, 10]
    assert rows(qv.merge_ordered(left, right, on=("t",))) == rows(out)
    filled = qv.merge_ordered(left, right, on="t", fill_method="ffill", suffixes=("_l", "_r"))
    assert list(filled.columns) == ["t", "v_l", "w", "v_r"]
    assert list(filled["v_l"]) == [1, 1, 1, 2, 2, 3]
    assert list(qv.merge_ordered(left, right, on="t", suffixes=("_x", "_y")).columns) == list(out.columns)


def test_ordered_key_names():
    left = qv.DataFrame({"t": [1, 5], "v": [1, 2]})
    right = qv.DataFrame({"u": [2, 5], "w": [3, 4]})
    out = qv.merge_ordered(left, right, left_on="t", right_on="u")
    assert list(out["t"]) == [1, 2, 5]
    assert list(out["w"])[1:] == [3.0, 4.0]
    # A key given only as right_on names the column on both sides.
    with pytest.raises(ValueError):
        qv.merge_ordered(left, right, right_on="u")
    assert list(qv.merge_ordered(right, right, right_on="u")["u"]) == [2, 5]
