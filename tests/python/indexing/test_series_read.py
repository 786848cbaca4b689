import warnings

import numpy as np
import pytest

import quorvin as qv

POSITIONAL = "Series.__getitem__ treating keys as positions is deprecated"


def pairs(s):
    return list(zip(list(s.index), s.tolist()))


def read(s, key):
    """s[key], with the FutureWarnings it issued."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        value = s[key]
    return value, [w for w in caught if issubclass(w.category, FutureWarning)]


def test_single_label_counts_its_rows():
    s = qv.Series([1, 2, 3], index=["a", "b", "a"])
    b = s["b"]
    assert type(b) is np.int64 and b == 2
    assert pairs(s["a"]) == [("a", 1), ("a", 3)]
    with pytest.raises(KeyError) as err:
        s["z"]
    assert err.value.args == ("z",)
    # The values keep their numpy type; text values come back as str.
    f = qv.Series([1.5, np.nan], index=["x", "y"])
    assert type(f["x"]) is np.float64 and f["x"] == 1.5
    assert np.isnan(f["y"])
    assert qv.Series(["p", "q"], index=["x", "y"])["y"] == "q"
    assert type(qv.Series(np.array([7], dtype=np.int32), index=["x"])["x"]) is np.int32


def test_label_attribute_and_tuple_label():
    s = qv.Series([10, 20], index=["alpha", "beta"])
    assert s.beta == 20
    t = qv.Series([1, 2], index=[("a", 1), ("b", 2)])
    assert t[("b", 2)] == 2


@pytest.mark.parametrize(
    "index, key, expected, warns",
    [
        # A range index: integers are labels, never positions.
        ([0, 1, 2], 1, 20, False),
        # Text labels: integers fall back to positions, with the warning.
        (["x", "y", "z"], 1, 20, True),
        (["x", "y", "z"], -1, 30, True),
        # Integer and float labels: integers are labels.
        ([5, 3, 1], 1, 30, False),
        ([1.0, 2.0, 3.0], 2, 20, False),
        # A mixed index holding an integer label: labels.
        (["a", 2, "c"], 2, 20, False),
    ],
)
def test_integer_key_position_or_label(index, key, expected, warns):
    s = qv.Series([10, 20, 30], index=index)
    value, caught = read(s, key)
    assert value == expected
    assert bool(caught) == warns
    if warns:
        assert str(caught[0].message).startswith(POSITIONAL)


def test_integer_key_missing():
    with pytest.raises(KeyError) as err:
        qv.Series([10, 20, 30])[5]
    assert err.value.args == (5,)
    with pytest.raises(IndexError, match="^index 7 is out of bounds for axis 0 with size 3$"):
        read(qv.Series([10, 20, 30], index=["x", "y", "z"]), 7)


def test_integer_lists():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    value, caught = read(t, [0, 2])
    assert pairs(value) == [("x", 10), ("z", 30)] and caught
    value, caught = read(t, np.array([2, 0]))
    assert pairs(value) == [("z", 30), ("x", 10)] and caught

    f = qv.Series([1, 2], index=[1.0, 2.0])
    value, caught = read(f, [1, 2])
    assert pairs(value) == [(1.0, 1), (2.0, 2)] and not caught
    with pytest.raises(KeyError, match=r"None of \[Index\(\[3\.0\], dtype='float64'\)\] are in the \[index\]"):
        f[[3]]

    r = qv.Series([10, 20, 30])
    assert pairs(r[[2, 0]]) == [(2, 30), (0, 10)]
    with pytest.raises(KeyError) as err:
        r[[0, 5]]
    assert err.value.args == ("[5] not in index",)


def test_mixed_text_and_dates_reads_positions():
    s = qv.Series([1, 2], index=["a", np.datetime64("2020-01-01", "ns")])
    value, caught = read(s, 1)
    assert value == 2 and caught


def test_label_lists():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    assert pairs(t[["z", "x"]]) == [("z", 30), ("x", 10)]
    with pytest.raises(KeyError, match=r"\['q'\] not in index"):
        t[["x", "q"]]
    with pytest.raises(KeyError, match=r"None of \[Index\(\['p', 'q'\], dtype='object'\)\] are in the \[index\]"):
        t[["p", "q"]]


@pytest.mark.parametrize(
    "key, expected",
    [
        (slice("a", "c", 2), ["a", "c"]),
        (slice("a", "c", -1), ["c", "b", "a"]),
        (slice("c", "a", -1), []),
        (slice("b", None), ["b", "c", "d"]),
        (slice(None, "b", -1), ["b", "a"]),
        (slice("d", "a"), []),
    ],
)
def test_label_slices(key, expected):
    s = qv.Series([1, 2, 3, 4], index=list("abcd"))
    assert list(s[key].index) == expected
    assert list(s.loc[key].index) == expected


def test_label_slice_errors():
    s = qv.Series([1, 2, 3, 4], index=list("abcd"))
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        s["a":"c":0]
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        s.loc["a":"c":0]


def test_integer_slices_are_positions_except_on_floats():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    assert pairs(t[1:]) == [("y", 20), ("z", 30)]
    assert pairs(t[::-1]) == [("z", 30), ("y", 20), ("x", 10)]
    assert t[5:9].tolist() == []
    f = qv.Series([1, 2, 3], index=[1.0, 2.0, 3.0])
    assert pairs(f[2:3]) == [(2.0, 2), (3.0, 3)]
    # loc reads every slice by label.
    r = qv.Series([10, 20, 30])
    assert pairs(r.loc[0:1]) == [(0, 10), (1, 20)]


def test_masks_series_and_callables():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    assert pairs(t[[True, False, True]]) == [("x", 10), ("z", 30)]
    assert pairs(t[np.array([False, True, True])]) == [("y", 20), ("z", 30)]
    assert pairs(t[t > 15]) == [("y", 20), ("z", 30)]
    assert pairs(t[lambda s: s > 25]) == [("z", 30)]
    assert pairs(t.loc[t < 15]) == [("x", 10)]
    assert pairs(t.loc[lambda s: ["z"]]) == [("z", 30)]
    with pytest.raises(IndexError, match="^Boolean index has wrong length: 2 instead of 3$"):
        t[[True, False]]
    with pytest.raises(ValueError, match="^Cannot mask with non-boolean array containing NA / NaN values$"):
        t[qv.Series([True, None, False], index=["x", "y", "z"])]


def test_series_keys():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    # Integer values are positions here (one warning), not read item by item through the key.
    value, caught = read(t, qv.Series([2, 0], index=["p", "q"]))
    assert pairs(value) == [("z", 30), ("x", 10)] and len(caught) == 1
    assert pairs(t[qv.Series(["y", "x"])]) == [("y", 20), ("x", 10)]
    r = qv.Series([10, 20, 30], index=[7, 8, 9])
    assert pairs(r[qv.Series([9, 7], index=[0, 1])]) == [(9, 30), (7, 10)]
    assert pairs(r.loc[qv.Series([8])]) == [(8, 20)]


def test_never_a_list_of_integers():
    # A tuple, a text and booleans are never positions, and an empty list selects nothing.
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    with pytest.raises(KeyError):
        t[(0, 1)]
    with pytest.raises(KeyError):
        t["0"]
    value, caught = read(t, [True, True, False])
    assert value.tolist() == [10, 20] and not caught
    assert t[[]].tolist() == []


def test_loc_reads_labels_only():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    assert t.loc["y"] == 20
    with pytest.raises(KeyError) as err:
        t.loc[1]
    assert err.value.args == (1,)
    assert pairs(t.loc[["z", "x"]]) == [("z", 30), ("x", 10)]
    r = qv.Series([10, 20, 30])
    assert pairs(r.loc[[0, 1]]) == [(0, 10), (1, 20)]
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del t.loc["x"]


def test_date_texts_select_their_span():
    s = qv.Series([1, 2, 3], index=np.array(["2020-01-01", "2020-01-02", "2020-02-01"], dtype="datetime64[ns]"))
    assert s["2020-01"].tolist() == [1, 2]
    assert s["2020-01-02"] == 2
    assert s.loc["2020-02"].tolist() == [3]


def test_hierarchical_rows():
    s = qv.DataFrame({"k": ["a", "a", "b"], "n": [1, 2, 1], "v": [1, 2, 3]}).set_index(["k", "n"])["v"]
    assert pairs(s["a"]) == [(1, 1), (2, 2)]
    assert s[("a", 2)] == 2
    assert s.loc["b"].tolist() == [3]


@pytest.mark.parametrize(
    "key, default, expected",
    [("y", None, 20), ("q", None, None), ("q", -1, -1), (9, -1, -1), ([True], "d", "d"), (["x", "q"], 0, 0)],
)
def test_get_answers_default_on_lookup_errors(key, default, expected):
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        assert t.get(key, default) == expected


def test_get_lets_other_errors_through():
    t = qv.Series([10, 20, 30], index=["x", "y", "z"])

    def boom(s):
        raise RuntimeError("boom")

    with pytest.raises(RuntimeError, match="boom"):
        t.get(boom)
    assert t.get("x") == 10
