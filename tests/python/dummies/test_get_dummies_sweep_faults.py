"""get_dummies faults found by the robustness sweep: on a table whose label is borne by
several columns every such column is encoded from its own cells (the first one's cells were
encoded once per bearer), and time levels are named by their values (the names held the
address of a Python object, so distinct levels could even share a name)."""
import numpy as np
import pytest

import quorvin as qv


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


def test_time_levels_are_named_by_their_values():
    stamps = qv.Series(np.array(["2024-01-01", "2024-01-02T00:00:00.5", "NaT"], dtype="datetime64[ns]"))
    spans = qv.Series(np.array([1, 86400 * 10**9 + 5, 1], dtype="timedelta64[ns]"))
    df = qv.DataFrame({"d": stamps.astype(object), "t": spans.astype(object), "n": [1, 2, 3]})
    r = qv.get_dummies(df, columns=["d", "t"])
    assert [str(c) for c in r.columns] == [
        "n", "d_2024-01-01 00:00:00", "d_2024-01-02 00:00:00.500000",
        "t_0 days 00:00:00.000000001", "t_1 days 00:00:00.000000005"]
    assert [int(sum(r.iloc[:, j].tolist())) for j in range(1, 5)] == [1, 1, 2, 1]


def test_period_levels_are_named_by_their_values():
    stamped = qv.DataFrame({"v": [1.0, 2.0, 3.0]}, index=qv.Series(
        np.array(["2024-01-01", "2024-02-03", "2024-01-09"], dtype="datetime64[ns]")))
    r = qv.get_dummies(stamped.to_period("M").reset_index(), columns=["index"])
    assert [str(c) for c in r.columns] == ["v", "index_2024-01", "index_2024-02"]
    assert [bool(x) for x in r["index_2024-01"].tolist()] == [True, False, True]


def test_from_dummies_refuses_a_mapping_of_defaults():
    # Its text used to become the value of every row without a 1.
    d = qv.get_dummies(qv.DataFrame({"c": ["x", None]}))
    with pytest.raises(NotImplementedError, match=r"^from_dummies\(default_category=dict\) is not supported"):
        qv.from_dummies(d, sep="_", default_category={"c": "C"})
    assert qv.from_dummies(d, sep="_", default_category="Z")["c"].tolist() == ["x", "Z"]
