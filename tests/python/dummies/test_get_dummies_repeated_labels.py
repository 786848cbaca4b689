"""get_dummies on a table whose label is borne by several columns: every such column is
encoded from its own cells (the first one's cells were encoded once per bearer)."""
import pytest

import quorvin as qv


def _cells(df):
    return {str(c): [bool(x) for x in df.iloc[:, j].tolist()] for j, c in enumerate(df.columns) if str(c) != "b"}


@pytest.mark.parametrize("kw, columns", [
    ({}, ["b", "a_x", "a_z", "a_w", "a_y"]),
    ({"columns": ["a"]}, ["b", "a_x", "a_z", "a_w", "a_y"]),
    ({"prefix": ["p", "q"]}, ["b", "p_x", "p_z", "q_w", "q_y"]),
])
def test_each_column_of_a_repeated_label_is_encoded(kw, columns):
    df = qv.DataFrame([["x", "y", 1], ["z", "w", 2]], columns=["a", "a", "b"])
    r = qv.get_dummies(df, **kw)
    assert [str(c) for c in r.columns] == columns
    got = [[bool(v) for v in r.iloc[:, j].tolist()] for j in range(1, 5)]
    assert got == [[True, False], [False, True], [False, True], [True, False]]
    assert r["b"].tolist() == [1, 2]


def test_a_repeated_label_keeps_the_bearers_that_are_not_encoded():
    df = qv.DataFrame([["x", 5, 1], ["z", 6, 2]], columns=["a", "a", "b"])
    r = qv.get_dummies(df)
    assert [str(c) for c in r.columns] == ["a", "b", "a_x", "a_z"]
    assert r.iloc[:, 0].tolist() == [5, 6]
