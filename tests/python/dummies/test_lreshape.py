import math

import pytest

import quorvin as qv


def test_groups_stack_copies_with_a_leading_label_column():
    df = qv.DataFrame({"id": [7, 8], "a1": [1.0, 2.0], "a2": [3.0, 4.0]})
    r = qv.lreshape(df, {"a": ["a1", "a2"]})
    assert list(r.columns) == ["index", "id", "a"]
    assert r["index"].tolist() == [0, 1, 0, 1]
    assert r["id"].tolist() == [7, 8, 7, 8]
    assert r["a"].tolist() == [1.0, 2.0, 3.0, 4.0]
    assert list(r.index) == [0, 1, 2, 3]


def test_dropna_drops_rows_whose_new_columns_are_all_missing():
    nan = float("nan")
    df = qv.DataFrame({"a1": [nan, 1.0], "a2": [nan, nan], "b1": [nan, nan], "b2": [2.0, nan]})
    r = qv.lreshape(df, {"a": ["a1", "a2"], "b": ["b1", "b2"]})
    assert r["index"].tolist() == [1, 0]
    kept = qv.lreshape(df, {"a": ["a1", "a2"], "b": ["b1", "b2"]}, dropna=False)
    assert len(kept) == 4


def test_listed_name_that_is_no_column_gives_missing_values():
    df = qv.DataFrame({"a1": [1.0, 2.0]})
    assert len(qv.lreshape(df, {"a": ["a1", "zz"]})) == 2
    r = qv.lreshape(df, {"a": ["a1", "zz"]}, dropna=False)
    assert len(r) == 4 and math.isnan(r["a"].tolist()[3])


def test_empty_groups_give_no_rows():
    assert len(qv.lreshape(qv.DataFrame({"a": [1, 2]}), {})) == 0


@pytest.mark.parametrize(
    "data, groups, kwargs, exc, text",
    [
        ("frame", {"a": ["a1"], "b": ["a1", "a2"]}, {}, ValueError, "All group column lists must have equal length"),
        ("frame", {"a": "a1"}, {}, TypeError, "Can't extract `str` to `Vec`"),
        ("frame", [("a", ["a1"])], {}, TypeError, "argument 'groups'"),
        ("frame", {"a": ["a1"]}, dict(dropna=1), TypeError, "argument 'dropna'"),
        ("series", {"a": ["a1"]}, {}, TypeError, "data must be a DataFrame"),
        ("frame", {1: ["a1"]}, {}, TypeError, "cannot be converted"),
        ("frame", {"a": ["a1", 2]}, {}, TypeError, "cannot be converted"),
        ("frame", {"a": 5}, {}, TypeError, "^'int' object cannot be converted to 'Sequence'$"),
        ("frame", {"a": ("a1", 2)}, {}, TypeError, "^'int' object cannot be converted to 'PyString'$"),
    ],
)
def test_errors(data, groups, kwargs, exc, text):
    obj = qv.DataFrame({"a1": [1], "a2": [2]}) if data == "frame" else qv.Series([1])
    with pytest.raises(exc, match=text):
        qv.lreshape(obj, groups, **kwargs)


def test_label_column_name_avoids_a_column_called_index():
    r = qv.lreshape(qv.DataFrame({"index": [1, 2], "a1": [3, 4]}), {"a": ["a1"]})
    assert list(r.columns) == ["level_0", "index", "a"]
