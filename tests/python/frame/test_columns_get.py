import re

import pytest

import quorvin as qv


def col(df, key):
    return df[key].to_numpy().tolist()


def test_subscript_by_label_list_mask_and_slice():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6], "c": [7, 8, 9]})
    assert type(df["a"]).__name__ == "Series"
    assert col(df, "b") == [4, 5, 6]
    picked = df[["c", "a"]]
    assert type(picked).__name__ == "DataFrame"
    assert list(picked.columns) == ["c", "a"]
    assert picked.to_numpy().tolist() == [[7, 1], [8, 2], [9, 3]]
    assert df[[True, False, True]].to_numpy().tolist() == [[1, 4, 7], [3, 6, 9]]
    assert df[df["a"].to_numpy() > 1].to_numpy().tolist() == [[2, 5, 8], [3, 6, 9]]
    assert df[1:].to_numpy().tolist() == [[2, 5, 8], [3, 6, 9]]


@pytest.mark.parametrize(
    "key, exc, message",
    [
        ("zz", KeyError, "zz"),
        (["a", "zz", "yy"], KeyError, "['zz', 'yy'] not found in axis"),
        ([True, False], ValueError, "Item wrong length 2 instead of 3."),
    ],
)
def test_subscript_refusals(key, exc, message):
    df = qv.DataFrame({"a": [1, 2, 3]})
    with pytest.raises(exc, match=re.escape(message)):
        df[key]


def test_typed_labels_and_membership():
    df = qv.DataFrame({1: [10, 20]})
    assert 1 in df
    assert 1.0 in df
    assert "1" not in df
    assert col(df, 1) == [10, 20]
    assert col(df, 1.0) == [10, 20]
    with pytest.raises(KeyError):
        df["1"]


def test_multiindex_column_keys():
    df = qv.DataFrame({("a", "x"): [1], ("a", "y"): [2], ("b", "x"): [3]})
    assert "a" in df
    assert ("a", "x") in df
    assert ("a", "z") not in df
    assert ("a", "x", "q") not in df
    assert "c" not in df
    assert type(df[("a", "y")]).__name__ == "Series"
    assert col(df, ("a", "y")) == [2]
    sub = df["a"]
    assert type(sub).__name__ == "DataFrame"
    assert sub.to_numpy().tolist() == [[1, 2]]


def test_attribute_access_is_a_fallback():
    df = qv.DataFrame({"a": [1, 2], "columns": [3, 4], "__x__": [5, 6]})
    assert df.a.to_numpy().tolist() == [1, 2]
    # Members come first.
    assert list(df.columns) == ["a", "columns", "__x__"]
    with pytest.raises(AttributeError, match=re.escape("'DataFrame' object has no attribute '__x__'")):
        df.__x__
    with pytest.raises(AttributeError, match=re.escape("'DataFrame' object has no attribute 'nope'")):
        df.nope
    # Instance attributes still work.
    df.note = "kept"
    assert df.note == "kept"


def test_duplicate_names_give_a_frame():
    df = qv.DataFrame({"a": [1, 2]})
    df.insert(1, "a", [3, 4], allow_duplicates=True)
    both = df["a"]
    assert type(both).__name__ == "DataFrame"
    assert both.to_numpy().tolist() == [[1, 3], [2, 4]]


@pytest.mark.parametrize(
    "index, mask_labels, mask, rows",
    [
        (["x", "y", "z"], ["x", "y", "z"], [False, True, True], ["y", "z"]),
        # Another order selects by label, in the frame's order.
        (["x", "y", "z"], ["z", "y", "x"], [True, False, True], ["x", "z"]),
        # A label the mask lacks drops its row.
        (["x", "y", "z"], ["y", "z"], [True, True], ["y", "z"]),
        # Repeated frame labels each take the mask's value.
        (["x", "x", "z"], ["x", "z"], [True, False], ["x", "x"]),
    ],
)
def test_boolean_series_key_aligns_by_label(index, mask_labels, mask, rows):
    df = qv.DataFrame({"a": list(range(len(index)))}, index=index)
    out = df[qv.Series(mask, index=mask_labels)]
    assert list(out.index) == rows


def test_boolean_series_key_refusals():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["x", "x", "z"])
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        df[qv.Series([True, False], index=["x", "x"])]
