import math
import re

import numpy as np
import pytest

import quorvin as qv

SHAPE = "Columns must be same length as key"


def frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4.5, 5.5, 6.5]}, index=["x", "y", "z"])


def col(df, key):
    return df[key].to_numpy().tolist()


def dtypes(df):
    return [str(d) for d in df.dtypes.to_numpy()]


def snapshot(df):
    return list(df.columns), dtypes(df), repr(df)


def same(a, b):
    return len(a) == len(b) and all(
        (isinstance(x, float) and isinstance(y, float) and math.isnan(x) and math.isnan(y)) or x == y
        for x, y in zip(a, b)
    )


def test_frame_value_fills_names_by_position_aligned_by_row_label():
    df = frame()
    # Own labels p, q are ignored; rows come by label, and the row "x" it lacks gets NaN.
    df[["new1", "a"]] = qv.DataFrame({"p": [10, 20, 30], "q": ["u", "v", "w"]}, index=["z", "y", "w"])
    assert list(df.columns) == ["a", "b", "new1"]
    assert same(col(df, "new1"), [math.nan, 20.0, 10.0])
    assert same(col(df, "a"), [math.nan, "v", "u"])
    assert dtypes(df) == ["object", "float64", "float64"]


def test_frame_value_with_the_rows_of_the_target_keeps_its_columns():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=[0, 0, 1])
    value = qv.DataFrame({"p": [True, False, True], "q": [7, 8, 9]}, index=[0, 0, 1])
    df[["f", "g"]] = value
    assert col(df, "f") == [True, False, True]
    assert col(df, "g") == [7, 8, 9]
    assert dtypes(df) == ["int64", "bool", "int64"]


@pytest.mark.parametrize(
    "value",
    [
        qv.DataFrame({"p": [1, 2, 3], "q": [1, 2, 3], "r": [1, 2, 3]}, index=["x", "y", "z"]),
        qv.DataFrame({"p": [1, 2, 3]}, index=["x", "y", "z"]),
        [[1, 2], [3, 4], [5, 6], [7, 8]],  # R+1 rows
        [[1, 2], [3, 4]],  # R-1 rows
        [[1, 2, 0], [3, 4, 0], [5, 6, 0]],  # K+1 values in every row
        [[1, 2], [3, 4, 0], [5, 6]],  # one long row
        [[1, 2], [3], [5, 6]],  # one short row
        np.zeros((4, 2)),
        np.zeros((3, 3), dtype=np.int64),
        np.zeros((3, 1), dtype=bool),
        np.zeros((4, 2), dtype=np.int32),  # read through its tolist
        [],
    ],
    ids=["3cols", "1col", "R+1", "R-1", "K+1", "long-row", "short-row", "f8-rows", "i8-cols", "b1-cols",
         "i4-rows", "empty"],
)
def test_shape_mismatch_is_refused_and_changes_nothing(value):
    df = frame()
    before = snapshot(df)
    with pytest.raises(ValueError, match=re.escape(SHAPE)):
        df[["a", "new"]] = value
    assert snapshot(df) == before


def test_one_dimensional_list_fails_on_iterating_a_number():
    df = frame()
    before = snapshot(df)
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        df[["a", "new"]] = [1, 2, 3]
    assert snapshot(df) == before


def test_scalar_to_several_names_some_new():
    df = frame()
    df[["b", "c", "d"]] = 0
    assert list(df.columns) == ["a", "b", "c", "d"]
    assert dtypes(df) == ["int64"] * 4
    for name in "bcd":
        assert col(df, name) == [0, 0, 0]
    # A text is one value, not a row of characters.
    df[["c", "d"]] = "ab"
    assert col(df, "c") == ["ab"] * 3 and col(df, "d") == ["ab"] * 3


@pytest.mark.parametrize(
    "rows",
    [
        [[1, "p"], [2, "q"], [3, "r"]],
        ((1, "p"), (2, "q"), (3, "r")),
        [iter([1, "p"]), iter([2, "q"]), iter([3, "r"])],
    ],
    ids=["lists", "tuples", "iterators"],
)
def test_rows_of_values_fill_columns_column_wise(rows):
    df = frame()
    df[["n", "t"]] = rows
    assert col(df, "n") == [1, 2, 3]
    assert col(df, "t") == ["p", "q", "r"]
    assert dtypes(df)[2:] == ["int64", "object"]


@pytest.mark.parametrize(
    "array, kinds",
    [
        (np.array([[1.5, np.nan], [2.0, 3.0], [np.nan, 4.0]]), ["float64", "float64"]),
        (np.arange(6).reshape(3, 2), ["int64", "int64"]),
        (np.array([[True, False], [False, False], [True, True]]), ["bool", "bool"]),
        (np.arange(6, dtype=np.int32).reshape(3, 2), ["int64", "int64"]),
        (np.asfortranarray(np.arange(6.0).reshape(3, 2)), ["float64", "float64"]),
        (np.arange(6.0).reshape(3, 2)[:, ::-1], ["float64", "float64"]),
    ],
    ids=["f8-nan", "i8", "b1", "i4", "fortran", "strided"],
)
def test_numpy_array_reads_like_its_rows(array, kinds):
    by_array, by_rows = frame(), frame()
    by_array[["a", "c"]] = array
    by_rows[["a", "c"]] = array.tolist()
    assert dtypes(by_array)[::2] == kinds == dtypes(by_rows)[::2]
    for name, j in (("a", 0), ("c", 1)):
        assert same(col(by_array, name), array[:, j].tolist())
        assert same(col(by_rows, name), array[:, j].tolist())


def test_series_value_with_repeated_labels():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=[0, 0, 1])
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        df["x"] = qv.Series([7, 8, 9], index=[0, 1, 1])
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        df[["x", "y"]] = qv.DataFrame({"p": [7, 8, 9], "q": [1, 2, 3]}, index=[1, 0, 0])
    assert list(df.columns) == ["a"]
    # The same values under exactly the frame's labels are taken as they stand.
    df["x"] = qv.Series([7, 8, 9], index=[0, 0, 1])
    assert col(df, "x") == [7, 8, 9]


@pytest.mark.parametrize(
    "columns, key, shown",
    [
        ({"1": [1, 2]}, 1, "'1' and 1"),
        ({1: [1, 2]}, "1", "1 and '1'"),
        ({1: [1, 2]}, ["1", "z"], "1 and '1'"),
        ({1.5: [1, 2]}, "1.5", "1.5 and '1.5'"),
        ({"True": [1, 2]}, True, "'True' and True"),
    ],
)
def test_two_labels_of_one_text_are_refused(columns, key, shown):
    df = qv.DataFrame(columns)
    before = snapshot(df)
    message = f"a frame holding both the column labels {shown} (they are keyed by the same text) " \
              "is not supported by quorvin yet"
    with pytest.raises(NotImplementedError, match=re.escape(message)):
        df[key] = 0
    assert snapshot(df) == before


def test_frame_value_under_one_key_gives_the_column_of_that_label():
    df = frame()
    df["a"] = qv.DataFrame({"b": [0, 0, 0], "a": [10, 20, 30]}, index=["z", "y", "x"])
    assert col(df, "a") == [30, 20, 10]
    df[7] = qv.DataFrame({7: [1, 2, 3]}, index=["x", "y", "z"])
    assert col(df, 7) == [1, 2, 3]


@pytest.mark.parametrize(
    "key, value, shown",
    [
        ("c", qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"]), "c"),
        # Label 1 is not the text "1".
        (1, qv.DataFrame({"1": [1, 2, 3]}, index=["x", "y", "z"]), "1"),
        (2.5, qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"]), "2.5"),
    ],
)
def test_frame_value_lacking_the_column_is_refused(key, value, shown):
    df = frame()
    before = snapshot(df)
    message = f"DataFrame.__setitem__ of a frame lacking the column {shown} (dizuro writes NaN) " \
              "is not supported by quorvin yet"
    with pytest.raises(NotImplementedError, match=re.escape(message)):
        df[key] = value
    assert snapshot(df) == before


def test_frame_value_holding_the_key_twice_is_a_shape_error():
    df = frame()
    value = qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])
    value.insert(1, "a", [4, 5, 6], allow_duplicates=True)
    with pytest.raises(ValueError, match=re.escape(SHAPE)):
        df["a"] = value
    assert col(df, "a") == [1, 2, 3]


class Rows:
    """A sized value whose reading can fail or never end."""

    def __init__(self, tolist=None, rows=None):
        self._tolist, self._rows = tolist, rows

    def __len__(self):
        return 3

    def __iter__(self):
        return self._rows()

    def __getattr__(self, name):
        if name == "tolist" and self._tolist is not None:
            return self._tolist
        raise AttributeError(name)


def endless_rows():
    while True:
        yield [1, 2]


def endless_row():
    while True:
        yield iter(int, 1)


def failing_tolist():
    raise RuntimeError("tolist failed")


def failing_rows():
    yield [1, 2]
    raise RuntimeError("row iteration failed")


@pytest.mark.parametrize(
    "value, exc, message",
    [
        (Rows(tolist=failing_tolist), RuntimeError, "tolist failed"),
        (Rows(rows=failing_rows), RuntimeError, "row iteration failed"),
        (Rows(rows=endless_rows), ValueError, SHAPE),
        (Rows(rows=endless_row), ValueError, SHAPE),
        ([[1, [2]], [3, 4], [5, 6]], TypeError, None),
    ],
    ids=["tolist", "iteration", "endless-rows", "endless-row", "nested-list"],
)
def test_reading_errors_pass_through_and_change_nothing(value, exc, message):
    df = frame()
    before = snapshot(df)
    with pytest.raises(exc, match=re.escape(message) if message else None):
        df[["a", "new"]] = value
    assert snapshot(df) == before
