"""Reshapes of a table whose label is borne by several columns. Columns are found by label,
so a named repeated label used to read its first column for every bearer; now each bearer
melts from its own cells, and a repeated label that names a key is refused."""
import pytest

import quorvin as qv

NOT_UNIQUE = "^The column label 'a' is not unique.$"


def _repeated():
    return qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=["a", "a", "b"])


@pytest.mark.parametrize("kw, variables, values", [
    ({}, ["a", "a", "a", "a", "b", "b"], [1, 4, 2, 5, 3, 6]),
    ({"id_vars": "b"}, ["a", "a", "a", "a"], [1, 4, 2, 5]),
    ({"id_vars": ["b"], "ignore_index": False}, ["a", "a", "a", "a"], [1, 4, 2, 5]),
])
def test_melt_gives_each_bearer_its_own_block(kw, variables, values):
    r = _repeated().melt(**kw)
    assert r["variable"].tolist() == variables
    assert r["value"].tolist() == values


@pytest.mark.parametrize("call", [
    lambda d: d.melt(id_vars="a"),
    lambda d: d.melt(id_vars="b", value_vars=["a"]),
    lambda d: qv.melt(d, value_vars="a"),
    lambda d: d.pivot(columns="a"),
    lambda d: d.pivot(columns="b"),
    lambda d: d.pivot(columns="b", values="a"),
    lambda d: d.pivot(columns="b", values=["a"]),
    lambda d: d.pivot(index="a", columns="b"),
    lambda d: qv.pivot(d, index="a", columns="b", values="b"),
    lambda d: qv.lreshape(d, {"n": ["a", "b"]}),
    lambda d: qv.lreshape(d, {"n": ["b"]}),
])
def test_a_repeated_label_named_as_a_key_is_refused(call):
    d = _repeated()
    with pytest.raises(ValueError, match=NOT_UNIQUE):
        call(d)
    assert d.iloc[:, 1].tolist() == [2, 5]
