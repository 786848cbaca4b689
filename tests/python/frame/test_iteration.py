import math

import numpy as np
import pytest

import quorvin as q


def labels_of(series):
    return [label for label, *_ in q.DataFrame({"v": series}).to_records()]


def test_items_pairs_by_position():
    df = q.DataFrame([[1, "a", 0.5], [2, "b", 1.5]], columns=["x", "x", "y"])
    pairs = list(df.items())
    assert [label for label, _ in pairs] == ["x", "x", "y"]
    # Columns that share a name each hand out their own values.
    assert [list(s.to_numpy()) for _, s in pairs] == [[1, 2], ["a", "b"], [0.5, 1.5]]
    assert labels_of(pairs[0][1]) == [0, 1]


def test_items_integer_labels():
    assert [label for label, _ in q.DataFrame([[1, 2]]).items()] == [0, 1]


def test_iterrows():
    df = q.DataFrame({"a": [1, 2], "b": [3, 4]}, index=["r", "s"])
    rows = list(df.iterrows())
    assert [label for label, _ in rows] == ["r", "s"]
    first = rows[0][1]
    assert first.to_numpy().dtype == np.int64 and list(first.to_numpy()) == [1, 3]
    assert labels_of(first) == ["a", "b"]
    mixed = list(q.DataFrame({"a": [1], "b": ["x"]}).iterrows())[0][1]
    assert list(mixed.to_numpy()) == [1, "x"]


def test_iterators_are_built_before_the_first_element():
    df = q.DataFrame({"a": [1, 2]})
    it = df.iterrows()
    assert next(it)[0] == 0
    assert next(iter(df.items()))[0] == "a"
    assert list(q.DataFrame().iterrows()) == [] and list(q.DataFrame().items()) == []


def test_itertuples_fields():
    df = q.DataFrame([[1, 2.5]], columns=["a", "b"], index=["r"])
    (row,) = df.itertuples()
    assert type(row).__name__ == "Dizuro" and row._fields == ("Index", "a", "b")
    assert tuple(row) == ("r", 1, 2.5)
    (plain,) = df.itertuples(name=None)
    assert type(plain) is tuple and plain == ("r", 1, 2.5)
    (no_index,) = df.itertuples(index=False, name="Row")
    assert type(no_index).__name__ == "Row" and no_index._fields == ("a", "b")
    assert list(q.DataFrame({"a": []}).itertuples()) == []


@pytest.mark.parametrize(
    "columns, fields",
    [
        (["a b", "c"], ("Index", "_1", "c")),
        (["x", "x"], ("Index", "x", "_2")),
        (["class", "_y"], ("Index", "_1", "_2")),
    ],
)
def test_itertuples_renames_fields(columns, fields):
    (row,) = q.DataFrame([[1, 2]], columns=columns).itertuples()
    assert row._fields == fields and tuple(row) == (0, 1, 2)


def test_itertuples_argument_kinds():
    df = q.DataFrame({"a": [1]})
    with pytest.raises(TypeError, match="index"):
        df.itertuples(index=1)
    with pytest.raises(TypeError, match="name"):
        df.itertuples(name=3)


def test_itertuples_masked_cells():
    df = q.DataFrame({"a": [1, None]}).astype("Int64")
    rows = list(df.itertuples(index=False, name=None))
    assert rows[0][0] == 1 and type(rows[0][0]) is np.int64 and rows[1][0] is q.NA


def test_squeeze():
    one = q.DataFrame([[5]]).squeeze()
    assert one == 5 and type(one) is np.int64
    assert list(q.DataFrame([[1, 2, 3]]).squeeze().to_numpy()) == [1, 2, 3]
    assert list(q.DataFrame([[1], [2], [3]]).squeeze().to_numpy()) == [1, 2, 3]
    square = q.DataFrame([[1, 2], [3, 4]])
    copy = square.squeeze()
    assert isinstance(copy, q.DataFrame) and copy is not square
    np.testing.assert_array_equal(copy.to_numpy(), square.to_numpy())
    assert list(q.DataFrame([[1, 2]]).squeeze(axis="rows").to_numpy()) == [1, 2]
    assert isinstance(q.DataFrame([[1, 2]]).squeeze(axis="columns"), q.DataFrame)
    assert list(q.DataFrame([[1], [2]]).squeeze(axis=1).to_numpy()) == [1, 2]
    assert isinstance(q.DataFrame([[1], [2]]).squeeze(axis=0), q.DataFrame)


@pytest.mark.parametrize(
    "data, dtype, values",
    [
        ({"a": [1], "c": [2.5]}, "float64", [1.0, 2.5]),
        ({"a": [1], "b": ["x"], "c": [2.5]}, "object", [1, "x", 2.5]),
        ({"a": [1], "b": [True]}, "object", [1, True]),
        ({"a": [3], "b": [4]}, "int64", [3, 4]),
    ],
)
def test_squeezed_row_dtype(data, dtype, values):
    # One dtype stays; int with float widens to float; any other mix keeps each value as it is.
    row = q.DataFrame(data, index=["r"]).squeeze(axis=0)
    assert str(row.dtype) == dtype and list(row) == values and row.name == "r"


def test_squeezed_row_reads_each_namesake():
    row = q.DataFrame([[1, 2]], columns=["a", "a"]).squeeze(axis=0)
    assert list(row) == [1, 2] and list(row.index) == ["a", "a"]


@pytest.mark.parametrize(
    "axis, message",
    [
        (2, "No axis named 2 for object type DataFrame"),
        ("diagonal", "No axis named diagonal for object type DataFrame"),
        (1.5, "axis must be 0, 1, 'index', or 'columns'"),
    ],
)
def test_squeeze_bad_axis(axis, message):
    with pytest.raises(ValueError, match=message):
        q.DataFrame([[1]]).squeeze(axis=axis)


@pytest.mark.parametrize(
    "cell, truth",
    [(True, True), (False, False), (0, False), (3, True), ("a", True), ("", False), (float("nan"), False), (0.0, False)],
)
def test_bool(cell, truth):
    assert q.DataFrame([[cell]]).bool() is truth


@pytest.mark.parametrize(
    "df, message",
    [
        (lambda: q.DataFrame([[None]]), "cannot evaluate bool on null value"),
        (lambda: q.DataFrame([[1], [2]]), "The truth value of a DataFrame is ambiguous"),
        (lambda: q.DataFrame(), "The truth value of a DataFrame is ambiguous"),
    ],
)
def test_bool_refusals(df, message):
    with pytest.raises(ValueError, match=message):
        df().bool()
