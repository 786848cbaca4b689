"""Set members of a MultiIndex keep its levels: unique, intersection and a boolean mask gave
a flat Index of "x, 1" texts."""
import pytest

import quorvin as qv


def _mi():
    return qv.DataFrame({"a": ["x", "x", "y", "x"], "b": [1, 2, 1, 1], "v": [1, 2, 3, 4]}).set_index(["a", "b"]).index


def _other():
    return qv.DataFrame({"a": ["y", "x"], "b": [1, 2], "v": [0, 0]}).set_index(["a", "b"]).index


@pytest.mark.parametrize("call, tuples", [
    (lambda ix: ix.unique(), [("x", 1), ("x", 2), ("y", 1)]),
    (lambda ix: ix[ix.duplicated()], [("x", 1)]),
    (lambda ix: ix[[True, False, True, False]], [("x", 1), ("y", 1)]),
    (lambda ix: ix.intersection(ix), [("x", 1), ("x", 2), ("y", 1)]),
    (lambda ix: ix.intersection(_other()), [("x", 2), ("y", 1)]),
    (lambda ix: ix.intersection([("x", 1), ("z", 3)]), [("x", 1)]),
    (lambda ix: ix.intersection([]), []),
])
def test_members_give_a_multiindex_with_the_levels(call, tuples):
    ix = _mi()
    r = call(ix)
    assert type(r).__name__ == "MultiIndex"
    assert list(r) == tuples
    assert list(r.names) == ["a", "b"]
    assert list(ix) == [("x", 1), ("x", 2), ("y", 1), ("x", 1)]
