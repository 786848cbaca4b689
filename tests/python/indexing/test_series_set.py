import math

import numpy as np
import pytest

import quorvin as qv


def abc():
    return qv.Series([1, 2, 3], index=["a", "b", "c"])


def dated():
    return qv.Series([1, 2, 3], index=np.array(["2020-01-01", "2020-01-02", "2020-02-01"], dtype="datetime64[ns]"))


def plain(values):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in values]


def state(s):
    return plain(s.tolist()), list(s.index), str(s.dtype)


# ---- loc: labels, new labels, slices, masks ----


@pytest.mark.parametrize(
    "key, value, values, index, dtype",
    [
        ("b", 9, [1, 9, 3], ["a", "b", "c"], "int64"),
        ("d", 4, [1, 2, 3, 4], ["a", "b", "c", "d"], "int64"),
        ("d", 2.5, [1.0, 2.0, 3.0, 2.5], ["a", "b", "c", "d"], "float64"),
        ("d", "x", [1, 2, 3, "x"], ["a", "b", "c", "d"], "object"),
        ("d", None, [1.0, 2.0, 3.0, None], ["a", "b", "c", "d"], "float64"),
        (["c", "a"], [30, 10], [10, 2, 30], ["a", "b", "c"], "int64"),
        (["a", "a"], 0, [0, 2, 3], ["a", "b", "c"], "int64"),
        (slice("b", None), 0, [1, 0, 0], ["a", "b", "c"], "int64"),
        (slice("a", "b"), [7, 8], [7, 8, 3], ["a", "b", "c"], "int64"),
        ([True, False, True], 0, [0, 2, 0], ["a", "b", "c"], "int64"),
        (np.array([False, True, False]), 0.5, [1.0, 0.5, 3.0], ["a", "b", "c"], "float64"),
        (lambda s: s > 1, 0, [1, 0, 0], ["a", "b", "c"], "int64"),
        ("a", qv.Series([5], index=["a"]), [5, 2, 3], ["a", "b", "c"], "int64"),
    ],
)
def test_loc_writes_and_appends(key, value, values, index, dtype):
    s = abc()
    s.loc[key] = value
    assert state(s) == (values, index, dtype)


def test_loc_new_label_builds_a_plain_index_keeping_only_its_name():
    s = qv.Series([1, 2, 3])
    s.index.name = "k"
    s.loc[10] = 4
    assert type(s.index).__name__ != "RangeIndex"
    assert list(s.index) == [0, 1, 2, 10]
    assert s.index.name == "k"
    assert s.tolist() == [1, 2, 3, 4]


def test_at_text_key_on_a_datetime_index():
    s = dated()
    s.at["2020-01-02"] = 20
    assert s.tolist() == [1, 20, 3]
    s.at["2020-03-05"] = 4
    assert len(s) == 4
    assert s.loc["2020-03-05"] == 4
    assert s.tolist() == [1, 20, 3, 4]


def test_loc_partial_date_writes_the_rows_it_spans():
    s = dated()
    s.loc["2020-01"] = 0
    assert s.tolist() == [0, 0, 3]


def test_label_slice_on_an_unsorted_index():
    s = qv.Series([1, 2, 3], index=["b", "a", "c"])
    s.loc["a":"c"] = 0
    assert s.tolist() == [1, 0, 0]
    with pytest.raises(KeyError, match="loc slice start label not found"):
        s.loc["zz":"c"] = 9
    assert s.tolist() == [1, 0, 0]


def test_boolean_series_key_is_aligned_by_label():
    s = abc()
    s.loc[qv.Series([True, False, False], index=["c", "b", "a"])] = 0
    assert s.tolist() == [1, 2, 0]
    # labels the key lacks select nothing
    s.loc[qv.Series([True], index=["a"])] = 9
    assert s.tolist() == [9, 2, 0]
    s[qv.Series([False, True, True], index=["c", "b", "a"])] = 5
    assert s.tolist() == [5, 5, 0]


def test_hierarchical_keys():
    s = qv.DataFrame({"a": [2, 1, 1], "b": ["x", "y", "x"], "v": [1, 2, 3]}).set_index(["a", "b"])["v"]
    s.loc[(1, "x")] = 30
    assert s.tolist() == [1, 2, 30]
    s.loc[1] = 0
    assert s.tolist() == [1, 0, 0]


# ---- iloc and iat ----


@pytest.mark.parametrize(
    "key, value, values, dtype",
    [
        (-1, 9, [1, 2, 9], "int64"),
        (True, 9, [1, 9, 3], "int64"),
        (np.int64(0), 9, [9, 2, 3], "int64"),
        ([1, 2], [1.5, 2], [1.0, 1.5, 2.0], "float64"),
        ([2, 0, 2], [7, 8, 9], [8, 2, 9], "int64"),
        (slice(None, None, -2), 0, [0, 2, 0], "int64"),
        (slice(1, 1), 1.5, [1.0, 2.0, 3.0], "float64"),
        ([False, True, True], None, [1.0, None, None], "float64"),
        (lambda s: [0], 5, [5, 2, 3], "int64"),
    ],
)
def test_iloc_writes(key, value, values, dtype):
    s = abc()
    s.iloc[key] = value
    assert state(s) == (values, ["a", "b", "c"], dtype)


@pytest.mark.parametrize("key, value", [(-1, 9), (np.int32(1), 9), (0, 2.5)])
def test_iat_writes_one_row(key, value):
    s = abc()
    s.iat[key] = value
    expected = [1, 2, 3]
    expected[key] = value
    assert s.tolist() == expected


def test_empty_writes_widen_only_through_indexers():
    s = abc()
    s[1:1] = 1.5  # the bracket form keeps the dtype
    assert str(s.dtype) == "int64"
    s.loc[[]] = 1.5
    assert str(s.dtype) == "float64"
    assert s.tolist() == [1.0, 2.0, 3.0]


# ---- failures change nothing ----


@pytest.mark.parametrize(
    "indexer, key, value, exc, message",
    [
        ("loc", ["a", "zz"], 0, KeyError, "zz"),
        ("loc", slice("a", "c", 1), 0, NotImplementedError, "^loc label slices with a step is not supported by quorvin yet$"),
        ("loc", slice("a", "c", 2), 0, NotImplementedError, "^loc label slices with a step is not supported by quorvin yet$"),
        ("loc", ["a", "c"], [1, 2, 3], ValueError, "^Must have equal len keys and value when setting with an iterable$"),
        ("loc", [True, False], 0, IndexError, "^Boolean index has wrong length: 2 instead of 3$"),
        ("loc", "d", [1, 2], TypeError, "^Cannot convert list to Scalar$"),
        ("iloc", 3, 0, IndexError, "^iloc cannot enlarge its target object$"),
        ("iloc", [0, -4], 0, IndexError, "^iloc cannot enlarge its target object$"),
        ("iloc", 2**70, 0, IndexError, "^iloc cannot enlarge its target object$"),
        ("iloc", "a", 0, TypeError, "cannot be interpreted as an integer"),
        ("iloc", qv.Series([True, True, True], index=["a", "b", "c"]), 0, ValueError,
         "^iLocation based boolean indexing cannot use an indexable as a mask$"),
        ("iloc", [True, False], 0, IndexError, "^Boolean index has wrong length: 2 instead of 3$"),
        ("iloc", [0, 1], [1, 2, 3], ValueError, "^Must have equal len keys and value when setting with an iterable$"),
        ("iat", 3, 0, IndexError, "^iloc cannot enlarge its target object$"),
        ("iat", -4, 0, IndexError, "^iloc cannot enlarge its target object$"),
        ("iat", 1.0, 0, TypeError, "cannot be interpreted as an integer"),
        ("iat", 2**70, 0, OverflowError, "too big"),
    ],
)
def test_failed_writes_change_nothing(indexer, key, value, exc, message):
    s = abc()
    ix = getattr(s, indexer)
    with pytest.raises(exc, match=message):
        ix[key] = value
    assert state(s) == ([1, 2, 3], ["a", "b", "c"], "int64")
    ix[-1 if indexer in ("iloc", "iat") else "c"] = 0  # the indexer still works
    assert s.tolist() == [1, 2, 0]


@pytest.mark.parametrize("indexer, key", [("loc", "a"), ("iloc", 0), ("at", "a"), ("iat", 0)])
def test_delete_is_refused(indexer, key):
    s = abc()
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del getattr(s, indexer)[key]
    assert s.tolist() == [1, 2, 3]


def test_categorical_new_category_is_refused():
    s = qv.Series(["x", "y"], dtype="category")
    with pytest.raises(TypeError, match=r"Cannot setitem on a Categorical with a new category \(zz\)"):
        s.iloc[0] = "zz"
    assert s.tolist() == ["x", "y"]
    s.loc[1] = "x"  # a known category is written
    assert s.tolist() == ["x", "x"]
    assert type(s.dtype).__name__ == "CategoricalDtype"


def test_nullable_rejects_invalid_value():
    s = qv.Series([1, 2], dtype="Int64")
    with pytest.raises(TypeError, match=r"^Invalid value '1.5' for dtype Int64$"):
        s.iloc[0] = 1.5
    assert type(s.dtype).__name__ == "Int64Dtype"
    assert s.tolist() == [1, 2]
    s.loc[5] = 7  # appending keeps a nullable dtype that holds the value
    assert type(s.dtype).__name__ == "Int64Dtype"
    s.loc[6] = 2.5
    assert type(s.dtype).__name__ == "Float64Dtype"
    assert s.tolist() == [1.0, 2.0, 7.0, 2.5]


# ---- owner and indexer copies ----


def test_kept_indexer_reads_its_latest_write_and_the_owners_changes():
    s = abc()
    loc = s.loc
    s["a"] = 100  # a change made after the indexer was taken
    loc["b"] = 20
    assert s.tolist() == [100, 20, 3]
    assert loc["b"] == 20
    assert loc["a"] == 100


def test_copies_do_not_see_a_write():
    s = abc()
    other = s.copy()
    s.iloc[0] = 0
    assert other.tolist() == [1, 2, 3]


def test_value_may_be_the_series_itself():
    s = abc()
    s.loc[["c", "a"]] = s * 10
    assert s.tolist() == [10, 2, 30]
    s.iloc[[0, 1]] = s
    assert s.tolist() == [10, 2, 30]


def test_indexer_busy_with_a_write_refuses_another():
    s = abc()
    loc = s.loc

    def key(owner):
        loc["a"] = 100  # the same indexer, while it is being written through
        return "b"

    with pytest.raises(RuntimeError, match="borrowed"):
        loc[key] = 5
    assert s.tolist() == [1, 2, 3]
    loc["b"] = 5
    assert s.tolist() == [1, 5, 3]
