import datetime
import re
import zoneinfo

import numpy as np
import pytest

import quorvin as qv


def col(df, key):
    return df[key].to_numpy().tolist()


def rows(df):
    return df.to_numpy().tolist()


PARIS = zoneinfo.ZoneInfo("Europe/Paris")


def test_scalars_lists_arrays_append_or_replace():
    df = qv.DataFrame({"a": [1, 2, 3]})
    df["z"] = 5
    assert list(df.columns) == ["a", "z"]
    assert col(df, "z") == [5, 5, 5]
    assert str(df["z"].to_numpy().dtype) == "int64"
    df["a"] = [7, 8, 9]
    df["f"] = np.array([0.5, 1.5, 2.5])
    df["n"] = [1, None, 3]
    assert list(df.columns) == ["a", "z", "f", "n"]
    assert col(df, "a") == [7, 8, 9]
    assert col(df, "f") == [0.5, 1.5, 2.5]
    n = col(df, "n")
    assert n[0] == 1 and np.isnan(n[1]) and n[2] == 3


def test_namesakes_are_all_set_by_name():
    df = qv.DataFrame({"a": [1, 2, 3]})
    df.insert(1, "a", [4, 5, 6], allow_duplicates=True)
    df["a"] = 0
    assert rows(df) == [[0, 0], [0, 0], [0, 0]]


def test_series_values_align_on_row_labels():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])
    df["same"] = qv.Series([10, 20, 30], index=["x", "y", "z"])
    df["rev"] = qv.Series([30, 20, 10], index=["z", "y", "x"])
    df["short"] = qv.Series([1.5, 2.5], index=["x", "y"])
    assert col(df, "same") == [10, 20, 30]
    assert col(df, "rev") == [10, 20, 30]
    short = col(df, "short")
    assert short[:2] == [1.5, 2.5] and np.isnan(short[2])
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        df["dup"] = qv.Series([1, 2, 3], index=["x", "x", "y"])
    assert "dup" not in df


def test_zone_aware_list_keeps_its_zone():
    df = qv.DataFrame({"a": [1, 2]})
    df["t"] = [datetime.datetime(2020, 1, d, tzinfo=PARIS) for d in (1, 2)]
    assert type(df.dtypes.to_numpy()[1]).__name__ == "DatetimeTZDtype"


@pytest.mark.parametrize(
    "key, value, exc, message",
    [
        ("a", [1, 2], ValueError, "Length of values (2) does not match length of index (3)"),
        ("a", np.array([1, 2, 3, 4]), ValueError, "Length of values (4) does not match length of index (3)"),
        (1, 0, NotImplementedError,
         "a frame holding both the column labels '1' and 1 (they are keyed by the same text)"
         " is not supported by quorvin yet"),
        (["b", "c"], [[1], [2], [3]], ValueError, "Columns must be same length as key"),
        ([1.5], 0, TypeError,
         "DataFrame key must be a column name, a list of column names, or a boolean Series, list or DataFrame"),
    ],
)
def test_refusals_leave_the_frame_unchanged(key, value, exc, message):
    df = qv.DataFrame({"a": [1, 2, 3], "1": [4, 5, 6]})
    with pytest.raises(exc, match=re.escape(message)):
        df[key] = value
    assert list(df.columns) == ["a", "1"]
    assert rows(df) == [[1, 4], [2, 5], [3, 6]]


def test_integer_keys_keep_a_range_of_column_labels():
    df = qv.DataFrame([[1, 2, 3], [4, 5, 6], [7, 8, 9]])
    df[3] = [0, 0, 0]
    assert type(df.columns).__name__ == "RangeIndex"
    assert list(df.columns) == [0, 1, 2, 3]
    df[7] = [1, 1, 1]
    assert type(df.columns).__name__ == "Index"
    assert list(df.columns) == [0, 1, 2, 3, 7]
    assert col(df, 7) == [1, 1, 1]


def test_boolean_masks_set_rows_and_cells():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]}, index=["x", "y", "z"])
    df[qv.Series([True, False, True], index=["x", "y", "z"])] = 0
    assert rows(df) == [[0, 0], [2, 5], [0, 0]]
    df[[False, True, False]] = 9
    assert rows(df) == [[0, 0], [9, 9], [0, 0]]
    # A mask frame: by label, and only the columns it has.
    mask = qv.DataFrame({"a": [True, False, False]}, index=["z", "y", "x"])
    df[mask] = -1
    assert rows(df) == [[0, 0], [9, 9], [-1, 0]]
    with pytest.raises(TypeError, match="Must pass DataFrame or 2-d ndarray with boolean values only"):
        df[qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])] = 0
    with pytest.raises(NotImplementedError, match=re.escape("df[boolean DataFrame] = a non-scalar value")):
        df[mask] = [1, 2, 3]


def test_boolean_series_of_other_labels_sets_rows_by_label():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])
    df[qv.Series([True, False, False], index=["z", "y", "x"])] = 0
    assert rows(df) == [[1], [2], [0]]
    # A label the mask lacks leaves its row alone.
    df[qv.Series([True], index=["x"])] = 7
    assert rows(df) == [[7], [2], [0]]
    # A repeated mask label: its last value decides.
    df[qv.Series([True, False], index=["x", "x"])] = 1
    assert rows(df) == [[7], [2], [0]]
    df[qv.Series([False, True], index=["x", "x"])] = 1
    assert rows(df) == [[1], [2], [0]]


def test_several_names_from_rows_and_from_a_frame():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])
    df[["p", "q"]] = [[1, 2], [3, 4], [5, 6]]
    assert col(df, "p") == [1, 3, 5]
    assert col(df, "q") == [2, 4, 6]
    df[["p", "q"]] = qv.DataFrame({"u": [10, 20, 30], "v": [40, 50, 60]}, index=["z", "y", "x"])
    assert col(df, "p") == [30, 20, 10]
    assert col(df, "q") == [60, 50, 40]


def test_multiindex_columns():
    df = qv.DataFrame({("a", "x"): [1, 2], ("a", "y"): [3, 4], ("b", "x"): [5, 6]})
    df[("c", "z")] = 0
    assert list(df.columns)[-1] == ("c", "z")
    assert col(df, "c_z") == [0, 0]
    with pytest.raises(ValueError, match=re.escape("Item must have length equal to number of levels.")):
        df[("d",)] = 0
    df["a"] = -1
    assert rows(df) == [[-1, -1, 5, 0], [-1, -1, 6, 0]]
    df[("b", "x")] = [7, 8]
    assert col(df, ("b", "x")) == [7, 8]


class FlakyList(list):
    """Iterates once; the second read fails."""

    def __init__(self, *args):
        super().__init__(*args)
        self.reads = 0

    def __iter__(self):
        self.reads += 1
        if self.reads > 1:
            raise RuntimeError("second read")
        return super().__iter__()


def test_a_prefix_key_commits_every_column_or_none():
    df = qv.DataFrame({("a", "x"): [1, 2], ("a", "y"): [3, 4]})
    with pytest.raises(RuntimeError, match="second read"):
        df["a"] = FlakyList([8, "nine"])
    assert rows(df) == [[1, 3], [2, 4]]


def test_delete():
    df = qv.DataFrame({1: [1], "b": [2]})
    del df[1.0]
    assert list(df.columns) == ["b"]
    with pytest.raises(KeyError) as info:
        del df["nope"]
    assert info.value.args == ("nope",)


def test_isetitem_sets_only_the_column_at_the_position():
    df = qv.DataFrame({"a": [1, 2]})
    df.insert(1, "a", [3, 4], allow_duplicates=True)
    df.insert(2, 7, [5, 6])
    df.isetitem(1, [0, 0])
    assert list(df.columns) == ["a", "a", 7]
    assert rows(df) == [[1, 0, 5], [2, 0, 6]]
    # A non-text label is set by position too.
    df.isetitem(2, 9)
    assert rows(df) == [[1, 0, 9], [2, 0, 9]]
    with pytest.raises(IndexError, match="column index out of bounds"):
        df.isetitem(3, 0)
    with pytest.raises(OverflowError, match="loc"):
        df.isetitem(-1, 0)
    with pytest.raises(TypeError, match="loc"):
        df.isetitem("0", 0)
    with pytest.raises(ValueError, match=re.escape("Length of values (3) does not match length of index (2)")):
        df.isetitem(0, [1, 2, 3])
    assert rows(df) == [[1, 0, 9], [2, 0, 9]]
