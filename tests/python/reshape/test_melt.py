import pytest

import quorvin as qv


def wide():
    return qv.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5.5, 6.5]}, index=[10, 20])


def test_id_column_then_blocks_of_value_columns():
    r = wide().melt(id_vars="a")
    assert list(r.columns) == ["a", "variable", "value"]
    assert r["a"].tolist() == [1, 2, 1, 2]
    assert r["variable"].tolist() == ["b", "b", "c", "c"]
    assert r["value"].tolist() == [3.0, 4.0, 5.5, 6.5]
    assert str(r.dtypes["value"]) == "float64"
    assert list(r.index) == [0, 1, 2, 3]


def test_ignore_index_false_repeats_the_row_labels():
    r = qv.melt(wide(), id_vars=["a"], ignore_index=False)
    assert list(r.index) == [10, 20, 10, 20]


@pytest.mark.parametrize(
    "frame, kwargs",
    [
        (qv.DataFrame({"a": []}), dict(ignore_index=False)),
        (qv.DataFrame({"a": [1, 2]}), dict(id_vars="a", ignore_index=False)),
    ],
)
def test_ignore_index_false_without_rows_or_values_keeps_numbered_rows(frame, kwargs):
    r = frame.melt(**kwargs)
    assert list(r.index) == list(range(len(r)))


def test_value_vars_names_and_order():
    r = wide().melt(id_vars=["b", "a"], value_vars="c", var_name="k", value_name="x")
    assert list(r.columns) == ["b", "a", "k", "x"]
    assert r["k"].tolist() == ["c", "c"]


@pytest.mark.parametrize("b, dtype", [([3, 4], "int64"), ([3.5, 4.0], "float64"), (["p", "q"], "object")])
def test_value_column_dtype(b, dtype):
    r = qv.DataFrame({"a": [1, 2], "b": b}).melt()
    assert str(r.dtypes["value"]) == dtype


def test_col_level_zero_is_absent_and_others_refused():
    assert list(wide().melt(col_level=0).columns) == ["variable", "value"]
    with pytest.raises(NotImplementedError, match=r"^DataFrame\.melt\(col_level=\.\.\.\) is not supported by quorvin yet$"):
        qv.melt(wide(), col_level=1)


@pytest.mark.parametrize("kwargs", [dict(id_vars="zz"), dict(value_vars=["a", "zz"])])
def test_missing_names_raise_value_error(kwargs):
    with pytest.raises(ValueError, match="missing column: zz"):
        wide().melt(**kwargs)


@pytest.mark.parametrize(
    "kwargs, name",
    [(dict(var_name=1), "var_name"), (dict(value_name=2), "value_name"), (dict(col_level="x"), "col_level"),
     (dict(ignore_index=1), "ignore_index")],
)
def test_badly_typed_arguments(kwargs, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        wide().melt(**kwargs)


def multi_columns(names):
    df = qv.DataFrame({("A", "x"): [1, 3], ("B", "y"): [2, 4]})
    return df if names[0] is None else df.rename_axis(columns=names)


@pytest.mark.parametrize("names, cols", [([None, None], ["variable_0", "variable_1", "value"]), (["g", "h"], ["g", "h", "value"])])
def test_column_multiindex_gives_one_column_per_level(names, cols):
    r = multi_columns(names).melt()
    assert list(r.columns) == cols
    assert r[cols[0]].tolist() == ["A", "A", "B", "B"]
    assert r[cols[1]].tolist() == ["x", "x", "y", "y"]
    assert r["value"].tolist() == [1, 3, 2, 4]


def test_column_multiindex_with_var_name_keeps_one_variable_column():
    r = multi_columns(["g", "h"]).melt(var_name="k")
    assert list(r.columns) == ["k", "value"]


def test_input_unchanged():
    df = wide()
    df.melt(id_vars="a")
    assert list(df.columns) == ["a", "b", "c"]


def test_module_function_needs_a_frame():
    with pytest.raises(TypeError, match="argument 'frame'"):
        qv.melt({"a": [1]})


def test_integer_level_names_stay_integer_column_labels():
    df = qv.DataFrame({("A", "x"): [1], ("B", "y"): [2]}).rename_axis(columns=[0, "h"])
    assert list(df.melt().columns) == [0, "h", "value"]


def test_one_categorical_value_column_keeps_its_dtype():
    df = qv.DataFrame({"i": [1, 2], "c": qv.Series(["x", "y"]).astype("category")})
    r = df.melt(id_vars="i")
    assert type(r.dtypes["value"]).__name__ == "CategoricalDtype"
    assert r["value"].tolist() == ["x", "y"]
