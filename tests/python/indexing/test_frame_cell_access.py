import numpy as np
import pytest

import quorvin as qv


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 2, 3], "b": [1.5, 2.5, 3.5], "c": ["x", "y", "z"]})


def cells(frame):
    return [list(r) for r in frame.itertuples(index=False)]


class TupleKey(tuple):
    pass


# ---- reading one cell by position ----


@pytest.mark.parametrize(
    "key, value",
    [
        ((0, 0), 1),
        ((-1, -1), "z"),
        ((-3, 1), 1.5),
        ((np.int64(2), np.int32(0)), 3),
        ((True, False), 2),  # booleans are the positions 1 and 0
        (TupleKey((1, 2)), "y"),
    ],
)
def test_iat_reads_cell(df, key, value):
    assert df.iat[key] == value


@pytest.mark.parametrize(
    "key, exc, message",
    [
        (0, TypeError, "iat requires (row, col) tuple"),
        ([0, 0], TypeError, "iat requires (row, col) tuple"),
        ((0,), IndexError, "iat requires exactly 2 integer positions: (row, column)"),
        ((0, 0, 0), IndexError, "iat requires exactly 2 integer positions: (row, column)"),
        ((0, 3), IndexError, "DataFrame.iat: column position 3 out of bounds for width 3"),
        ((0, -4), IndexError, "DataFrame.iat: column position -4 out of bounds for width 3"),
        ((3, 0), IndexError, "DataFrame.iat: row position 3 out of bounds for length 3"),
        ((-4, 9), IndexError, "DataFrame.iat: row position -4 out of bounds for length 3"),
        ((1.5, 0), TypeError, "'float' object cannot be interpreted as an integer"),
        ((0, "a"), TypeError, "'str' object cannot be interpreted as an integer"),
        ((2**70, 0), OverflowError, ""),
    ],
)
def test_iat_read_refusals(df, key, exc, message):
    with pytest.raises(exc) as info:
        df.iat[key]
    assert message in str(info.value)


def test_cell_result_types():
    frame = qv.DataFrame(
        {
            "i64": [1, 2],
            "f64": [0.5, 1.0],
            "i32": np.array([1, 2], dtype=np.int32),
            "f32": np.array([0.5, 1.0], dtype=np.float32),
            "b": [True, False],
            "s": ["x", "y"],
            "n": qv.Series([1, None], dtype="Int64"),
        }
    )
    expected = [np.int64, np.float64, np.int32, np.float32, np.bool_, str]
    names = list(frame.columns)
    for j, kind in enumerate(expected):
        assert type(frame.iat[0, j]) is kind, names[j]
        assert type(frame.at[1, names[j]]) is kind, names[j]
    assert type(frame.iat[0, 6]) is np.int64
    assert frame.iat[1, 6] is qv.NA
    assert frame.at[1, "n"] is qv.NA


@pytest.mark.parametrize(
    "values",
    [
        np.array([np.iinfo(np.int64).min, np.iinfo(np.int64).max, 0, -1], dtype=np.int64),
        np.array([-0.0, np.inf, -np.inf, 5e-324], dtype=np.float64),
        np.array([True, False, True, False]),
    ],
)
def test_iat_cells_equal_numpy_scalars(values):
    frame = qv.DataFrame({"v": values})
    for i in range(len(values)):
        cell = frame.iat[i, 0]
        assert type(cell) is type(values[i])
        assert repr(cell) == repr(values[i]) and hash(cell) == hash(values[i])


# ---- reading one cell by label ----


def test_at_reads_by_labels():
    frame = qv.DataFrame({"a": [1, 2], "b": [3.0, 4.0]}, index=["x", "y"])
    assert frame.at["y", "b"] == 4.0
    numbered = qv.DataFrame({0: [1, 2], 1: [3, 4]})
    assert numbered.at[0, 1] == 3  # the column labelled 1, not a position
    assert numbered.at[np.int64(1), 0] == 2


def test_at_reads_text_label_on_datetime_index():
    import datetime as dt

    frame = qv.DataFrame({"a": [1, 2]}, index=[dt.datetime(2024, 1, 1), dt.datetime(2024, 1, 2)])
    assert frame.at["2024-01-02", "a"] == 2
    assert frame.at[dt.datetime(2024, 1, 1), "a"] == 1
    with pytest.raises(KeyError, match="not found in index"):
        frame.at["2024-01-03", "a"]
    with pytest.raises(KeyError, match="not found in index"):
        frame.at["soon", "a"]
    # Only an index of datetimes reads texts as datetimes.
    mixed = qv.DataFrame({"a": [1, 2]}, index=[dt.datetime(2024, 1, 1), "2024-01-02"])
    assert mixed.at["2024-01-02", "a"] == 2


def test_at_repeated_column_name_reads_first():
    frame = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])
    assert frame.at[1, "a"] == 3


@pytest.mark.parametrize(
    "key, exc, message",
    [
        (0, TypeError, "at requires (row, col) tuple"),
        ("a", TypeError, "at requires (row, col) tuple"),
        ((0,), IndexError, "at requires exactly 2 keys: (row, column)"),
        ((0, "a", 1), IndexError, "at requires exactly 2 keys: (row, column)"),
        ((7, "a"), KeyError, "DataFrame.at: label 7 not found in index"),
        ((0, "zz"), KeyError, "DataFrame.at: column zz not found"),
    ],
)
def test_at_read_refusals(df, key, exc, message):
    with pytest.raises(exc) as info:
        df.at[key]
    assert message in str(info.value)


@pytest.mark.parametrize("column", [5, ("a", "b"), ["a"], 1.5])
def test_at_column_key_naming_no_column_is_the_key_error(df, column):
    with pytest.raises(KeyError) as info:
        df.at[0, column]
    assert info.value.args == (column,)


# ---- writing through iat and iloc ----


@pytest.mark.parametrize(
    "key, value, expected",
    [
        ((0, 0), 10, [[10, 1.5, "x"], [2, 2.5, "y"], [3, 3.5, "z"]]),
        ((-1, -2), 0.25, [[1, 1.5, "x"], [2, 2.5, "y"], [3, 0.25, "z"]]),
        ((1, slice(0, 2)), 0, [[1, 1.5, "x"], [0, 0.0, "y"], [3, 3.5, "z"]]),
        ((slice(None, None, 2), [1, 0]), 7, [[7, 7.0, "x"], [2, 2.5, "y"], [7, 7.0, "z"]]),
        (([True, False, True], 0), -1, [[-1, 1.5, "x"], [2, 2.5, "y"], [-1, 3.5, "z"]]),
        ((0, [False, True, False]), 9.0, [[1, 9.0, "x"], [2, 2.5, "y"], [3, 3.5, "z"]]),
        ((np.array([2]), np.array([0], dtype=np.int32)), 30, [[1, 1.5, "x"], [2, 2.5, "y"], [30, 3.5, "z"]]),
        ((slice(0, 2), 0), [8, 9], [[8, 1.5, "x"], [9, 2.5, "y"], [3, 3.5, "z"]]),
        (1, 0, [[1, 1.5, "x"], [0, 0.0, 0], [3, 3.5, "z"]]),
        ((1,), 0, [[1, 1.5, "x"], [0, 0.0, 0], [3, 3.5, "z"]]),
        (([], 0), 5, [[1, 1.5, "x"], [2, 2.5, "y"], [3, 3.5, "z"]]),
        (lambda f: (0, 0), 4, [[4, 1.5, "x"], [2, 2.5, "y"], [3, 3.5, "z"]]),
        ((lambda f: [2], lambda f: 1), 4.5, [[1, 1.5, "x"], [2, 2.5, "y"], [3, 4.5, "z"]]),
    ],
)
def test_iloc_writes_cells(df, key, value, expected):
    df.iloc[key] = value
    assert cells(df) == expected


def test_iat_write_and_dtype(df):
    df.iat[1, 0] = 2.5
    assert cells(df)[1] == [2.5, 2.5, "y"]
    assert str(df.dtypes["a"]) == "float64"
    df.iat[np.int64(-1), True] = 0
    assert cells(df)[2] == [3.0, 0.0, "z"]


@pytest.mark.parametrize(
    "key, exc, message",
    [
        ((0, 0, 0), IndexError, "Too many indexers"),
        ((3, 0), IndexError, "iloc cannot enlarge its target object"),
        ((-4, 0), IndexError, "iloc cannot enlarge its target object"),
        ((0, 3), IndexError, "iloc cannot enlarge its target object"),
        (([0, 5], 0), IndexError, "iloc cannot enlarge its target object"),
        ((0, [0, -9]), IndexError, "iloc cannot enlarge its target object"),
        ((2**70, 0), IndexError, "iloc cannot enlarge its target object"),
        (([True, False], 0), IndexError, "Boolean index has wrong length: 2 instead of 3"),
        ((0, [True] * 4), IndexError, "Boolean index has wrong length: 4 instead of 3"),
        ((1.5, 0), TypeError, "'float' object cannot be interpreted as an integer"),
        (("a", 0), TypeError, "'str' object cannot be interpreted as an integer"),
        ((0, "b"), TypeError, "'str' object cannot be interpreted as an integer"),
    ],
)
def test_iloc_write_refusals_write_nothing(df, key, exc, message):
    before = cells(df)
    indexer = df.iloc
    with pytest.raises(exc) as info:
        indexer[key] = -1
    assert message in str(info.value)
    assert cells(df) == before
    assert cells(indexer[:]) == before


@pytest.mark.parametrize("where", ["rows", "columns"])
def test_iloc_write_series_key_refused(df, where):
    mask = qv.Series([True, False, True])
    key = (mask, 0) if where == "rows" else (0, mask)
    with pytest.raises(ValueError, match="iLocation based boolean indexing cannot use an indexable as a mask"):
        df.iloc[key] = 0


@pytest.mark.parametrize(
    "key, exc, message",
    [
        (0, TypeError, "cannot be converted to 'tuple'"),
        ([0, 0], TypeError, "cannot be converted to 'tuple'"),
        ((0,), ValueError, "expected tuple of length 2, but got tuple of length 1"),
        ((0, 0, 0), ValueError, "expected tuple of length 2, but got tuple of length 3"),
        ((0.0, 0), TypeError, "'float' object cannot be interpreted as an integer"),
        ((0, slice(None)), TypeError, "'slice' object cannot be interpreted as an integer"),
        ((0, 3), IndexError, "iloc cannot enlarge its target object"),
    ],
)
def test_iat_write_refusals_write_nothing(df, key, exc, message):
    before = cells(df)
    with pytest.raises(exc) as info:
        df.iat[key] = 0
    assert message in str(info.value)
    assert cells(df) == before


def test_failed_value_write_changes_nothing():
    frame = qv.DataFrame({"a": [1, 2], "n": qv.Series([1, 2], dtype="Int64")})
    indexer = frame.iloc
    with pytest.raises(TypeError, match="Invalid value '1.5' for dtype Int64"):
        indexer[:, :] = 1.5
    assert cells(frame) == [[1, 1], [2, 2]]
    assert str(frame.dtypes["a"]) == "int64"
    assert cells(indexer[:]) == [[1, 1], [2, 2]]


@pytest.mark.parametrize("name", ["iat", "iloc"])
def test_delete_refused(df, name):
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del getattr(df, name)[0, 0]


def test_snapshots_after_writes(df):
    earlier = df.iat
    writer = df.iat
    writer[0, 0] = 100
    assert writer[0, 0] == 100  # the writing indexer shows its write
    assert earlier[0, 0] == 1  # an indexer taken before keeps its snapshot
    assert df.iat[0, 0] == 100
    # An old indexer writes into the owner's current frame, not into its own snapshot.
    earlier[1, 0] = 200
    assert cells(df)[0][0] == 100 and cells(df)[1][0] == 200
    assert earlier[0, 0] == 100
    rows = df.iloc
    rows[2] = 0
    assert cells(rows[[2]]) == [[0, 0.0, 0]]


@pytest.mark.parametrize(
    "write, expected",
    [
        (lambda f: f.iloc.__setitem__((0, 1), 99), [[1, 99], [3, 4]]),
        (lambda f: f.iat.__setitem__((1, 0), 77), [[1, 2], [77, 4]]),
        (lambda f: f.iloc.__setitem__((slice(None), [1]), 0), [[1, 0], [3, 0]]),
        (lambda f: f.iloc.__setitem__((slice(None), [0, 1]), 5), [[5, 5], [5, 5]]),
    ],
)
def test_write_to_one_of_two_namesakes(write, expected):
    frame = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])
    write(frame)
    assert cells(frame) == expected
    assert list(frame.columns) == ["a", "a"]


def test_cells_of_a_transposed_frame():
    frame = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]}).T
    assert frame.iat[1, 2] == 6 and frame.at["b", 0] == 4
    frame.iat[0, 0] = 100
    frame.iloc[:, 1] = 0.5
    assert cells(frame) == [[100, 0.5, 3], [4, 0.5, 6]]
    assert [str(d) for d in frame.dtypes] == ["int64", "float64", "int64"]


def test_empty_frame_has_no_cells():
    frame = qv.DataFrame()
    with pytest.raises(IndexError, match="row position 0 out of bounds for length 0"):
        frame.iat[0, 0]
    with pytest.raises(IndexError, match="iloc cannot enlarge its target object"):
        frame.iloc[0, 0] = 1
