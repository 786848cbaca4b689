"""update of Series and DataFrame: in place, label matching, overwrite, filter and errors."""
import math

import pytest

import quorvin as qv

NAN = float("nan")


def cells(frame):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in frame.to_numpy().tolist()]


# ---- Series.update ----

@pytest.mark.parametrize("values, other, expected, dtype", [
    # Equal labels: present values replace, NaN never does.
    ([1.0, 2.0, 3.0], qv.Series([10.0, NAN, 30.0]), [10.0, 2.0, 30.0], "float64"),
    ([1, 2, 3], qv.Series([10, 20, 30]), [10, 20, 30], "int64"),
    # Other labels: only the shared ones change; other's extra labels are ignored.
    ([1, 2, 3], qv.Series([7, 9], index=[2, 5]), [1, 2, 7], "int64"),
    (["a", "b", "c"], qv.Series(["z", None], index=[0, 1]), ["z", "b", "c"], "object"),
])
def test_series_update_in_place(values, other, expected, dtype):
    s = qv.Series(values, name="s")
    assert s.update(other) is None
    assert s.tolist() == expected and str(s.dtype) == dtype and s.name == "s"


def test_series_update_takes_the_last_of_repeated_labels_and_refuses_non_series():
    s = qv.Series([1, 2], index=["a", "b"])
    s.update(qv.Series([5, 6], index=["b", "b"]))
    assert s.tolist() == [1, 6]
    with pytest.raises(TypeError, match="other"):
        s.update([1, 2])
    assert s.tolist() == [1, 6]


# ---- DataFrame.update ----

def base():
    return qv.DataFrame({"a": [1.0, NAN, 3.0], "b": [4.0, 5.0, 6.0]}, index=["x", "y", "z"])


@pytest.mark.parametrize("kwargs, expected", [
    ({}, [[10.0, 4.0], [20.0, 5.0], [3.0, 6.0]]),
    ({"overwrite": False}, [[1.0, 4.0], [20.0, 5.0], [3.0, 6.0]]),
    ({"filter_func": lambda col: col > 2}, [[1.0, 4.0], [NAN, 5.0], [3.0, 6.0]]),
    ({"filter_func": lambda col: [False, False, False]}, [[1.0, 4.0], [NAN, 5.0], [3.0, 6.0]]),
])
def test_frame_update_modes(kwargs, expected):
    df = base()
    other = qv.DataFrame({"a": [10.0, 20.0, NAN], "c": [0.0, 0.0, 0.0]}, index=["x", "y", "w"])
    assert df.update(other, **kwargs) is None
    want = [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in expected]
    assert cells(df) == want
    assert list(df.columns) == ["a", "b"] and list(df.index) == ["x", "y", "z"]
    # The operand is never changed.
    assert cells(other) == [[10.0, 0.0], [20.0, 0.0], [None, 0.0]]


def test_frame_update_general_path_keeps_self_shape_and_dtypes():
    df = qv.DataFrame({"n": [1, 2, 3], "t": ["p", "q", "r"]})
    df.update(qv.DataFrame({"n": [7, 8], "t": [None, "s"]}, index=[2, 0]))
    assert cells(df) == [[8, "s"], [2, "q"], [7, "r"]]
    assert str(df["n"].dtype) == "int64"


@pytest.mark.parametrize("name, column", [("b", "b"), (None, "0")])
def test_frame_update_from_a_series_updates_the_column_of_its_name(name, column):
    df = qv.DataFrame({"0": [1.0, 2.0, 3.0], "b": [4.0, 5.0, 6.0]}, index=["x", "y", "z"])
    df.update(qv.Series([9.0, NAN], index=["x", "z"], name=name))
    assert df[column].tolist() == [9.0, [2.0, 5.0][column == "b"], [3.0, 6.0][column == "b"]]
    untouched = "b" if column == "0" else "0"
    assert df[untouched].tolist() == ([4.0, 5.0, 6.0] if untouched == "b" else [1.0, 2.0, 3.0])


def test_frame_update_errors_raise():
    df = base()
    # Values only where self is missing: no overlap.
    df.update(qv.DataFrame({"a": [NAN, 2.0, NAN]}, index=["x", "y", "z"]), errors="raise")
    assert cells(df)[1] == [2.0, 5.0]
    before = cells(df)
    with pytest.raises(ValueError, match="^Data overlaps.$"):
        df.update(qv.DataFrame({"a": [NAN, NAN, 1.0], "b": [1.0, NAN, NAN]}, index=["x", "y", "z"]), errors="raise")
    assert cells(df) == before


@pytest.mark.parametrize("call, exc, message", [
    (lambda df: df.update(df.copy(), join="outer"), NotImplementedError, "Only left join is supported"),
    # The join test comes before those of errors and other.
    (lambda df: df.update([1], join="inner", errors="bad"), NotImplementedError, "Only left join is supported"),
    (lambda df: df.update(df.copy(), errors="bad"), ValueError,
     "The parameter errors must be either 'ignore' or 'raise'"),
    (lambda df: df.update([1, 2]), TypeError, "'list' object is not an instance of 'DataFrame'"),
    (lambda df: df.update(df.copy(), overwrite="yes"), TypeError, "overwrite"),
    (lambda df: df.update(df.copy(), join=1), TypeError, "join"),
    (lambda df: df.update(df.copy(), filter_func=lambda c: 1 / 0), ZeroDivisionError, None),
    (lambda df: df.update(df.copy(), filter_func=lambda c: [True]), ValueError, None),
])
def test_frame_update_refusals_leave_self_unchanged(call, exc, message):
    df = base()
    before = cells(df)
    with pytest.raises(exc) as info:
        call(df)
    if message is not None:
        assert message in str(info.value)
    assert cells(df) == before


def test_frame_update_of_large_float_frames_matches_the_cell_rule():
    import numpy as np
    rng = np.random.default_rng(0)
    mine = rng.normal(size=(20000, 3))
    theirs = rng.normal(size=(20000, 3))
    theirs[::3, :] = np.nan
    mine[::5, 1] = np.nan
    df = qv.DataFrame(mine, columns=["a", "b", "c"])
    df.update(qv.DataFrame(theirs[:, :2], columns=["a", "b"]))
    want = mine.copy()
    want[:, :2] = np.where(np.isnan(theirs[:, :2]), mine[:, :2], theirs[:, :2])
    np.testing.assert_array_equal(df.to_numpy(), want)


@pytest.mark.parametrize("kwargs", [{}, {"overwrite": False}])
def test_update_keeps_the_string_dtype(kwargs):
    s = qv.Series(["a", "b"], dtype="string")
    s.update(qv.Series(["z", None]))
    assert isinstance(s.dtype, qv.StringDtype) and s.tolist() == ["z", "b"]
    df = qv.DataFrame({"t": qv.Series(["a", None], dtype="string")})
    df.update(qv.DataFrame({"t": ["z", "y"]}), **kwargs)
    assert isinstance(df["t"].dtype, qv.StringDtype)
