import math

import numpy as np
import pytest

import quorvin as qv


def pairs(s):
    return list(zip(list(s.index), list(s)))


@pytest.mark.parametrize(
    "kwargs, expected, name",
    [
        ({}, [("a", 3), ("b", 2), ("c", 1)], "count"),
        ({"ascending": True}, [("c", 1), ("b", 2), ("a", 3)], "count"),
        ({"sort": False}, [("a", 3), ("b", 2), ("c", 1)], "count"),
        ({"normalize": True}, [("a", 0.5), ("b", 2 / 6), ("c", 1 / 6)], "proportion"),
    ],
)
def test_series_counts(kwargs, expected, name):
    r = qv.Series(list("abacba"), name="letters").value_counts(**kwargs)
    assert pairs(r) == pytest.approx(expected) if kwargs.get("normalize") else pairs(r) == expected
    assert r.name == name
    assert r.index.name == "letters"


def test_equal_counts_keep_first_appearance():
    r = qv.Series(["x", "y", "y", "x", "z"]).value_counts()
    assert list(r.index) == ["x", "y", "z"]
    r = qv.Series(["z", "y", "y", "z", "x"]).value_counts(sort=False)
    assert list(r.index) == ["z", "y", "x"]


def test_missing_values_counted_when_asked():
    s = qv.Series([1.0, np.nan, 1.0, np.nan, np.nan])
    assert pairs(s.value_counts()) == [(1.0, 2)]
    r = s.value_counts(dropna=False)
    assert math.isnan(list(r.index)[0]) and list(r) == [3, 2]


@pytest.mark.parametrize(
    "kwargs, labels",
    [
        ({"dropna": False}, [1, 2, qv.NA]),
        ({"dropna": False, "ascending": True}, [2, qv.NA, 1]),
        ({"dropna": False, "sort": False}, [1, 2, qv.NA]),
        ({}, [1, 2]),
    ],
)
def test_masked_missing_entry_placement(kwargs, labels):
    r = qv.Series([1, 1, None, 2], dtype="Int64").value_counts(**kwargs)
    got = list(r.index)
    assert len(got) == len(labels)
    for g, want in zip(got, labels):
        assert (g is qv.NA) if want is qv.NA else g == want
    assert type(r.dtype).__name__ == "Int64Dtype"


def test_nullable_and_string_dtypes_give_nullable_counts():
    r = qv.Series(["a", "b", "a"], dtype="string").value_counts()
    assert type(r.dtype).__name__ == "Int64Dtype" and pairs(r) == [("a", 2), ("b", 1)]
    shares = qv.Series([True, False, True], dtype="boolean").value_counts(normalize=True)
    assert type(shares.dtype).__name__ == "Float64Dtype"


def test_bins_count_every_interval():
    r = qv.Series([1, 2, 3, 4]).value_counts(bins=2)
    assert [type(i).__name__ for i in r.index] == ["Interval", "Interval"]
    assert list(r) == [2, 2] and r.index.name is None
    edges = qv.Series([1, 2, 3, 4], name="n").value_counts(bins=[0, 2, 4, 10], sort=False)
    assert list(edges) == [2, 2, 0] and edges.index.name is None and edges.name == "count"


def test_bins_accept_integer_like_counts():
    s = qv.Series([1, 2, 3, 4])
    assert list(s.value_counts(bins=np.int64(2))) == list(s.value_counts(bins=2))
    assert list(s.value_counts(bins=np.array([0, 2, 4]), sort=False)) == [2, 2]


def test_bins_normalize_divides_by_every_row():
    r = qv.Series([1.0, 2.0, 3.0, 4.0, np.nan]).value_counts(bins=2, normalize=True)
    assert list(r) == pytest.approx([0.4, 0.4]) and r.name == "proportion"
    same = qv.Series([1.0, 2.0, np.nan]).value_counts(bins=2, dropna=False)
    assert list(same) == list(qv.Series([1.0, 2.0, np.nan]).value_counts(bins=2, dropna=True))


@pytest.mark.parametrize(
    "values, bins, exc, message",
    [
        ([1, 2], 0, ValueError, "`bins` should be a positive integer."),
        ([1, 2], -3, ValueError, "`bins` should be a positive integer."),
        ([1, 2], "x", TypeError, "bins must be an integer or a list of bin edges"),
        ([1, 2], 3.5, TypeError, "bins must be an integer or a list of bin edges"),
        ([], 2, ValueError, "Cannot cut empty array"),
        ([1.0, np.inf], 2, ValueError, "cannot specify integer `bins` when input data contains infinity"),
        ([np.nan], 2, ValueError,
         "Bin edges must be unique: Index([nan, nan, nan], dtype='float64').\n"
         "You can drop duplicate edges by setting the 'duplicates' kwarg"),
        ([1, 2], [3, 1, 2], ValueError, "cut: bins must increase monotonically"),
        ([1, 2], [1], ValueError, "cut: bins must have at least 2 edges"),
        ([1, 2], 2**80, MemoryError,
         f"Unable to allocate an array with shape ({2**80 + 1},) and data type float64"),
    ],
)
def test_bins_refusals(values, bins, exc, message):
    s = qv.Series(values, dtype="float64")
    with pytest.raises(exc) as info:
        s.value_counts(bins=bins)
    assert str(info.value).endswith(message)


def test_all_missing_with_one_bin_counts_nothing():
    r = qv.Series([np.nan, np.nan]).value_counts(bins=1)
    assert len(r) == 0


def test_tuples_get_a_multiindex():
    r = qv.Series([(1, "a"), (1, "a"), (2, "b")]).value_counts()
    assert isinstance(r.index, qv.MultiIndex)
    assert list(r) == [2, 1]


def test_argument_refusals():
    s = qv.Series([1])
    for name in ("normalize", "sort", "ascending", "dropna"):
        with pytest.raises(TypeError, match=name):
            s.value_counts(**{name: "yes"})
    with pytest.raises(TypeError, match=r"value_counts\(\) got an unexpected keyword argument 'foo'"):
        s.value_counts(foo=1)


def frame():
    return qv.DataFrame({"a": [1, 1, 2, None], "b": ["x", "x", "y", "y"]})


def test_frame_counts_over_every_column():
    r = frame().value_counts()
    assert isinstance(r.index, qv.MultiIndex) and list(r) == [2, 1] and r.name == "count"
    one = qv.DataFrame({"a": [1, 1, 2]}).value_counts()
    assert isinstance(one.index, qv.MultiIndex) and list(one) == [2, 1]


def test_frame_subset_shapes():
    flat = frame().value_counts("a")
    assert not isinstance(flat.index, qv.MultiIndex)
    assert flat.index.name == "a" and pairs(flat) == [(1.0, 2), (2.0, 1)]
    listed = frame().value_counts(["a"])
    assert isinstance(listed.index, qv.MultiIndex) and list(listed) == [2, 1]
    with pytest.raises(KeyError):
        frame().value_counts("zz")


def test_frame_sort_normalize_and_missing_keys():
    df = qv.DataFrame({"k": ["b", "a", "b", "c", "a", None]})
    assert pairs(df.value_counts("k", ascending=True)) == [("c", 1), ("a", 2), ("b", 2)]
    assert pairs(df.value_counts("k", sort=False)) == [("a", 2), ("b", 2), ("c", 1)]
    assert list(df.value_counts("k", normalize=True)) == pytest.approx([0.4, 0.4, 0.2])
    with_missing = df.value_counts("k", dropna=False)
    assert list(with_missing) == [2, 2, 1, 1] and list(with_missing.index)[3] is None


@pytest.mark.parametrize(
    "values, dropna, expected",
    [
        (["a", None, "b", "a", None, None], False, [(None, 3), ("a", 2), ("b", 1)]),
        (["a", None, "b", "a", None, None], True, [("a", 2), ("b", 1)]),
        ([-0.0, 0.0, 2.5, np.inf, np.inf], True, [(0.0, 2), (np.inf, 2), (2.5, 1)]),
        ([7, 7, 3], True, [(7, 2), (3, 1)]),
    ],
)
def test_counts_of_texts_floats_and_ints(values, dropna, expected):
    s = qv.Series(values, dtype=object) if any(v is None for v in values) else qv.Series(values)
    assert pairs(s.value_counts(dropna=dropna)) == expected
