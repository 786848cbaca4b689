import datetime
import gc
import re

import numpy as np
import pytest

import quorvin as qv


def three_columns():
    return qv.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]})


def values(df):
    return df.to_numpy().tolist()


@pytest.mark.parametrize(
    "attr, value, exc, message",
    [
        ("columns", ["a", "b"], ValueError,
         "Length mismatch: Expected axis has 3 elements, new values have 2 elements"),
        ("columns", "ab", TypeError, "Index(...) must be called with a collection of some kind, 'ab' was passed"),
        ("index", ["x"], ValueError, "Length mismatch: Expected axis has 2 elements, new values have 1 elements"),
        ("index", "xy", TypeError, "Index(...) must be called with a collection of some kind, 'xy' was passed"),
    ],
)
def test_setter_refusals_leave_the_frame_unchanged(attr, value, exc, message):
    df = three_columns()
    with pytest.raises(exc, match=re.escape(message)):
        setattr(df, attr, value)
    assert list(df.columns) == ["a", "b", "c"]
    assert list(df.index) == [0, 1]
    assert values(df) == [[1, 3, 5], [2, 4, 6]]


def test_setters_replace_labels_and_keep_values():
    df = three_columns()
    df.columns = ["x", 1, 2.5]
    df.index = ["r", "s"]
    assert list(df.columns) == ["x", 1, 2.5]
    assert list(df.index) == ["r", "s"]
    assert values(df) == [[1, 3, 5], [2, 4, 6]]
    # The typed labels key the columns.
    assert df[1].to_numpy().tolist() == [3, 4]
    assert "1" not in df


def test_column_axis_name_comes_from_an_index_and_a_plain_list_clears_it():
    source = qv.DataFrame({"p": [1], "q": [2]})
    source.columns.name = "c"
    df = qv.DataFrame({"a": [1], "b": [2]})
    df.columns = source.columns
    assert df.columns.name == "c"
    assert list(df.columns) == ["p", "q"]
    df.columns = ["x", "y"]
    assert df.columns.name is None
    df.columns = qv.Series(["s", "t"], name="from_series")
    assert list(df.columns) == ["s", "t"]
    assert df.columns.name == "from_series"


def test_multiindex_columns_from_a_multiindex_value():
    source = qv.DataFrame({("a", 1): [0], ("b", 2): [0]})
    df = qv.DataFrame({"u": [1], "v": [2]})
    df.columns = source.columns
    assert type(df.columns).__name__ == "MultiIndex"
    assert list(df.columns) == [("a", 1), ("b", 2)]
    # The columns are keyed by the joined texts.
    assert df["a_1"].to_numpy().tolist() == [1]
    assert df["b_2"].to_numpy().tolist() == [2]


def test_setting_duplicates_is_refused_when_the_flags_forbid_them():
    df = three_columns()
    if not hasattr(df, "set_flags"):
        pytest.skip("set_flags is not built here")
    strict = df.set_flags(allows_duplicate_labels=False)
    with pytest.raises(Exception, match="duplicate labels are present"):
        strict.columns = ["a", "a", "b"]
    assert list(strict.columns) == ["a", "b", "c"]


def test_linked_names_rename_the_owner_and_plain_objects_do_not():
    df = three_columns()
    assert type(df.index).__name__ == "RangeIndex"
    df.index.name = "r"
    assert df.index.name == "r"
    assert df.columns.name is None
    df.columns.name = "c"
    assert df.columns.name == "c"
    assert df.index.name == "r"
    plain = df.axes[0]
    plain.name = "x"
    assert plain.name == "x"
    assert df.index.name == "r"
    keys = df.keys()
    keys.name = "k"
    assert df.columns.name == "c"
    df.index.name = None
    assert df.index.name is None


def test_a_linked_object_keeps_its_owner_alive_and_the_cycle_is_collected():
    df = three_columns()
    idx = df.index
    del df
    idx.name = "still linked"
    assert idx.name == "still linked"
    freed = []

    class Sentinel:
        def __del__(self):
            freed.append(True)

    for axis in ("index", "columns"):
        df = three_columns()
        df.sentinel = Sentinel()
        df.my_axis = getattr(df, axis)  # a frame holding its own linked index: a cycle
        del df
        gc.collect()
    assert freed == [True, True]


def test_axes_keys_and_iteration_agree_with_columns():
    df = three_columns()
    assert list(df) == list(df.keys()) == list(df.columns) == ["a", "b", "c"]
    rows, cols = df.axes
    assert list(rows) == [0, 1]
    assert list(cols) == ["a", "b", "c"]
    assert [c for c in df] == ["a", "b", "c"]


def test_row_index_classes():
    df = qv.DataFrame({"a": [1, 2, 3]})
    assert type(df.index).__name__ == "RangeIndex"
    df.index = ["x", "y", "z"]
    assert type(df.index).__name__ == "Index"
    df.index.name = "n"
    assert df.index.name == "n"
    df.index = [datetime.datetime(2020, 1, d) for d in (1, 2, 3)]
    assert type(df.index).__name__ == "DatetimeIndex"
    df.index.name = "when"
    assert df.index.name == "when"
    assert type(df.index).__name__ == "DatetimeIndex"
    df.index = [datetime.timedelta(days=d) for d in (1, 2, 3)]
    assert type(df.index).__name__ == "TimedeltaIndex"
    df.index.name = "after"
    assert df.index.name == "after"


def test_row_multiindex_is_handed_out_unlinked():
    source = qv.DataFrame({("a", 1): [0, 0], ("b", 2): [0, 0]})
    df = qv.DataFrame({"v": [1, 2]})
    df.index = source.columns
    assert type(df.index).__name__ == "MultiIndex"
    assert type(df.axes[0]).__name__ == "MultiIndex"
    assert list(df.index) == [("a", 1), ("b", 2)]


def test_range_columns_are_a_range_index():
    df = qv.DataFrame([[1, 2, 3]])
    assert type(df.columns).__name__ == "RangeIndex"
    df.columns.name = "pos"
    assert df.columns.name == "pos"
    assert type(df.columns).__name__ == "RangeIndex"
