import re

import numpy as np
import pytest

import quorvin as qv


@pytest.fixture
def df():
    return qv.DataFrame(
        {"a": [1, 2, 3], "b": [1.5, 2.5, 3.5], "c": ["x", "y", "z"], "d": [True, False, True]},
        index=["r", "s", "t"],
    )


def rows_of(frame):
    return [list(r) for r in frame.itertuples(index=False)]


@pytest.mark.parametrize(
    "key, index, columns",
    [
        (["t", "r"], ["t", "r"], ["a", "b", "c", "d"]),
        (slice("s", None), ["s", "t"], ["a", "b", "c", "d"]),
        ([True, False, True], ["r", "t"], ["a", "b", "c", "d"]),
        ((slice(None), ["c", "a"]), ["r", "s", "t"], ["c", "a"]),
        ((["s"], slice("b", "d")), ["s"], ["b", "c", "d"]),
        ((slice(None), slice("d", "b", -1)), ["r", "s", "t"], ["d", "c", "b"]),
        ((slice(None), slice(None, None, -2)), ["r", "s", "t"], ["d", "b"]),
        ((slice(None), slice("c", None)), ["r", "s", "t"], ["c", "d"]),
        ((slice(None), slice("d", "b")), ["r", "s", "t"], []),
        ((slice(None), [False, True, False, True]), ["r", "s", "t"], ["b", "d"]),
        ((slice(None), np.array([True, False, False, False])), ["r", "s", "t"], ["a"]),
        (lambda d: ["s"], ["s"], ["a", "b", "c", "d"]),
        ((lambda d: ["t"], lambda d: ["b"]), ["t"], ["b"]),
    ],
)
def test_frame_results(df, key, index, columns):
    out = df.loc[key]
    assert isinstance(out, qv.DataFrame)
    assert list(out.index) == index
    assert list(out.columns) == columns


def test_selected_values_follow_the_key_order(df):
    out = df.loc[["t", "r"], ["c", "a"]]
    assert rows_of(out) == [["z", 3], ["x", 1]]


def test_one_label_is_the_row_as_a_series(df):
    row = df.loc["s"]
    assert isinstance(row, qv.Series)
    assert list(row.index) == ["a", "b", "c", "d"]
    assert row.name == "s"
    same = qv.DataFrame({"a": [1, 2], "b": [3, 4]}, index=["p", "q"])
    narrowed = same.loc["q"]
    assert str(narrowed.dtype) == "int64"
    assert list(narrowed) == [2, 4]


@pytest.mark.parametrize(
    "column, expected, kind",
    [("a", 2, np.int64), ("b", 2.5, np.float64), ("d", False, np.bool_), ("c", "y", str)],
)
def test_one_cell_is_a_python_value(df, column, expected, kind):
    value = df.loc["s", column]
    assert value == expected
    assert type(value) is kind


def test_rows_and_one_name_is_a_named_column(df):
    out = df.loc[["t", "s"], "b"]
    assert isinstance(out, qv.Series)
    assert out.name == "b"
    assert list(out.index) == ["t", "s"]
    assert list(out) == [3.5, 2.5]


def test_row_label_and_names_narrow_the_row(df):
    out = df.loc["t", ["c", "a"]]
    assert isinstance(out, qv.Series)
    assert list(out.index) == ["c", "a"]
    assert list(out) == ["z", 3]


def test_repeated_column_name():
    dup = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"], index=["p", "q"])
    both = dup.loc["q", "a"]
    assert isinstance(both, qv.Series)
    assert list(both) == [3, 4]
    frame = dup.loc[["p"], "a"]
    assert isinstance(frame, qv.DataFrame)
    assert rows_of(frame) == [[1, 2]]


def test_boolean_series_rows_with_columns(df):
    mask = df["a"] > 1
    assert list(df.loc[mask, "b"]) == [2.5, 3.5]
    out = df.loc[mask, ["c", "a"]]
    assert list(out.columns) == ["c", "a"]
    assert rows_of(out) == [["y", 2], ["z", 3]]
    # A missing flag of a nullable mask selects nothing.
    nullable = qv.Series([True, None, True], dtype="boolean", index=["r", "s", "t"])
    assert list(df.loc[nullable, "a"].index) == ["r", "t"]
    assert rows_of(df.loc[nullable, ["b"]]) == [[1.5], [3.5]]


def test_callable_is_called_with_the_owner(df):
    seen = []

    def key(owner):
        seen.append(owner)
        return "r"

    assert df.loc[key, "a"] == 1
    assert seen and seen[0] is df


def test_results_do_not_share_with_the_source(df):
    out = df.loc[["r", "s"], "a"]
    out["r"] = 100
    assert list(out) == [100, 2]
    assert df.loc["r", "a"] == 1


@pytest.mark.parametrize(
    "key, error, message",
    [
        (("r", "a", "x"), IndexError, "Too many indexers; DataFrame loc takes at most 2"),
        ((slice(None), [True, False]), IndexError, "Boolean index has wrong length: 2 instead of 4"),
        ((slice(None), slice(None, None, 0)), ValueError, "slice step cannot be zero"),
        ((slice(None), slice("b", "zz")), KeyError, "'zz'"),
        ((slice(None), slice("zz", None)), KeyError, "'zz'"),
        ((slice(None), "x"), KeyError, "'x'"),
        (("r", "x"), KeyError, "x"),
        ("x", KeyError, "'x'"),
        ((["r", "x"], "a"), KeyError, "['x'] not in index"),
        ((slice(None), slice(1, None)), TypeError, "str"),
        ((slice(None), ["a", 1]), TypeError, "str"),
    ],
)
def test_refusals(df, key, error, message):
    with pytest.raises(error) as info:
        df.loc[key]
    assert message in str(info.value)


def test_delete_is_refused(df):
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del df.loc["r"]


def test_row_multiindex():
    df = qv.DataFrame({"k1": ["a", "a", "b"], "k2": [1, 2, 1], "x": [1.0, 2.0, 3.0], "y": [4, 5, 6]}).set_index(
        ["k1", "k2"]
    )
    part = df.loc["a"]
    assert list(part.index) == [1, 2]
    assert list(part.columns) == ["x", "y"]
    assert df.loc[("a", 2), "x"] == 2.0
    assert list(df.loc["a", "y"]) == [4, 5]
    assert list(df.loc[("a", 2), ["y", "x"]]) == [5.0, 2.0]
    with pytest.raises(KeyError):
        df.loc[("a", 2), "nope"]


def test_column_multiindex_selects_columns_then_rows():
    df = qv.DataFrame({("p", "u"): [1, 2], ("p", "v"): [3, 4], ("r", "u"): [5, 6]})
    out = df.loc[:, "p"]
    assert rows_of(out) == [[1, 3], [2, 4]]
    narrow = df.loc[[1], ("p", "v")]
    assert rows_of(narrow) == [[4]]
    assert list(narrow.index) == [1]
    with pytest.raises(KeyError):
        df.loc[:, ("zz", "u")]


def test_integer_column_labels():
    df = qv.DataFrame([[1, 2.5], [3, 4.5]])
    value = df.loc[1, 1]
    assert value == 4.5 and type(value) is np.float64
    out = df.loc[:, [1, 0]]
    assert list(out.columns) == [1, 0]
    assert rows_of(out) == [[2.5, 1], [4.5, 3]]
    assert list(df.loc[[1], 0]) == [3]
    with pytest.raises(TypeError):
        df.loc[0, 5]


def test_loc_with_no_label_present_names_the_missing_labels():
    df = qv.DataFrame({"a": [1, 2]}, index=["p", "q"])
    with pytest.raises(KeyError, match=re.escape("None of [Index(['x', 'y'], dtype='object')] are in the [index]")):
        df.loc[["x", "y"]]
