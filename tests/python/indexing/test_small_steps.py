import datetime as dt

import numpy as np
import pytest

import quorvin as qv


# ----- IndexSlice -----

@pytest.mark.parametrize(
    "key",
    [slice(1, 3), (slice(None), slice("a", "b")), ["a", "b"], 5, (slice(None), ["x"])],
)
def test_index_slice_gives_the_key_back(key):
    assert qv.IndexSlice[key] is key


def test_index_slice_tuple_and_class():
    idx = qv.IndexSlice
    got = idx[:, "a":"b"]
    assert got == (slice(None), slice("a", "b"))
    assert type(idx).__name__ == "_IndexSlice"
    assert type(idx)()[1:2] == slice(1, 2)
    with pytest.raises(TypeError):
        type(idx)(1)
    with pytest.raises(TypeError):
        type(idx)(key=1)


def test_index_slice_keys_select_rows_and_columns():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6], "c": [7, 8, 9]}, index=["x", "y", "z"])
    out = df.iloc[qv.IndexSlice[1:, 1:]]
    assert out.to_numpy().tolist() == [[5, 8], [6, 9]]


# ----- between_time arguments -----

def stamped():
    return qv.DataFrame(
        {"v": [1.0, 2.0, 3.0]},
        index=[dt.datetime(2024, 1, 1, 6), dt.datetime(2024, 1, 1, 9), dt.datetime(2024, 1, 1, 12)],
    )


@pytest.mark.parametrize(
    "inclusive, kept",
    [("both", [1.0, 2.0, 3.0]), ("neither", [2.0]), ("left", [1.0, 2.0]), ("right", [2.0, 3.0])],
)
def test_between_time_inclusive(inclusive, kept):
    assert stamped().between_time("06:00", "12:00", inclusive=inclusive)["v"].tolist() == kept


@pytest.mark.parametrize("inclusive", ["Both", "", "all"])
def test_between_time_inclusive_refused(inclusive):
    with pytest.raises(ValueError) as e:
        stamped().between_time("06:00", "12:00", inclusive=inclusive)
    assert str(e.value) == "Inclusive has to be either 'both', 'neither', 'left' or 'right'"


@pytest.mark.parametrize("axis", [0, "index", "rows", None])
def test_between_time_row_axis_passes(axis):
    assert stamped().between_time("09:00", "09:00", axis=axis)["v"].tolist() == [2.0]


@pytest.mark.parametrize("axis", [1, "columns"])
def test_between_time_column_axis_refused(axis):
    with pytest.raises(NotImplementedError) as e:
        stamped().between_time("06:00", "12:00", axis=axis)
    assert str(e.value) == "DataFrame.between_time(axis=1) is not supported by quorvin yet"


def test_between_time_bad_axis_is_a_value_error():
    with pytest.raises(ValueError, match="No axis named 2 for object type DataFrame"):
        stamped().between_time("06:00", "12:00", axis=2)


# ----- select_dtypes selectors -----

def mixed():
    return qv.DataFrame({
        "i": [1, 2], "f": [1.5, 2.5], "b": [True, False], "s": ["u", "v"],
        "i32": np.array([1, 2], dtype="int32"),
    })


class Selectors(list):
    pass


@pytest.mark.parametrize(
    "include, want",
    [
        (int, ["i"]),
        (float, ["f"]),
        (bool, ["b"]),
        (object, ["s"]),
        (np.int32, ["i32"]),
        (np.dtype("float64"), ["f"]),
        ({int, float}, ["i", "f"]),
        (frozenset({np.bool_}), ["b"]),
        (Selectors(["int64", np.int32]), ["i", "i32"]),
        ((np.number,), ["i", "f", "i32"]),
    ],
)
def test_select_dtypes_selectors(include, want):
    assert list(mixed().select_dtypes(include=include).columns) == want


def test_select_dtypes_selector_error_passes_up():
    class Unprintable:
        def __str__(self):
            raise RuntimeError("no text")

    with pytest.raises(RuntimeError, match="no text"):
        mixed().select_dtypes(include=[int, Unprintable()])
