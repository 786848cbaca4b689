import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1.0, np.nan, 3.0], "b": ["x", None, "x"], "c": [True, False, True]},
                        index=["p", "q", "r"])


def test_count_by_axis():
    c = frame().count()
    assert list(c.index) == ["a", "b", "c"] and list(c) == [2, 2, 3] and str(c.dtype) == "int64"
    rows = frame().count(axis="columns")
    assert list(rows.index) == ["p", "q", "r"] and list(rows) == [3, 1, 3]
    assert list(frame().count(axis=1)) == list(rows)


def test_count_numeric_only_leaves_out_text_and_datetimes():
    df = frame()
    df["d"] = qv.Series(np.array(["2020-01-01", "NaT", "2020-01-02"], dtype="datetime64[ns]"), index=["p", "q", "r"])
    c = df.count(numeric_only=True)
    assert list(c.index) == ["a", "c"] and list(c) == [2, 3]


def test_nunique_by_axis_and_dropna():
    df = qv.DataFrame({"a": [1.0, 1.0, np.nan], "b": [2.0, 3.0, 4.0]})
    assert list(df.nunique()) == [1, 3]
    assert list(df.nunique(dropna=False)) == [2, 3]
    assert list(df.nunique(axis=1)) == [2, 2, 1]


@pytest.mark.parametrize("method", ["count", "nunique"])
@pytest.mark.parametrize("axis", [None, 2, "foo"])
def test_refused_axes(method, axis):
    with pytest.raises(ValueError, match=f"^No axis named {axis} for object type DataFrame$"):
        getattr(frame(), method)(axis=axis)


@pytest.mark.parametrize("method, flag", [("count", "numeric_only"), ("nunique", "dropna")])
def test_flags_are_strict_bools(method, flag):
    with pytest.raises(TypeError, match=flag):
        getattr(frame(), method)(**{flag: 1})
    with pytest.raises(TypeError, match=rf"{method}\(\) got an unexpected keyword argument 'foo'"):
        getattr(frame(), method)(foo=1)


@pytest.mark.parametrize(
    "df, method, axis, length, dtype",
    [
        (qv.DataFrame(), "count", 0, 0, "int64"),
        (qv.DataFrame(), "nunique", 0, 0, "float64"),
        (qv.DataFrame({"a": [], "b": []}), "count", 1, 0, "int64"),
        (qv.DataFrame({"a": [], "b": []}), "nunique", 1, 0, "float64"),
        # Columns but no rows, along the columns: the engine counts zero per column.
        (qv.DataFrame({"a": [], "b": []}), "count", 0, 2, "int64"),
    ],
)
def test_empty_frames(df, method, axis, length, dtype):
    r = getattr(df, method)(axis=axis)
    assert len(r) == length and str(r.dtype) == dtype and r.name is None
    if method == "count" and length:
        assert list(r) == [0, 0]
