"""Merges whose keys cannot be honoured refuse instead of answering something else: a cross
merge given keys or index flags, and a key label borne by several columns."""
import pytest

import quorvin as qv
from quorvin.errors import MergeError

CROSS = "Can not pass on, right_on, left_on or set right_index=True or left_index=True"


def _frames():
    return qv.DataFrame({"k": [1, 2], "x": [1, 2]}), qv.DataFrame({"k": [2, 3, 4], "y": [3, 4, 5]})


@pytest.mark.parametrize("call", [
    lambda a, b: qv.merge(a, b, how="cross", on="k"),
    lambda a, b: qv.merge(a, b, how="cross", on="no_such_column"),
    lambda a, b: qv.merge(a, b, how="cross", on=[]),
    lambda a, b: qv.merge(a, b, how="cross", left_on="k", right_on="k"),
    lambda a, b: qv.merge(a, b, how="cross", left_index=True, right_index=True),
    lambda a, b: a.merge(b, how="cross", on="k"),
    lambda a, b: a.join(b, how="cross", lsuffix="_l"),
])
def test_a_cross_merge_refuses_keys(call):
    a, b = _frames()
    with pytest.raises(MergeError, match="^" + CROSS.replace("(", r"\(") + "$"):
        call(a, b)


def test_a_cross_merge_without_keys_pairs_every_row():
    a, b = _frames()
    r = qv.merge(a, b, how="cross")
    assert r.shape == (6, 4)
    assert r["x"].tolist() == [1, 1, 1, 2, 2, 2]
    assert r["y"].tolist() == [3, 4, 5, 3, 4, 5]


@pytest.mark.parametrize("call", [
    lambda d, u: qv.merge(d, u, on="a"),
    lambda d, u: qv.merge(u, d, on="a"),
    lambda d, u: qv.merge(d, u, left_on="a", right_on="a"),
    lambda d, u: qv.merge(d, u, on=["b", "a"], how="outer"),
])
def test_a_key_borne_by_several_columns_is_refused(call):
    dup = qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=["a", "a", "b"])
    uniq = qv.DataFrame({"a": [1, 4], "b": [3, 6]})
    with pytest.raises(ValueError, match="^The column label 'a' is not unique.$"):
        call(dup, uniq)


def test_a_repeated_label_that_is_no_key_merges():
    dup = qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=["a", "a", "b"])
    r = qv.merge(dup, qv.DataFrame({"b": [6, 3], "c": [7, 8]}), on="b")
    assert r.shape == (2, 4)
    assert r["c"].tolist() == [8, 7]


@pytest.mark.parametrize("call", [
    lambda d: qv.merge_asof(d, d.copy(), on="a"),
    lambda d: qv.merge_asof(d, d.copy(), on="b", by="a"),
    lambda d: qv.merge_ordered(d, d.copy(), on="a"),
])
def test_asof_and_ordered_merges_refuse_a_repeated_key(call):
    with pytest.raises(ValueError, match="^The column label 'a' is not unique.$"):
        call(qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=["a", "a", "b"]))


def test_merge_asof_on_a_column_keeps_the_left_row_multiindex():
    left = qv.DataFrame({"g": ["x", "x", "y"], "h": [1, 2, 1], "t": [1.0, 2.0, 3.0],
                         "v": [10, 20, 30]}).set_index(["g", "h"])
    right = qv.DataFrame({"t": [0.5, 2.5], "w": [7, 8]})
    r = qv.merge_asof(left, right, on="t")
    assert type(r.index).__name__ == "MultiIndex"
    assert list(r.index.names) == ["g", "h"]
    assert list(r.index) == [("x", 1), ("x", 2), ("y", 1)]
    assert r["w"].tolist() == [7, 7, 8]
