import datetime
import re

import numpy as np
import pytest

import quorvin as qv

NOT_POSITIONS = "iloc requires integer, integer slice, list of integers, or boolean mask"


def pairs(s):
    return list(zip(list(s.index), s.tolist()))


@pytest.fixture
def s3():
    return qv.Series([10, 20, 30], index=["a", "b", "c"])


# ---- iloc: one position ----


@pytest.mark.parametrize(
    "key, expected",
    [
        (0, 10),
        (-1, 30),
        (-3, 10),
        (True, 20),  # a bool is the integer 1
        (False, 10),
        (np.int32(2), 30),
        (np.int64(-2), 20),
    ],
)
def test_iloc_integer_reads_one_value(s3, key, expected):
    value = s3.iloc[key]
    assert type(value) is np.int64 and value == expected


@pytest.mark.parametrize("key, shown", [(3, "3"), (-4, "-4"), (2**70, str(2**70))])
def test_iloc_integer_out_of_range_names_the_position_as_given(s3, key, shown):
    with pytest.raises(IndexError, match=f"iat: position {shown} out of bounds for Series of length 3"):
        s3.iloc[key]


# ---- iloc: slices ----


@pytest.mark.parametrize(
    "key, labels",
    [
        (slice(1, None), ["b", "c"]),
        (slice(None, None, -1), ["c", "b", "a"]),
        (slice(2, 0, -1), ["c", "b"]),
        (slice(-2, None), ["b", "c"]),
        (slice(None, None, 2), ["a", "c"]),
        (slice(5, 9), []),
        (slice(1, 1), []),
    ],
)
def test_iloc_slice_follows_python_slice_rules(s3, key, labels):
    out = s3.iloc[key]
    assert list(out.index) == labels
    assert out.tolist() == [{"a": 10, "b": 20, "c": 30}[k] for k in labels]


@pytest.mark.parametrize(
    "key, labels",
    [
        (slice(1, None), [1, 2, 3, 4, 5, 6, 7]),
        (slice(2, None, 2), [2, 4, 6]),
        (slice(5, 0, -2), [5, 3, 1]),
        (slice(None, None, -1), [7, 6, 5, 4, 3, 2, 1, 0]),
        (slice(9, 12), []),
    ],
)
def test_iloc_slice_keeps_a_range_index_a_range(key, labels):
    s = qv.Series(list(range(100, 108)))
    out = s.iloc[key]
    assert type(out.index).__name__ == "RangeIndex"
    assert list(out.index) == labels
    assert out.tolist() == [100 + i for i in labels]


def test_iloc_slice_step_zero(s3):
    with pytest.raises(ValueError, match="slice step cannot be zero"):
        s3.iloc[::0]


# ---- iloc: lists, arrays, masks and Series keys ----


@pytest.mark.parametrize(
    "key, labels",
    [
        ([0, 0, 2], ["a", "a", "c"]),
        ([-1, 0], ["c", "a"]),
        ([], []),
        ((2, 1), ["c", "b"]),
        ([True, 2], ["b", "c"]),  # a mixed list reads its booleans as 0 and 1
        (np.array([2, 0], dtype=np.int32), ["c", "a"]),
        (np.array([2, 0], dtype=np.int64), ["c", "a"]),
        (np.array([-1, 1], dtype=np.int64)[::-1], ["b", "c"]),  # a strided view
        ([True, False, True], ["a", "c"]),
        (np.array([False, True, False]), ["b"]),
    ],
)
def test_iloc_positions_and_masks(s3, key, labels):
    out = s3.iloc[key]
    assert list(out.index) == labels
    assert out.dtype == s3.dtype


def test_iloc_integer_arrays_match_lists(s3):
    for dtype in (np.int32, np.int64):
        assert pairs(s3.iloc[np.array([1, -1, 1], dtype=dtype)]) == pairs(s3.iloc[[1, -1, 1]])


@pytest.mark.parametrize(
    "key, exc, text",
    [
        ([0, 3], IndexError, "iloc position 3 out of bounds for length 3"),
        ([-4], IndexError, "iloc position -4 out of bounds for length 3"),
        ([True, False], IndexError, "boolean index has wrong length: 2 instead of 3"),
        ("a", TypeError, NOT_POSITIONS),
        (b"a", TypeError, NOT_POSITIONS),
        (1.0, TypeError, NOT_POSITIONS),
        (["a", "b"], TypeError, NOT_POSITIONS),
        ({0: 1}, TypeError, NOT_POSITIONS),
        (None, TypeError, NOT_POSITIONS),
    ],
)
def test_iloc_refusals(s3, key, exc, text):
    with pytest.raises(exc, match=text):
        s3.iloc[key]


def test_iloc_series_keys(s3):
    # A boolean Series is a mask aligned on the labels.
    mask = qv.Series([True, False, True], index=["c", "b", "a"])
    assert pairs(s3.iloc[mask]) == [("a", 10), ("c", 30)]
    nullable = qv.Series([True, None, False], index=["a", "b", "c"], dtype="boolean")
    assert pairs(s3.iloc[nullable]) == [("a", 10)]
    # An integer Series holds positions, never labels.
    assert pairs(s3.iloc[qv.Series([2, 0])]) == [("c", 30), ("a", 10)]
    assert pairs(s3.iloc[qv.Series([-1], index=["zz"])]) == [("c", 30)]
    assert pairs(s3.iloc[qv.Series([1, 2], dtype="Int64")]) == [("b", 20), ("c", 30)]
    with pytest.raises(TypeError, match=NOT_POSITIONS):
        s3.iloc[qv.Series([1, None], dtype="Int64")]
    with pytest.raises(IndexError, match="iloc position 7 out of bounds for length 3"):
        s3.iloc[qv.Series([7])]
    with pytest.raises(TypeError, match=NOT_POSITIONS):
        s3.iloc[qv.Series(["a"])]


def test_iloc_mask_series_with_missing_values(s3):
    # Booleans with a gap are refused; the nullable boolean dtype reads a gap as False.
    with pytest.raises(ValueError, match="Cannot mask with non-boolean array containing NA / NaN values"):
        s3.iloc[qv.Series([True, None, True], index=["a", "b", "c"])]


def test_iloc_callable_gets_the_owner_itself(s3):
    seen = []

    def key(obj):
        seen.append(obj)
        return [2, 0]

    assert pairs(s3.iloc[key]) == [("c", 30), ("a", 10)]
    assert seen[0] is s3
    with pytest.raises(ZeroDivisionError):
        s3.iloc[lambda s: 1 // 0]


def test_iloc_callable_may_change_the_owner_but_the_indexer_reads_its_copy(s3):
    def key(obj):
        obj["a"] = 99
        return 0

    assert s3.iloc[key] == 10
    assert s3.iloc[0] == 99


# ---- result types ----


@pytest.mark.parametrize(
    "values, dtype, kind",
    [
        ([1, 2], None, np.int64),
        ([1.5, 2.5], None, np.float64),
        ([True, False], None, np.bool_),
        (np.array([1, 2], dtype=np.int32), None, np.int32),
        (np.array([1.5, 2.5], dtype=np.float32), None, np.float32),
        (["x", "y"], None, str),
    ],
)
def test_reads_hand_out_the_column_type(values, dtype, kind):
    s = qv.Series(values, index=["p", "q"])
    for value in (s.iloc[1], s.iat[1], s.at["q"]):
        assert type(value) is kind
        assert value == values[1]


# ---- at ----


def test_at_reads_one_label():
    s = qv.Series([1.5, 2.5, 3.5], index=["a", "b", "c"])
    assert s.at["b"] == 2.5
    n = qv.Series([7, 8], index=[5, 3])
    assert n.at[3] == 8 and n.at[np.int64(5)] == 7
    r = qv.Series([7, 8])
    assert r.at[1] == 8
    # A repeated index still answers for its labels held once.
    d = qv.Series([1, 2, 3], index=["a", "b", "a"])
    assert d.at["b"] == 2


@pytest.mark.parametrize(
    "index, key, shown",
    [
        (["a", "b", "a"], "a", 'Utf8("a")'),  # repeated
        (["a", "b", "a"], "z", 'Utf8("z")'),  # absent
        (["a", "b", "a"], 0, "Int64(0)"),  # at never reads positions
        ([5, 3, 1], 0, "Int64(0)"),
        ([5, 5, 1], 5, "Int64(5)"),
        ([1.5, 2.5, 3.5], 9.0, "Float64(OrderedF64(9.0))"),
    ],
)
def test_at_absent_or_repeated_label_is_key_error(index, key, shown):
    s = qv.Series([1, 2, 3], index=index)
    with pytest.raises(KeyError, match=re.escape(f"at: label {shown} not found in index")):
        s.at[key]


def test_at_text_key_on_datetime_index():
    idx = np.array(["2020-01-01", "2020-01-02", "2020-02-01"], dtype="datetime64[ns]")
    s = qv.Series([1, 2, 3], index=idx)
    assert s.at["2020-01-02"] == 2
    assert s.at[datetime.datetime(2020, 2, 1)] == 3
    # A text that is no timestamp stays text and is absent.
    with pytest.raises(KeyError, match=re.escape('at: label Utf8("nope") not found in index')):
        s.at["nope"]
    # Partial dates select rows with [] and loc, but at names exactly one label.
    with pytest.raises(KeyError):
        s.at["2020-03"]


def test_at_takes_no_tuple_or_callable():
    # Both are looked up as labels themselves.
    s = qv.Series([1, 2], index=["a", "b"])
    with pytest.raises(KeyError, match=re.escape("at: label Object(('a',)) not found in index")):
        s.at[("a",)]
    with pytest.raises(KeyError, match="at: label Object"):
        s.at[lambda x: "a"]


# ---- iat ----


@pytest.mark.parametrize("key, expected", [(0, 10), (-1, 30), (-3, 10), (True, 20), (np.int32(2), 30)])
def test_iat_reads_one_position(s3, key, expected):
    value = s3.iat[key]
    assert type(value) is np.int64 and value == expected


@pytest.mark.parametrize("key", [3, -4])
def test_iat_out_of_range(s3, key):
    with pytest.raises(IndexError, match=f"iat: position {key} out of bounds for Series of length 3"):
        s3.iat[key]


@pytest.mark.parametrize("key", ["a", 1.0, [0], slice(0, 1), None, 2**70])
def test_iat_key_must_be_an_integer(s3, key):
    with pytest.raises(TypeError, match="argument 'key'"):
        s3.iat[key]


# ---- the indexer's copy ----


def test_indexers_made_before_a_change_read_the_old_values(s3):
    iloc, at, iat = s3.iloc, s3.at, s3.iat
    s3["a"] = 99
    s3["b"] = 77
    assert (iloc[0], at["a"], iat[1]) == (10, 10, 20)
    assert pairs(iloc[:2]) == [("a", 10), ("b", 20)]
    assert (s3.iloc[0], s3.at["a"], s3.iat[1]) == (99, 99, 77)


def test_empty_series(s3):
    e = s3.iloc[0:0]
    assert len(e.iloc[:]) == 0 and len(e.iloc[[]]) == 0
    with pytest.raises(IndexError, match="iat: position 0 out of bounds for Series of length 0"):
        e.iloc[0]
    with pytest.raises(IndexError, match="iat: position -1 out of bounds for Series of length 0"):
        e.iat[-1]
    with pytest.raises(KeyError):
        e.at["a"]


def test_missing_values_read_as_their_missing_form():
    f = qv.Series([1.0, np.nan])
    assert np.isnan(f.iloc[1]) and np.isnan(f.iat[-1]) and np.isnan(f.at[1])
    t = qv.Series(["x", None])
    assert t.iloc[1] is None and t.at[1] is None
