"""Reshape faults found by the robustness sweep. Columns are found by label, so a repeated
label used to read its first column for every bearer: now each bearer melts from its own
cells, and a repeated label that names a key is refused. Melting booleans beside numbers
turned True into 1."""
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


@pytest.mark.parametrize("data, values, dtype", [
    ({"a": [1, 2], "b": [True, False]}, [1, 2, True, False], "object"),
    ({"a": [1.5, 2.0], "b": [True, False]}, [1.5, 2.0, True, False], "object"),
    ({"a": qv.Series([1, None], dtype="Int64"), "b": qv.Series([True, None], dtype="boolean")},
     [1, None, True, None], "object"),
    ({"b": [True, False], "c": [False, False]}, [True, False, False, False], "bool"),
    ({"a": [1, 2], "c": [3, 4]}, [1, 2, 3, 4], "int64"),
])
def test_melt_keeps_booleans_beside_numbers(data, values, dtype):
    # A numeric common dtype turned True into 1; the blocks now keep their own values.
    m = qv.DataFrame(data).melt()
    got = m["value"].tolist()
    assert got == values
    assert [type(x) for x in got] == [type(x) for x in values]
    assert str(m["value"].dtype) == dtype
