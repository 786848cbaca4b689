import math

import pytest

import quorvin as qv


def no_private_names(df):
    names = [str(c) for c in df.columns] + [str(df.index.name), str(df.columns.name)]
    assert not [n for n in names if n.startswith("__qv_") or n.startswith("\x01")]


def long_frame():
    return qv.DataFrame({"i": [1, 1, 2, 2], "c": [10, 2, 10, 2], "v": [1.0, 2.0, 3.0, None]})


def test_integer_columns_column_gives_integer_labels_in_value_order():
    r = long_frame().pivot(columns="c", index="i", values="v")
    assert list(r.columns) == [2, 10]
    assert r.columns.name == "c"
    assert r.index.name == "i"
    assert list(r.index) == [1, 2]
    assert r[2].tolist()[0] == 2.0 and math.isnan(r[2].tolist()[1])
    assert r[10].tolist() == [1.0, 3.0]


def test_text_columns_column_keeps_text_labels_in_text_order():
    df = qv.DataFrame({"i": [1, 1], "c": ["10", "2"], "v": [1, 2]})
    r = df.pivot(columns="c", index="i", values="v")
    assert list(r.columns) == ["10", "2"]


def test_module_function_matches_method():
    df = long_frame()
    a = qv.pivot(df, columns="c", index="i", values="v")
    b = df.pivot(columns="c", index="i", values="v")
    assert str(a) == str(b)
    assert list(a.columns) == list(b.columns)


def test_without_index_rows_are_the_frame_labels_and_keep_its_index_name():
    df = qv.DataFrame({"c": ["x", "y", "x"], "v": [1.0, 2.0, 3.0]}, index=[30, 10, 20])
    df.index.name = "row"
    r = df.pivot(columns="c", values="v")
    assert list(r.index) == [10, 20, 30]
    assert r.index.name == "row"
    assert list(r.columns) == ["x", "y"]
    assert r["x"].tolist()[1:] == [3.0, 1.0]
    no_private_names(r)


def test_without_index_unnamed_frame_index_stays_unnamed():
    r = qv.DataFrame({"c": ["x", "y"], "v": [1, 2]}).pivot(columns="c", values="v")
    assert r.index.name is None
    no_private_names(r)


def test_user_column_of_the_private_name_is_not_lost():
    df = qv.DataFrame({"c": ["x", "y"], "__qv_pivot_idx__": [5, 6]})
    r = df.pivot(columns="c", values="__qv_pivot_idx__")
    assert r["x"].tolist()[0] == 5.0 and r["y"].tolist()[1] == 6.0


@pytest.mark.parametrize(
    "values, expected",
    [
        (("v",), [2.0, 1.0]),  # a one-item tuple names its item
        ("v", [2.0, 1.0]),
    ],
)
def test_one_value_forms(values, expected):
    r = long_frame().pivot(columns="c", index="i", values=values)
    assert [r[2].tolist()[0], r[10].tolist()[0]] == expected


def test_tuple_of_several_values_is_one_label_and_names_no_column():
    with pytest.raises(KeyError, match="pivot: column"):
        long_frame().pivot(columns="c", index="i", values=("v", "i"))


def test_all_missing_numeric_column_is_float():
    df = qv.DataFrame({"i": [1, 2], "c": ["a", "b"], "v": [None, 1.0]})
    r = df.pivot(columns="c", index="i", values="v")
    assert str(r.dtypes["a"]) == "float64"


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        (dict(index="i", values="v"), TypeError, "DataFrame.pivot() missing 1 required argument: 'columns'"),
        (dict(columns="c", index=["i", "c"], values="v"), KeyError, "pivot: column"),
        (dict(columns="zz", index="i", values="v"), KeyError, "pivot: column 'zz' not found"),
    ],
)
def test_argument_errors(kwargs, exc, text):
    with pytest.raises(exc) as info:
        long_frame().pivot(**kwargs)
    assert text in str(info.value)


def test_missing_columns_same_text_from_module_function():
    with pytest.raises(TypeError, match=r"DataFrame\.pivot\(\) missing 1 required argument: 'columns'"):
        qv.pivot(long_frame())


def test_no_value_column_left():
    with pytest.raises(ValueError, match="No valid column found to pivot for values"):
        qv.DataFrame({"i": [1], "c": [2]}).pivot(columns="c", index="i", values=[])


def test_duplicate_pairs_refused_even_with_equal_values():
    df = qv.DataFrame({"i": [1, 1], "c": ["a", "a"], "v": [1, 1]})
    with pytest.raises(ValueError, match="pivot: duplicate entries, use pivot_table for aggregation"):
        df.pivot(columns="c", index="i", values="v")


def test_data_must_be_a_frame():
    with pytest.raises(TypeError, match="argument 'data'"):
        qv.pivot([1, 2], columns="c")


def test_input_is_unchanged():
    df = long_frame()
    df.pivot(columns="c", index="i", values="v")
    assert list(df.columns) == ["i", "c", "v"]


def test_several_values_join_under_value_keys():
    df = qv.DataFrame({"c": ["x", "y"], "i": [1, 1], "a": [1, 2], "b": [3, 4]})
    r = df.pivot(columns="c", index="i")
    assert list(r.columns) == [("a", "x"), ("a", "y"), ("b", "x"), ("b", "y")]
    no_private_names(r)


@pytest.mark.parametrize("b, dtype", [([1.5, 2.5], "float64"), (["p", "q"], "object")])
def test_several_values_dtype_repair(b, dtype):
    df = qv.DataFrame({"c": ["x", "y"], "i": [1, 1], "a": [1, 2], "b": b})
    r = df.pivot(columns="c", index="i", values=["a", "b"])
    assert {str(t) for t in r.dtypes.tolist()} == {dtype}


def test_list_of_one_value_gives_two_levels():
    r = long_frame().pivot(columns="c", index="i", values=["v"])
    assert list(r.columns) == [("v", 2), ("v", 10)]


def test_empty_value_list_pivots_the_first_remaining_column_alone():
    df = qv.DataFrame({"i": [1, 1], "c": ["x", "y"], "a": [1, 2], "b": [3, 4]})
    r = df.pivot(columns="c", index="i", values=[])
    assert list(r.columns) == ["x", "y"]
    assert r["x"].tolist() == [1] and r["y"].tolist() == [2]


def test_list_of_one_index_name_works_like_the_name():
    r = long_frame().pivot(columns="c", index=["i"], values="v")
    assert list(r.index) == [1, 2] and r.index.name == "i"


@pytest.mark.parametrize("flag, expected", [([True, False], [False, True]), ([1.5, 0.5], [0.5, 1.5])])
def test_columns_column_kinds_give_typed_labels(flag, expected):
    df = qv.DataFrame({"i": [1, 1], "c": flag, "v": [1, 2]})
    assert list(df.pivot(columns="c", index="i", values="v").columns) == expected


def test_integer_column_labels_become_integer_value_keys():
    df = qv.DataFrame({"c": ["x", "y"], "i": [1, 1], 1: [1, 2], 2: [3, 4]})
    r = df.pivot(columns="c", index="i")
    assert list(r.columns) == [(1, "x"), (1, "y"), (2, "x"), (2, "y")]
