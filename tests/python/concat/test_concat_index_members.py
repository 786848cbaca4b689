import numpy as np
import pytest

import quorvin as qv


def index_of(labels, name=None):
    return qv.Series(list(range(len(labels))), index=labels, name=name).index


def test_is_unique_and_names():
    assert index_of([1, 2, 3]).is_unique is True
    assert index_of([1, 2, 1]).is_unique is False
    idx = index_of(["a", "b"])
    idx.name = "k"
    assert idx.names == ["k"]
    keyed = qv.concat([qv.Series([1]), qv.Series([2])], keys=["a", "b"], names=["x", "y"])
    assert keyed.index.names == ["x", "y"]


def test_equals_and_intersection():
    a = index_of([1, 2, 3])
    assert a.equals(index_of([1, 2, 3]))
    assert not a.equals(index_of([1, 2]))
    assert not a.equals([1, 2, 3])
    assert list(a.intersection(index_of([3, 1, 9]))) == [1, 3]
    assert list(index_of([2, 2, 1]).intersection([1, 2])) == [2, 1]


@pytest.mark.parametrize(
    "keep, mask",
    [(None, [False, False, True, False]), ("last", [True, False, False, False]), (False, [True, False, True, False])],
)
def test_duplicated(keep, mask):
    idx = index_of([1, 2, 1, 3])
    got = idx.duplicated() if keep is None else idx.duplicated(keep=keep)
    assert isinstance(got, np.ndarray) and got.dtype == bool
    assert got.tolist() == mask


def test_unique_mask_selection_positions_and_repr():
    idx = index_of([3, 1, 3, 2])
    assert list(idx.unique()) == [3, 1, 2]
    assert list(idx[np.array([True, False, True, False])]) == [3, 3]
    assert list(idx[[False, True, False, True]]) == [1, 2]
    assert idx[0] == 3 and idx[-1] == 2
    with pytest.raises(IndexError):
        idx[4]
    with pytest.raises(IndexError, match="boolean index did not match"):
        idx[[True]]
    with pytest.raises(NotImplementedError, match="is not supported by quorvin yet"):
        idx["a"]
    assert repr(index_of([3])) == "Index([3], dtype='int64')"
    assert repr(index_of(["a", "b"], name=None)) == "Index(['a', 'b'], dtype='object')"
