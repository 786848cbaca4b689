import math
import re

import pytest

import quorvin as qv


def values(series):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in series.to_numpy().tolist()]


def wide():
    return qv.DataFrame({"id": [7, 8], "A1": [1, 2], "A2": [3, 4], "B1": [5, 6], "B2": [9, 0], "x": ["p", "q"]})


def test_blocks_per_suffix_and_the_row_index():
    r = qv.wide_to_long(wide(), ["A", "B"], i="id", j="year")
    assert list(r.columns) == ["x", "A", "B"]
    assert list(r.index) == [(7, 1), (8, 1), (7, 2), (8, 2)]
    assert values(r["A"]) == [1, 2, 3, 4]
    assert values(r["B"]) == [5, 6, 9, 0]
    assert values(r["x"]) == ["p", "q", "p", "q"]
    assert list(r.reset_index().columns)[:2] == ["id", "year"]
    assert list(wide().columns) == ["id", "A1", "A2", "B1", "B2", "x"]


def test_suffixes_come_in_text_order():
    df = qv.DataFrame({"id": [1], "A1": [1], "A2": [2], "A10": [10]})
    r = qv.wide_to_long(df, "A", "id", "n")
    assert [j for _, j in r.index] == [1, 10, 2]
    assert values(r["A"]) == [1, 10, 2]


def test_letter_suffixes_mix_with_numbers():
    df = qv.DataFrame({"id": [1], "Aone": [1], "A2": [2]})
    r = qv.wide_to_long(df, "A", "id", "n", suffix=r"\w+")
    assert [j for _, j in r.index] == [2, "one"]


def test_separator_and_stub_without_columns():
    df = qv.DataFrame({"id": [1], "A_1": [5], "A1": [6]})
    r = qv.wide_to_long(df, ["A", "C"], "id", "n", sep="_")
    assert list(r.columns) == ["A1", "A", "C"]
    assert values(r["A"]) == [5]
    assert values(r["C"]) == [None]


def test_several_ids():
    df = qv.DataFrame({"f": [1, 1], "g": ["u", "v"], "A1": [1, 2]})
    r = qv.wide_to_long(df, "A", ["f", "g"], "n")
    assert list(r.index) == [(1, "u", 1), (1, "v", 1)]


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"df": [1], "stubnames": "A", "i": "id", "j": "n"}, TypeError, "^df must be a DataFrame$"),
        ({"stubnames": 3, "i": "id", "j": "n"}, ValueError, "^stubnames must be str or list of str$"),
        ({"stubnames": ["A", 1], "i": "id", "j": "n"}, ValueError, "^stubnames must be str or list of str$"),
        ({"stubnames": "A", "i": 3, "j": "n"}, ValueError, "^i must be str or list of str$"),
        ({"stubnames": "A", "i": "id", "j": 3}, TypeError, "argument 'j'"),
        ({"stubnames": "A", "i": "id", "j": "n", "sep": 1}, TypeError, "argument 'sep'"),
        ({"stubnames": "A", "i": "id", "j": "n", "suffix": "("}, re.error, "missing"),
        # An id that is no column is refused, never filled with row positions.
        ({"stubnames": "A", "i": ["id", "nope", "gone"], "j": "n"}, KeyError, r"\['nope', 'gone'\] not in the columns"),
    ],
)
def test_argument_errors(kwargs, exc, message):
    kwargs.setdefault("df", wide())
    with pytest.raises(exc, match=message):
        qv.wide_to_long(**kwargs)


def test_no_matching_suffix_gives_an_empty_table():
    r = qv.wide_to_long(wide(), "Z", "id", "n")
    assert len(r) == 0
    assert "Z" in list(r.columns)


def test_without_ids_the_suffix_alone_indexes_the_rows():
    r = qv.wide_to_long(qv.DataFrame({"A1": [1, 2], "A2": [3, 4]}), "A", [], "n")
    assert list(r.index) == [1, 1, 2, 2]
    assert list(r.columns) == ["A"]
