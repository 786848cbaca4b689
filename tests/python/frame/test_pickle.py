import copy
import math
import pickle

import numpy as np
import pytest

import quorvin as q


def payload(df):
    fn, (kind, data) = df.__reduce__()
    assert fn is q._restore and kind == "DataFrame"
    return data


def restored(df):
    fn, args = df.__reduce__()
    return fn(*args)


def index_pickles(df):
    try:
        pickle.dumps(df.index)
    except TypeError:
        return False
    return True


def test_by_name_payload():
    df = q.DataFrame({"a": [1, 2], "b": [0.5, None], "c": ["x", None]})
    values, index, names, dtypes = payload(df)
    assert values["a"] == [1, 2] and values["c"] == ["x", None]
    assert values["b"][0] == 0.5 and math.isnan(values["b"][1])
    assert names == ["a", "b", "c"] and dtypes == {}
    assert isinstance(index, q.RangeIndex)


@pytest.mark.parametrize(
    "make, cells, dtype",
    [
        (lambda: q.DataFrame({"a": [1, None]}).astype("Int64"), [1, q.NA], "Int64"),
        (lambda: q.DataFrame({"a": [True, None]}).astype("boolean"), [True, q.NA], "boolean"),
        (lambda: q.DataFrame({"a": np.array([1, 2], dtype="int8")}), [1, 2], "int8"),
        (lambda: q.DataFrame({"a": np.array([1, 2], dtype="uint32")}), [1, 2], "uint32"),
        (lambda: q.DataFrame({"a": ["x", None]}).astype("string"), ["x", q.NA], "string"),
        (lambda: q.DataFrame({"a": ["y", "x", "y"]}).astype("category"), ["y", "x", "y"], ("category", ["x", "y"], False)),
    ],
)
def test_pickled_dtype_round_trip(make, cells, dtype):
    df = make()
    values, _, _, dtypes = payload(df)
    assert values["a"] == cells
    assert dtypes == {"a": dtype}
    back = restored(df)
    assert [type(d) for d in back.dtypes.to_numpy()] == [type(d) for d in df.dtypes.to_numpy()]
    back_values, _, _, back_dtypes = payload(back)
    assert back_values == values and back_dtypes == dtypes


def test_plain_columns_round_trip():
    df = q.DataFrame({"i": [1, 2, 3], "f": [0.5, None, 2.0], "b": [True, False, True], "s": ["x", "y", None]})
    back = restored(df)
    assert list(back.columns) == ["i", "f", "b", "s"]
    assert [d.name for d in back.dtypes.to_numpy()] == ["int64", "float64", "bool", "object"]
    values, _, _, dtypes = payload(back)
    assert values["i"] == [1, 2, 3] and values["b"] == [True, False, True] and values["s"] == ["x", "y", None]
    assert values["f"][0] == 0.5 and math.isnan(values["f"][1]) and dtypes == {}


def test_duplicate_names_pickle_per_position():
    df = q.DataFrame([[1, "a"], [2, "b"]], columns=["x", "x"])
    values, _, names, dtypes = payload(df)
    assert values == [[1, 2], ["a", "b"]]
    assert names == ["x", "x"] and dtypes == [None, None]
    back = restored(df)
    assert list(back.columns) == ["x", "x"]
    np.testing.assert_array_equal(back.to_numpy(), df.to_numpy())


def test_duplicate_names_keep_each_dtype():
    df = q.DataFrame([[1, 2], [3, 4]], columns=["x", "x"]).astype("Int8")
    _, _, _, dtypes = payload(df)
    assert dtypes == ["Int8", "Int8"]
    back = restored(df)
    assert [type(d) for d in back.dtypes.to_numpy()] == [q.Int8Dtype, q.Int8Dtype]
    assert payload(back)[0] == [[1, 3], [2, 4]]


def test_restore_reads_the_by_name_form_with_repeated_names():
    # Pickles written keyed by name hold one entry for a repeated name.
    back = q._restore("DataFrame", ({"x": [1, 2]}, None, ["x", "x"], {}))
    assert list(back.columns) == ["x", "x"]
    np.testing.assert_array_equal(back.to_numpy(), [[1, 1], [2, 2]])


def test_frame_without_columns():
    df = q.DataFrame(index=[0, 1])
    values, index, names, dtypes = payload(df)
    assert (values, names, dtypes) == ({}, [], {})
    assert restored(df).to_numpy().shape == (2, 0)


def test_index_labels_come_back():
    df = q.DataFrame({"a": [1, 2]}, index=["r", "s"])
    r = restored(df).to_records()
    assert list(r.index) == ["r", "s"]


@pytest.mark.parametrize(
    "bad",
    [
        ({}, None, []),
        ({"a": [1]}, None, ["a"], []),
        ([[1]], None, ["a"], {}),
        ([[1], [2]], None, ["a"], [None]),
        ({"a": [1]}, None, ["b"], {}),
        ({"a": 1}, None, ["a"], {}),
        ({"a": [1]}, None, [1], {}),
        ({"a": [1]}, None, ["a"], {"a": ("category", "x", False)}),
    ],
)
def test_malformed_payloads_raise(bad):
    with pytest.raises(TypeError, match="_restore: the DataFrame payload"):
        q._restore("DataFrame", bad)


def test_unknown_dtype_name_is_refused():
    with pytest.raises(ValueError, match="unknown column dtype 'complex'"):
        q._restore("DataFrame", ({"a": [1]}, None, ["a"], {"a": "complex"}))


def test_pickle_and_deepcopy_round_trip():
    df = q.DataFrame([[1, 2.5], [3, 4.5]], columns=["x", "x"])
    if not index_pickles(df):
        pytest.skip("index objects do not pickle yet")
    for back in (pickle.loads(pickle.dumps(df)), copy.deepcopy(df)):
        np.testing.assert_array_equal(back.to_numpy(), df.to_numpy())
        assert list(back.columns) == ["x", "x"]


def test_zoned_datetimes_keep_their_zone():
    import datetime

    utc = datetime.timezone.utc
    df = q.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=utc), None]})
    values, _, _, dtypes = payload(df)
    assert isinstance(values["t"][0], q.Timestamp) and values["t"][1] is q.NaT and dtypes == {}
    back = restored(df)
    assert isinstance(back.dtypes.to_numpy()[0], q.DatetimeTZDtype)


def test_mismatched_lengths_are_value_errors():
    with pytest.raises(ValueError, match="does not match"):
        q._restore("DataFrame", ([[1, 2], [1]], None, ["a", "a"], [None, None]))
    with pytest.raises(ValueError, match="Length of values"):
        q._restore("DataFrame", ({"a": [1, 2]}, [0], ["a"], {}))
