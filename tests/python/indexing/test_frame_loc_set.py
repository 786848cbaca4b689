import math

import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [1.5, 2.5, 3.5]}, index=["r", "s", "t"])


def state(df):
    # Everything a failed write must leave alone.
    return (list(df.index), list(df.columns), dtype_names(df), cells(df))


def dtype_names(df):
    return [getattr(d, "name", type(d).__name__) for d in df.dtypes.to_dict().values()]


def cells(df):
    return {k: [None if isinstance(x, float) and math.isnan(x) else x for x in v] for k, v in df.to_dict("list").items()}


# ---- a new row label appends one row ----


@pytest.mark.parametrize(
    "key, value, want, dtypes",
    [
        # a scalar goes to every column; an integer keeps int64
        ("u", 7, {"a": [1, 2, 3, 7], "b": [1.5, 2.5, 3.5, 7.0]}, ["int64", "float64"]),
        # a list gives the i-th value to the i-th column
        ("u", [8, "x"], {"a": [1, 2, 3, 8], "b": [1.5, 2.5, 3.5, "x"]}, ["int64", "object"]),
        # integers mixed with floats become floats
        ("u", [8, 9.5], {"a": [1.0, 2.0, 3.0, 8.0], "b": [1.5, 2.5, 3.5, 9.5]}, ["float64", "float64"]),
        # integers mixed with None become floats
        ("u", [8, None], {"a": [1.0, 2.0, 3.0, 8.0], "b": [1.5, 2.5, 3.5, None]}, ["float64", "float64"]),
        # a Series is aligned by column name; the columns it lacks get NaN
        ("u", qv.Series({"b": 4.5, "zz": 1}), {"a": [1.0, 2.0, 3.0, None], "b": [1.5, 2.5, 3.5, 4.5]},
         ["float64", "float64"]),
        # a numpy array is read in order
        ("u", np.array([5, 6]), {"a": [1, 2, 3, 5], "b": [1.5, 2.5, 3.5, 6.0]}, ["int64", "float64"]),
        # with a (row, column) key an int64 column becomes float64 and a new column gets NaN above
        (("u", "a"), 4, {"a": [1.0, 2.0, 3.0, 4.0], "b": [1.5, 2.5, 3.5, None]}, ["float64", "float64"]),
    ],
)
def test_enlargement_by_new_row_label(key, value, want, dtypes):
    df = frame()
    df.loc[key] = value
    assert list(df.index) == ["r", "s", "t", "u"]
    assert cells(df) == want
    assert dtype_names(df) == dtypes


def test_enlargement_with_new_row_and_new_column_in_one_key():
    df = frame()
    df.at["u", "c"] = 1
    assert list(df.columns) == ["a", "b", "c"]
    assert cells(df) == {"a": [1.0, 2.0, 3.0, None], "b": [1.5, 2.5, 3.5, None], "c": [None, None, None, 1.0]}


def test_enlargement_keeps_index_name_and_typed_column_labels():
    df = qv.DataFrame({0: [1, 2], 1: [3, 4], "id": [10, 20]}).set_index("id")
    # Series labels 0 and 1 meet the columns labelled 0 and 1 (not their texts "0", "1")
    df.loc[30] = qv.Series([5, 6])
    assert list(df.index) == [10, 20, 30] and df.index.name == "id"
    assert list(df.columns) == [0, 1]
    assert cells(df) == {0: [1, 2, 5], 1: [3, 4, 6]}
    # integer column keys name those columns too
    df.loc[10, 1] = 9
    df.loc[20, [0, 1]] = [7, 8]
    assert cells(df) == {0: [1, 7, 5], 1: [9, 8, 6]} and list(df.columns) == [0, 1]


def test_enlargement_gives_namesake_columns_their_own_values():
    df = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])
    df.loc[5] = [7, 8]
    assert df.to_numpy().tolist() == [[1, 2], [3, 4], [7, 8]]


def test_enlargement_with_wrong_length_changes_nothing():
    df = frame()
    before = state(df)
    for value in ([1, 2, 3], [1], np.array([1.0, 2.0, 3.0])):
        with pytest.raises(ValueError, match="^cannot set a row with mismatched columns$"):
            df.loc["u"] = value
    assert state(df) == before


def test_nullable_column_grows_by_the_nullable_rule():
    df = qv.DataFrame({"n": qv.Series([1, 2], dtype="Int64")})
    df.loc[2] = 3
    assert dtype_names(df) == ["Int64Dtype"] and df["n"].tolist() == [1, 2, 3]
    df.loc[3] = 2.5
    assert dtype_names(df) == ["Float64Dtype"] and df["n"].tolist() == [1.0, 2.0, 3.0, 2.5]
    # a (row, column) key keeps the dtype, and a value it cannot hold is refused
    df = qv.DataFrame({"n": qv.Series([1, 2], dtype="Int64")})
    with pytest.raises(TypeError, match=r"^Invalid value '2.5' for dtype Int64$"):
        df.loc[2, "n"] = 2.5
    df.loc[2, "n"] = 4
    assert dtype_names(df) == ["Int64Dtype"] and df["n"].tolist() == [1, 2, 4]


# ---- refusals ----


@pytest.mark.parametrize(
    "write, exc, message",
    [
        (lambda df: df.loc.__setitem__(("r", "a", "b"), 1), IndexError,
         "Too many indexers; DataFrame loc takes at most 2"),
        (lambda df: df.loc.__setitem__(slice("r", "t", 2), 1), NotImplementedError,
         "loc label slices with a step is not supported by quorvin yet"),
        (lambda df: df.loc.__setitem__(([True, False], "a"), 1), IndexError,
         "Boolean index has wrong length: 2 instead of 3"),
        (lambda df: df.loc.__setitem__((np.array([True, False]), "a"), 1), IndexError,
         "Boolean index has wrong length: 2 instead of 3"),
        (lambda df: df.at.__setitem__("r", 1), TypeError, "DataFrame.at takes a (row, column) pair"),
        (lambda df: df.at.__setitem__(("r", "a", "b"), 1), TypeError, "DataFrame.at takes a (row, column) pair"),
        (lambda df: df.loc.__delitem__("r"), NotImplementedError, "can't delete item"),
        (lambda df: df.at.__delitem__(("r", "a")), NotImplementedError, "can't delete item"),
    ],
)
def test_refused_keys_change_nothing(write, exc, message):
    df = frame()
    before = state(df)
    with pytest.raises(exc) as info:
        write(df)
    assert str(info.value) == message
    assert state(df) == before


@pytest.mark.parametrize("key", [["r", "nope"], ["nope"], [1]])
def test_absent_label_in_a_list_is_a_key_error_and_writes_nothing(key):
    df = frame()
    before = state(df)
    with pytest.raises(KeyError) as info:
        df.loc[key, "a"] = 0
    assert info.value.args == (str(key[-1]),)
    assert state(df) == before


def test_absent_slice_bound_is_a_key_error():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["r", "t", "s"])
    with pytest.raises(KeyError):
        df.loc["r":"zz", "a"] = 0


# ---- the boolean-mask fast path ----


@pytest.mark.parametrize(
    "column, value, want, dtype",
    [
        ([1.0, 2.0, 3.0], 0.0, [0.0, 2.0, 0.0], "float64"),
        ([1.0, 2.0, 3.0], 7, [7.0, 2.0, 7.0], "float64"),
        ([1, 2, 3], 7, [7, 2, 7], "int64"),
    ],
)
def test_boolean_series_mask_writes_plain_numbers(column, value, want, dtype):
    df = qv.DataFrame({"a": column, "k": [1, 0, 1]})
    df.loc[df["k"] == 1, "a"] = value
    assert df["a"].tolist() == want and str(df.dtypes["a"]) == dtype
    assert df["k"].tolist() == [1, 0, 1]


def test_boolean_series_mask_on_every_column():
    df = qv.DataFrame({"a": [1.0, 2.0], "b": [3, 4]})
    mask = qv.Series([False, True])
    df.loc[mask] = 9
    assert cells(df) == {"a": [1.0, 9.0], "b": [3, 9]}


def test_mask_write_leaves_namesake_columns_apart():
    df = qv.DataFrame([[1.0, 2.0], [3.0, 4.0]], columns=["a", "a"])
    df.loc[qv.Series([True, False]), "a"] = 0.0
    assert df.to_numpy().tolist() == [[0.0, 0.0], [3.0, 4.0]]


# ---- the indexer object and the owner ----


def test_an_old_indexer_writes_into_the_current_frame():
    df = frame()
    loc, at = df.loc, df.at
    df["c"] = [7, 8, 9]
    loc["u"] = 0
    at["v", "c"] = 5
    assert list(df.columns) == ["a", "b", "c"]
    assert list(df.index) == ["r", "s", "t", "u", "v"]
    assert df["c"].tolist() == [7.0, 8.0, 9.0, 0.0, 5.0]
    # the indexer reads what it wrote
    assert loc["u", "c"] == 0


def test_value_taken_from_the_owner_itself():
    df = frame()
    df.loc["u"] = df.loc["r"]
    assert cells(df) == {"a": [1, 2, 3, 1], "b": [1.5, 2.5, 3.5, 1.5]}


def test_callable_keys_see_the_owner():
    df = frame()
    df.loc[lambda d: d["a"] > 1, lambda d: "b"] = 0.0
    assert df["b"].tolist() == [1.5, 0.0, 0.0]


def test_conversion_error_of_the_value_changes_nothing():
    df = frame()
    before = state(df)
    with pytest.raises(TypeError):
        df.loc["u"] = object()
    with pytest.raises(TypeError):
        df.at["u", "a"] = {1: 2}
    assert state(df) == before


# ---- rows and columns of existing labels ----


@pytest.mark.parametrize(
    "index, key, want_a",
    [
        # every row bearing a repeated label, in list order
        (["r", "s", "r"], "r", [0, 2, 0]),
        (["r", "t", "r"], ["t", "r"], [0, 0, 0]),
        # a label slice includes both ends
        (["r", "s", "t"], slice("s", "t"), [1, 0, 0]),
        (["r", "s", "t"], slice(None, "s"), [0, 0, 3]),
        # a boolean list over the rows
        (["r", "s", "t"], [False, True, True], [1, 0, 0]),
        # a boolean Series with other labels is aligned; rows it lacks are not selected
        (["r", "s", "t"], qv.Series([True, True], index=["t", "zz"]), [1, 2, 0]),
        (["r", "s", "t"], qv.Series([True, False, True], index=["t", "s", "r"]), [0, 2, 0]),
    ],
)
def test_rows_by_label_keys(index, key, want_a):
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]}, index=index)
    df.loc[key, "a"] = 0
    assert df["a"].tolist() == want_a
    assert df["b"].tolist() == [4, 5, 6]


def test_column_keys_of_a_pair():
    df = qv.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]}, index=["r", "s"])
    df.loc["r", ["a", "c"]] = [10, 30]
    df.loc["s", "a":"b"] = 0
    df.loc["s", [False, False, True]] = -1
    assert cells(df) == {"a": [10, 0], "b": [3, 0], "c": [30, -1]}


def test_full_slice_creates_new_columns_whole_and_writes_existing_ones():
    df = qv.DataFrame({"a": [1, 2, 3]})
    df.loc[:, ["a", "n"]] = 5
    assert cells(df) == {"a": [5, 5, 5], "n": [5, 5, 5]}
    assert str(df.dtypes["n"]) == "int64"
    df.loc[:, "m"] = [7, 8, 9]
    assert df["m"].tolist() == [7, 8, 9]


def test_a_row_subset_into_a_new_column_leaves_nan_elsewhere():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=["r", "s", "t"])
    df.loc[["s"], "n"] = 1.5
    assert cells(df)["n"] == [None, 1.5, None]


def test_at_with_a_pair_behaves_as_loc():
    df = frame()
    df.at["s", "b"] = 0.25
    df.at[["r", "t"], "a"] = 0
    assert cells(df) == {"a": [0, 2, 0], "b": [1.5, 0.25, 3.5]}


def test_row_multiindex_keys():
    df = qv.DataFrame({"k": ["x", "x", "y"], "n": [1, 2, 1], "v": [1, 2, 3], "w": [4, 5, 6]}).set_index(["k", "n"])
    df.loc["x"] = 0
    assert cells(df) == {"v": [0, 0, 3], "w": [0, 0, 6]}
    df.loc[("y", 1), "w"] = 9
    assert cells(df) == {"v": [0, 0, 3], "w": [0, 0, 9]}


def test_failed_write_into_a_later_column_changes_nothing():
    df = qv.DataFrame({"a": [1, 2], "n": qv.Series([1, 2], dtype="Int64", index=["r", "s"])}, index=["r", "s"])
    before = state(df)
    with pytest.raises(TypeError, match=r"^Invalid value '1.5' for dtype Int64$"):
        df.loc["r", ["a", "n"]] = 1.5
    assert state(df) == before


def test_column_multiindex_keys():
    f = qv.DataFrame({"top": ["a", "a", "b"], "sub": ["x", "y", "x"], "v": [1, 3, 5], "w": [2, 4, 6]})
    df = f.set_index(["top", "sub"]).T
    df.loc["v", ("a", "x")] = 100
    df.loc["w", "a"] = 0
    assert df.to_numpy().tolist() == [[100, 3, 5], [0, 0, 6]]


def test_row_write_matches_series_on_typed_column_labels():
    # Columns labelled by the integers 0 and 1 take a Series labelled 0 and 1, not one
    # labelled by the texts "0" and "1".
    df = qv.DataFrame({0: [1, 2], 1: [3, 4]}, index=["x", "y"])
    df.loc["x"] = qv.Series([5, 6], index=[0, 1])
    assert df.values.tolist() == [[5, 6], [2, 4]]
    df.loc["x"] = qv.Series([7, 8], index=["0", "1"])
    assert np.isnan(df.values[0]).all()
