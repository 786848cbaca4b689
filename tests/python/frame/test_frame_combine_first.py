"""DataFrame.combine_first: unions of rows and columns, dtypes, repeated labels."""
import math

import pytest

import quorvin as qv

NAN = float("nan")


def same(a, b):
    return len(a) == len(b) and all(
        len(ra) == len(rb) and all(x == y or (isinstance(x, float) and isinstance(y, float)
                                              and math.isnan(x) and math.isnan(y)) for x, y in zip(ra, rb))
        for ra, rb in zip(a, b))


def test_rows_and_columns_are_sorted_unions():
    a = qv.DataFrame({"b": [1.0, NAN], "a": [NAN, 2.0]}, index=[2, 0])
    b = qv.DataFrame({"a": [7.0, 8.0], "c": [3, 4]}, index=[0, 1])
    out = a.combine_first(b)
    assert list(out.columns) == ["a", "b", "c"]
    assert list(out.index) == [0, 1, 2]
    assert same(out.to_numpy().tolist(), [[2.0, NAN, 3.0], [8.0, NAN, 4.0], [NAN, 1.0, NAN]])


def test_same_labels_keep_self_order_and_fill_gaps():
    a = qv.DataFrame({"b": [1.0, NAN], "a": [NAN, "x"]})
    b = qv.DataFrame({"b": [9.0, 2.0], "a": ["y", "z"]})
    out = a.combine_first(b)
    assert list(out.columns) == ["b", "a"]
    assert out.to_numpy().tolist() == [[1.0, "y"], [2.0, "x"]]


def test_dtypes_of_the_filled_columns():
    ints = qv.DataFrame({"a": [1, 3]}).combine_first(qv.DataFrame({"a": [5.5, 2.5]}))
    # An int64 column meeting a float64 one takes their common dtype.
    assert str(ints["a"].dtype) == "float64" and ints.to_numpy().tolist() == [[1.0], [3.0]]
    filled = qv.DataFrame({"a": [1.0, None]}).combine_first(qv.DataFrame({"a": [5.5, 2.5]}))
    assert filled.to_numpy().tolist() == [[1.0], [2.5]]
    # Texts and numbers share no dtype: the values are kept as they are.
    mixed = qv.DataFrame({"a": ["1.5", None]}).combine_first(qv.DataFrame({"a": [7.0, 8.0]}))
    assert str(mixed["a"].dtype) == "object"
    assert mixed.to_numpy().tolist() == [["1.5"], [8.0]]


def test_repeated_labels_that_must_be_aligned_are_refused():
    dup_rows = qv.DataFrame({"a": [NAN, 1.0]}, index=[0, 0])
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        dup_rows.combine_first(qv.DataFrame({"a": [1.0]}, index=[5]))
    # Same rows: nothing to align, namesakes pair by position.
    out = dup_rows.combine_first(qv.DataFrame({"a": [4.0, 5.0]}, index=[0, 0]))
    assert out.to_numpy().tolist() == [[4.0], [1.0]]
