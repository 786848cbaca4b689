import numpy as np
import pytest

import quorvin as qv


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 2, 3], "b": [1.5, 2.5, 3.5], "c": ["x", "y", "z"]})


def rows_of(frame):
    return [list(r) for r in frame.itertuples(index=False)]


@pytest.mark.parametrize(
    "key, index, columns",
    [
        (slice(None, None, -1), [2, 1, 0], ["a", "b", "c"]),
        (slice(1, 99), [1, 2], ["a", "b", "c"]),
        ([2, 0, 2], [2, 0, 2], ["a", "b", "c"]),
        ([], [], ["a", "b", "c"]),
        ([True, False, True], [0, 2], ["a", "b", "c"]),
        ([True, 0], [1, 0], ["a", "b", "c"]),  # mixed: booleans are positions 1 and 0
        (np.array([-1, 0], dtype=np.int64), [2, 0], ["a", "b", "c"]),
        (np.array([1], dtype=np.int32), [1], ["a", "b", "c"]),
        (np.array([2, 1], dtype=">i8"), [2, 1], ["a", "b", "c"]),  # foreign byte order
        ((slice(None), [2, 0]), [0, 1, 2], ["c", "a"]),
        ((slice(0, 2), slice(None, None, -1)), [0, 1], ["c", "b", "a"]),
        (([0, 2], [False, True, True]), [0, 2], ["b", "c"]),
        ((np.array([1]), [-1]), [1], ["c"]),
        (lambda d: [1], [1], ["a", "b", "c"]),
        ((slice(None), lambda d: [0]), [0, 1, 2], ["a"]),
    ],
)
def test_frame_results(df, key, index, columns):
    out = df.iloc[key]
    assert isinstance(out, qv.DataFrame)
    assert list(out.index) == index
    assert list(out.columns) == columns


def test_rows_keep_values_in_key_order(df):
    assert rows_of(df.iloc[[2, 0]]) == [[3, 3.5, "z"], [1, 1.5, "x"]]


@pytest.mark.parametrize(
    "key, name, index, values",
    [
        (-1, 2, ["a", "b", "c"], [3, 3.5, "z"]),
        (True, 1, ["a", "b", "c"], [2, 2.5, "y"]),
        (np.int64(0), 0, ["a", "b", "c"], [1, 1.5, "x"]),
        ((0, slice(1, None)), 0, ["b", "c"], [1.5, "x"]),
        ((1, [2, 0]), 1, ["c", "a"], ["y", 2]),
        ((1, [True, False, True]), 1, ["a", "c"], [2, "y"]),
        ((slice(None), 1), "b", [0, 1, 2], [1.5, 2.5, 3.5]),
        ((slice(None, None, 2), -3), "a", [0, 2], [1, 3]),
        (([2, 2], 0), "a", [2, 2], [3, 3]),
        (([False, True, True], 2), "c", [1, 2], ["y", "z"]),
    ],
)
def test_series_results(df, key, name, index, values):
    out = df.iloc[key]
    assert isinstance(out, qv.Series)
    assert out.name == name
    assert list(out.index) == index
    assert list(out) == values


def test_row_of_one_dtype_keeps_it():
    out = qv.DataFrame({"a": [1, 2], "b": [3, 4]}).iloc[1]
    assert str(out.dtype) == "int64"
    assert list(out) == [2, 4]


def test_cells_and_their_types():
    f = qv.DataFrame(
        {
            "i": [1, 2],
            "f": [0.5, 1.5],
            "b": [True, False],
            "s": ["p", "q"],
            "i32": np.array([7, 8], dtype=np.int32),
            "f32": np.array([0.5, 0.25], dtype=np.float32),
        }
    )
    cases = [
        ((0, 0), np.int64, 1),
        ((1, 1), np.float64, 1.5),
        ((0, 2), np.bool_, True),
        ((-1, 3), str, "q"),
        ((0, 4), np.int32, 7),
        ((1, -1), np.float32, 0.25),
    ]
    for key, kind, value in cases:
        got = f.iloc[key]
        assert type(got) is kind, key
        assert got == value


def test_missing_int_cell_is_numpy_nan():
    f = qv.DataFrame({"a": [1.0, None]}).astype({"a": "float64"})
    got = f.iloc[1, 0]
    assert type(got) is np.float64 and np.isnan(got)


@pytest.mark.parametrize(
    "key, exc, text",
    [
        ((0, 0, 0), IndexError, "Too many indexers; DataFrame iloc takes at most 2"),
        (("x", "y", "z"), IndexError, "Too many indexers; DataFrame iloc takes at most 2"),
        ("a", TypeError, "iloc indexer must be integer, slice, list of integers, or boolean mask"),
        (1.0, TypeError, "iloc indexer must be integer, slice, list of integers, or boolean mask"),
        (2**70, TypeError, "iloc indexer must be integer, slice, list of integers, or boolean mask"),
        ((slice(None), "a"), TypeError, "Invalid column indexer for iloc"),
        (("a", 0), TypeError, "Invalid row indexer for iloc"),
        ((slice(None), 3), IndexError, "column index out of bounds"),
        ((slice(None), -4), IndexError, "column index out of bounds"),
        ((slice(None), [0, 3]), IndexError, "column index out of bounds"),
        ((slice(None), [True, False]), IndexError, "Boolean index has wrong length: 2 instead of 3"),
        ([True, False], IndexError, "boolean index has wrong length: 2 instead of 3"),
        # an empty boolean array is a mask, not an empty list of positions
        (np.array([], dtype=bool), IndexError, "boolean index has wrong length: 0 instead of 3"),
        (3, IndexError, "iloc position 3 out of bounds for length 3"),
        (-4, IndexError, "iloc position -4 out of bounds for length 3"),
        ([0, 5], IndexError, "iloc position 5 out of bounds for length 3"),
        ((0, 9), IndexError, "DataFrame.iat: column position 9 out of bounds for width 3"),
        ((-4, 0), IndexError, "DataFrame.iat: row position -4 out of bounds for length 3"),
        (slice(None, None, 0), ValueError, "slice step cannot be zero"),
        (np.array([[0, 1]]), TypeError, "iloc indexer must be integer"),
    ],
)
def test_refusals(df, key, exc, text):
    with pytest.raises(exc, match=text.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.")):
        df.iloc[key]


def test_callable_is_called_with_owner_and_classes_are_not(df):
    seen = []

    def pick(owner):
        seen.append(owner)
        return 0

    df.iloc[pick]
    assert seen == [df]
    with pytest.raises(TypeError, match="iloc indexer must be"):
        df.iloc[int]
    with pytest.raises(ZeroDivisionError):
        df.iloc[lambda d: 1 / 0]


def test_indexer_reads_snapshot(df):
    ix = df.iloc
    df["a"] = [7, 8, 9]
    assert ix[0, 0] == 1
    assert df.iloc[0, 0] == 7


def test_results_are_not_views(df):
    part = df.iloc[[0, 1]]
    part["a"] = [0, 0]
    assert df.iloc[0, 0] == 1


def test_series_key_is_a_row_mask(df):
    out = df.iloc[qv.Series([True, False, True])]
    assert list(out.index) == [0, 2]


@pytest.mark.parametrize("name", ["iloc", "loc", "at", "iat"])
def test_deleting_through_an_indexer_is_refused(df, name):
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del getattr(df, name)[0]


@pytest.mark.parametrize("name", ["iloc", "loc", "at", "iat"])
def test_deleting_through_a_series_indexer_is_refused(name):
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del getattr(qv.Series([1, 2]), name)[0]


def test_indexer_class_is_final_and_documented(df):
    cls = type(df.iloc)
    assert cls.__doc__ == "Helper indexer classes for PyDataFrame."
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
