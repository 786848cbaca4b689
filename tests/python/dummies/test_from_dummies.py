import pytest

import quorvin as qv


def values(df, col):
    return df[col].tolist()


def test_one_variable_named_with_the_empty_text():
    df = qv.DataFrame({"a": [1, 0, 0], "b": [0, 1, 0], "c": [0, 0, 1]}, index=[5, 6, 7])
    r = qv.from_dummies(df)
    assert list(r.columns) == [""]
    assert values(r, "") == ["a", "b", "c"]
    assert list(r.index) == [5, 6, 7]


def test_separator_splits_prefix_and_category():
    df = qv.DataFrame({"col_x": [1, 0], "col_y": [0, 1], "other_z": [1, 0], "a_b_c": [1, 1]})
    r = qv.from_dummies(df, sep="_", default_category="none")
    assert list(r.columns) == ["col", "other", "a"]
    assert values(r, "col") == ["x", "y"]
    assert values(r, "other") == ["z", "none"]
    assert values(r, "a") == ["b_c", "b_c"]


def test_empty_separator_makes_one_variable_of_whole_names():
    r = qv.from_dummies(qv.DataFrame({"p": [1, 0], "q": [0, 1]}), sep="")
    assert list(r.columns) == [""]
    assert values(r, "") == ["p", "q"]


def test_default_category_is_used_through_its_text():
    r = qv.from_dummies(qv.DataFrame({"a": [0, 1]}), default_category=0)
    assert values(r, "") == ["0", "a"]


@pytest.mark.parametrize(
    "cells, expected",
    [
        ([1.0000005, 0.0], "a"),
        ([True, False], "a"),
        ([0.999, 1], "b"),
        ([float("nan"), 1], "b"),
        (["1", 1], "b"),
    ],
)
def test_what_counts_as_one(cells, expected):
    df = qv.DataFrame({"a": [cells[0]], "b": [cells[1]]}, dtype=object)
    assert values(qv.from_dummies(df), "") == [expected]


@pytest.mark.parametrize(
    "data, kwargs, text",
    [
        ({"a": [1], "b": [1]}, {}, "Dummy DataFrame contains rows with multiple 1s"),
        ({"a": [0], "b": [0]}, {}, "Dummy DataFrame contains rows with no 1s"),
        ({"x_a": [1], "x": [0]}, dict(sep="_"), "Dummy column 'x' does not contain separator '_'"),
    ],
)
def test_value_errors(data, kwargs, text):
    with pytest.raises(ValueError, match=text):
        qv.from_dummies(qv.DataFrame(data), **kwargs)


def test_separator_checks_run_before_row_checks():
    df = qv.DataFrame({"x_a": [1], "x_b": [1], "y": [0]})
    with pytest.raises(ValueError, match="does not contain separator"):
        qv.from_dummies(df, sep="_")


def test_sep_must_be_text_before_data_is_read():
    with pytest.raises(TypeError, match="argument 'sep'"):
        qv.from_dummies(object(), sep=1)


def test_empty_tables():
    r = qv.from_dummies(qv.DataFrame({"a": []}))
    assert list(r.columns) == [""] and len(r) == 0
    with pytest.raises(ValueError, match="rows with no 1s"):
        qv.from_dummies(qv.DataFrame(index=[0, 1]))
    assert values(qv.from_dummies(qv.DataFrame(index=[0, 1]), default_category="d"), "") == ["d", "d"]
    assert list(qv.from_dummies(qv.DataFrame(index=[0, 1]), sep="_").columns) == []


def test_plain_data_goes_through_the_constructor_and_round_trips_get_dummies():
    r = qv.from_dummies({"a": [1, 0], "b": [0, 1]})
    assert values(r, "") == ["a", "b"]
    d = qv.get_dummies(qv.DataFrame({"k": ["u", "v", "u"]}))
    assert values(qv.from_dummies(d, sep="_"), "k") == ["u", "v", "u"]
