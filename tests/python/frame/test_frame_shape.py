import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


@pytest.mark.parametrize(
    "frame, length, shape, size, empty",
    [
        (qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]}), 3, (3, 2), 6, False),
        (qv.DataFrame(index=[0, 1, 2]), 3, (3, 0), 0, True),
        (qv.DataFrame(columns=["a", "b"]), 0, (0, 2), 0, True),
        (qv.DataFrame(), 0, (0, 0), 0, True),
    ],
)
def test_shape_attributes(frame, length, shape, size, empty):
    assert len(frame) == length
    assert frame.shape == shape and frame.ndim == 2
    assert frame.size == size and frame.empty is empty


def test_shape_docstring():
    assert qv.DataFrame.shape.__doc__ == "Return the shape of the DataFrame as (rows, cols)."
    assert qv.DataFrame.loc.__doc__ == "Access a group of rows and columns by label(s) or a boolean array."


def test_transpose_forms_agree():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]}, index=["x", "y", "z"])
    t = df.T
    assert list(t.columns) == ["x", "y", "z"] and list(t.index) == ["a", "b"]
    assert cells(t) == [[1, 2, 3], [4, 5, 6]] and dtypes(t) == ["int64"] * 3
    for other in (df.transpose(), df.transpose(None), df.transpose(copy=True), df.swapaxes(0, 1), df.swapaxes(1, 0)):
        assert cells(other) == cells(t) and list(other.columns) == ["x", "y", "z"]
    back = t.T
    assert cells(back) == cells(df) and list(back.index) == ["x", "y", "z"] and list(back.columns) == ["a", "b"]
    # numpy's transpose passes one None through the method.
    assert cells(np.transpose(df)) == cells(t)


def test_transpose_of_dense_range_frames_round_trips():
    values = np.arange(12, dtype=np.float64).reshape(4, 3)
    df = qv.DataFrame(values)
    t = df.T
    assert t.shape == (3, 4)
    assert list(t.columns) == [0, 1, 2, 3] and type(t.columns).__name__ == "RangeIndex"
    assert cells(t) == values.T.tolist()
    assert cells(t.T) == values.tolist() and list(t.T.columns) == [0, 1, 2]
    ints = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert dtypes(ints.T) == ["int64", "int64"] and cells(ints.T) == [[1, 2], [3, 4]]


@pytest.mark.parametrize(
    "data, kinds, rows",
    [
        ({"a": [1, 2], "b": [0.5, 1.5]}, ["float64", "float64"], [[1.0, 2.0], [0.5, 1.5]]),
        ({"a": [1, "x"], "b": [3, 4]}, ["object", "object"], [[1, "x"], [3, 4]]),
        ({"a": [True, False], "b": [False, False]}, ["bool", "bool"], [[True, False], [False, False]]),
        ({"a": ["p", "q"], "b": ["r", "s"]}, ["object", "object"], [["p", "q"], ["r", "s"]]),
    ],
)
def test_transpose_column_kinds(data, kinds, rows):
    t = qv.DataFrame(data, index=["r0", "r1"]).T
    assert dtypes(t) == kinds and cells(t) == rows


def test_transpose_of_empty_axes():
    no_columns = qv.DataFrame(index=[0, 1, 2]).T
    assert no_columns.shape == (0, 3) and list(no_columns.columns) == [0, 1, 2]
    no_rows = qv.DataFrame(columns=["a", "b"]).T
    assert no_rows.shape == (2, 0) and list(no_rows.index) == ["a", "b"]


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((None, None), {}, ValueError, r"^the 'axes' parameter is not supported in the dizuro implementation of transpose\(\)$"),
        (((1, 0),), {}, ValueError, "'axes' parameter"),
        ((), {"axes": 1}, TypeError, "got an unexpected keyword argument"),
    ],
)
def test_transpose_refusals(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        qv.DataFrame({"a": [1]}).transpose(*args, **kwargs)


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((0, 2), {}, ValueError, "^No axis named 2 for object type DataFrame$"),
        ((3, 5), {}, ValueError, "^No axis named 3 for object type DataFrame$"),
        (("index", 0), {}, TypeError, "axis1"),
        ((0, "columns"), {}, TypeError, "axis2"),
        ((-1, 0), {}, OverflowError, "axis1"),
        ((0, 1), {"copy": 1}, TypeError, "copy"),
        ((0,), {}, TypeError, "missing"),
    ],
)
def test_swapaxes_refusals(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        qv.DataFrame({"a": [1]}).swapaxes(*args, **kwargs)


def test_swapaxes_equal_axes_copy():
    df = qv.DataFrame({"a": [1, 2]}, index=["x", "y"])
    for axes in ((0, 0), (1, 1)):
        same = df.swapaxes(*axes, copy=False)
        assert same is not df and cells(same) == cells(df) and list(same.index) == ["x", "y"]


def test_indexers_and_sparse_accessor_are_new_objects():
    df = qv.DataFrame({"a": [1, 2]})
    for name, cls_name in (("loc", "_DataFrameLoc"), ("iloc", "_DataFrameILoc"), ("at", "_DataFrameAt"),
                           ("iat", "_DataFrameIAt"), ("sparse", "SparseAccessor")):
        first, second = getattr(df, name), getattr(df, name)
        assert type(first).__name__ == cls_name
        assert first is not second
