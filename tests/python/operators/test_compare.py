"""compare of Series and DataFrame: layouts, masking, result names and argument errors."""
import math

import pytest

import quorvin as qv


def cells(frame):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in frame.to_numpy().tolist()]


def pair():
    s = qv.Series([1, 2, 3], index=["a", "b", "c"], name="s")
    t = qv.Series([1, 5, 3], index=["a", "b", "c"], name="t")
    return s, t


@pytest.mark.parametrize("axis", [None, 1, "columns"])
def test_series_side_by_side_is_the_default_and_accepts_axis_one(axis):
    s, t = pair()
    out = s.compare(t) if axis is None else s.compare(t, align_axis=axis)
    assert list(out.columns) == ["self", "other"]
    assert list(out.index) == ["b"]
    assert cells(out) == [[2.0, 5.0]]


@pytest.mark.parametrize("axis", [0, "index", "rows"])
def test_series_stacked_is_named_like_the_left_series(axis):
    s, t = pair()
    out = s.compare(t, align_axis=axis)
    assert isinstance(out, qv.Series)
    assert out.name == "s"
    assert out.tolist() == [2.0, 5.0]
    assert [tuple(x) for x in out.index] == [("b", "self"), ("b", "other")]


def test_series_keep_shape_keep_equal_and_result_names():
    s, t = pair()
    masked = s.compare(t, keep_shape=True, result_names=("L", "R"))
    assert list(masked.columns) == ["L", "R"]
    assert list(masked.index) == ["a", "b", "c"]
    # Masking the equal cells turns the integers into floats.
    assert cells(masked) == [[None, None], [2.0, 5.0], [None, None]]
    assert str(masked["L"].dtype) == "float64"
    kept = s.compare(t, keep_shape=True, keep_equal=True)
    assert cells(kept) == [[1, 1], [2, 5], [3, 3]]
    assert str(kept["self"].dtype) == "int64"


def test_series_with_nothing_differing_keeps_the_two_name_columns():
    s, _ = pair()
    out = s.compare(s.copy())
    assert list(out.columns) == ["self", "other"]
    assert len(out.index) == 0
    named = s.compare(s.copy(), result_names=("x", "y"))
    assert list(named.columns) == ["x", "y"]
    stacked = s.compare(s.copy(), align_axis=0)
    assert isinstance(stacked, qv.Series) and len(stacked) == 0


def test_missing_cells_on_both_sides_count_as_equal():
    s = qv.Series([float("nan"), 0.1 + 0.2, 1.0])
    t = qv.Series([None, 0.3, 1.0000001])
    out = s.compare(t)
    assert list(out.index) == [2]


@pytest.mark.parametrize("names, expected", [
    (("a", "b", "c"), ["a", "b"]),
    ((1, 2), ["1", "2"]),
])
def test_result_names_from_a_tuple(names, expected):
    s, t = pair()
    assert list(s.compare(t, result_names=names).columns) == expected


@pytest.mark.parametrize("call, exc, message", [
    (lambda s, t: s.compare(t, result_names=["a", "b"]), TypeError,
     "Passing 'result_names' as a <class 'list'> is not supported. Provide 'result_names' as a tuple instead."),
    (lambda s, t: s.compare(t, result_names=("a",)), IndexError, None),
    (lambda s, t: s.compare(t, align_axis=2), ValueError, "No axis named 2 for object type Series"),
    (lambda s, t: s.compare(t, align_axis="foo"), ValueError, "No axis named foo for object type Series"),
    (lambda s, t: s.compare(qv.Series([1, 5, 3], index=["c", "b", "a"])), ValueError,
     "Can only compare identically-labeled Series objects"),
    (lambda s, t: s.compare([1, 5, 3]), TypeError, "other"),
    (lambda s, t: s.compare(t, keep_shape="yes"), TypeError, "keep_shape"),
    (lambda s, t: s.compare(t, keep_equal=1.5), TypeError, "keep_equal"),
])
def test_series_argument_errors(call, exc, message):
    s, t = pair()
    with pytest.raises(exc) as info:
        call(s, t)
    if message is not None:
        assert message in str(info.value)


def frames():
    a = qv.DataFrame({"a": [1, 2, 3], "b": [1.0, 2.0, 3.0]})
    b = qv.DataFrame({"a": [1, 9, 3], "b": [1.0, 2.0, 4.0]})
    return a, b


def test_frame_side_by_side_with_a_two_level_column_hierarchy():
    a, b = frames()
    out = a.compare(b)
    assert list(out.columns) == [("a", "self"), ("a", "other"), ("b", "self"), ("b", "other")]
    assert list(out.index) == [1, 2]
    assert cells(out) == [[2.0, 9.0, None, None], [None, None, 3.0, 4.0]]


def test_frame_stacked_and_named_sides():
    a, b = frames()
    out = a.compare(b, align_axis=0, result_names=("L", "R"))
    assert list(out.columns) == ["a", "b"]
    assert len(out) == 4
    assert cells(out) == [[2.0, None], [9.0, None], [None, 3.0], [None, 4.0]]


def test_frame_keep_equal_keeps_integer_columns():
    a, b = frames()
    out = a.compare(b, keep_shape=True, keep_equal=True)
    assert str(out[("a", "self")].dtype) == "int64"


def test_equal_frames_give_an_empty_frame():
    a, _ = frames()
    out = a.compare(a.copy())
    assert out.shape == (0, 0)


@pytest.mark.parametrize("call, exc, message", [
    (lambda a, b: a.compare(b, align_axis=2), ValueError, "No axis named 2 for object type DataFrame"),
    (lambda a, b: a.compare(b, result_names=["x", "y"]), TypeError, "<class 'list'>"),
    (lambda a, b: a.compare(b[["b", "a"]]), ValueError, "compare requires DataFrames with identical index and columns"),
    (lambda a, b: a.compare(qv.Series([1])), TypeError, "other"),
    # The axis is checked before the result names.
    (lambda a, b: a.compare(b, align_axis=5, result_names=["x"]), ValueError, "No axis named 5"),
])
def test_frame_argument_errors(call, exc, message):
    a, b = frames()
    with pytest.raises(exc, match=None) as info:
        call(a, b)
    assert message in str(info.value)
