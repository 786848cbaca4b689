"""DataFrame construction read back through the frame's own attributes."""
import datetime
import math

import numpy as np
import pytest

import quorvin as qv


def _needs(*names):
    missing = [n for n in names if not hasattr(qv.DataFrame, n)]
    return pytest.mark.skipif(bool(missing), reason=f"DataFrame lacks {missing}")


def _cells(df):
    return [[None if isinstance(v, float) and math.isnan(v) else v for v in row] for row in df.to_numpy().tolist()]


@_needs("shape", "columns", "index", "to_numpy")
@pytest.mark.parametrize(
    "build, columns, index, cells",
    [
        (lambda: qv.DataFrame({"a": [1, 2], "b": (1.5, None)}), ["a", "b"], [0, 1], [[1.0, 1.5], [2.0, None]]),
        (lambda: qv.DataFrame({"a": [1, 2, 3], "b": 0}), ["a", "b"], [0, 1, 2], [[1, 0], [2, 0], [3, 0]]),
        (lambda: qv.DataFrame({"a": 1, "b": 2}, index=["x", "y"]), ["a", "b"], ["x", "y"], [[1, 2], [1, 2]]),
        (lambda: qv.DataFrame({1: [1], 2: [2]}), [1, 2], [0], [[1, 2]]),
        (lambda: qv.DataFrame({"a": [1], "b": [2]}, columns=["b", "z"]), ["b", "z"], [0], [[2, None]]),
        (lambda: qv.DataFrame({"a": {"x": 1}, "b": {"y": 2}}), ["a", "b"], ["x", "y"], [[1.0, None], [None, 2.0]]),
        (lambda: qv.DataFrame(5, index=[0, 1], columns=["a", "b"]), ["a", "b"], [0, 1], [[5, 5], [5, 5]]),
        (lambda: qv.DataFrame(index=[1, 2], columns=["a"]), ["a"], [1, 2], [[None], [None]]),
        (lambda: qv.DataFrame(qv.DataFrame({"a": [1, 2], "b": [3, 4]}), columns=["b"]), ["b"], [0, 1], [[3], [4]]),
        (lambda: qv.DataFrame.from_dict({"a": [1, 2]}), ["a"], [0, 1], [[1], [2]]),
        (lambda: qv.DataFrame(index=[0], columns=[1, 2.5, None]), [1.0, 2.5, None], [0], [[None, None, None]]),
    ],
)
def test_built_frames(build, columns, index, cells):
    df = build()
    assert df.shape == (len(index), len(columns))
    got_columns = [None if isinstance(c, float) and math.isnan(c) else c for c in df.columns]
    assert got_columns == columns
    assert list(df.index) == index
    assert _cells(df) == cells


@_needs("columns", "index")
def test_unnamed_series_is_labelled_zero_and_ranges_stay_ranges():
    df = qv.DataFrame(qv.Series([7, 8]))
    assert list(df.columns) == [0]
    assert type(df.columns).__name__ == "RangeIndex"
    assert type(qv.DataFrame({"a": [1, 2]}, index=range(0, 4, 2)).index).__name__ == "RangeIndex"
    assert type(qv.DataFrame().columns).__name__ == "RangeIndex"


@_needs("dtypes")
@pytest.mark.parametrize(
    "build, dtypes",
    [
        (lambda: qv.DataFrame({"a": [1, 2]}, dtype="float64"), ["float64"]),
        (lambda: qv.DataFrame({"a": [1, 2]}, dtype=object), ["object"]),
        (lambda: qv.DataFrame({"a": [1, None]}, dtype="string"), ["StringDtype"]),
        (lambda: qv.DataFrame({"a": [1, 2]}, dtype="int8"), ["int8"]),
        (lambda: qv.DataFrame({"t": [datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone.utc)]}),
         ["DatetimeTZDtype"]),
        (lambda: qv.DataFrame({"a": np.arange(2, dtype="int64"), "b": ["x", "y"]}), ["int64", "object"]),
    ],
)
def test_dtypes(build, dtypes):
    # numpy dtypes by name, the module's extension dtypes by class.
    got = [d.name if isinstance(d, np.dtype) else type(d).__name__ for d in build().dtypes.to_numpy().tolist()]
    assert got == dtypes
