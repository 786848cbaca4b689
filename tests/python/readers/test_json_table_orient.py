import io
import json

import numpy as np
import pytest

import quorvin as qv


def read_table(fields, data, primary_key=None, **kwargs):
    schema = {"fields": fields}
    if primary_key is not None:
        schema["primaryKey"] = primary_key
    return qv.read_json(io.StringIO(json.dumps({"schema": schema, "data": data})), orient="table", **kwargs)


ROWS = [{"id": 1, "a": 2, "b": "x"}, {"id": 3, "a": 4, "b": "y"}]
FIELDS = [{"name": "id", "type": "integer"}, {"name": "a", "type": "number"}, {"name": "b", "type": "string"}]


def test_field_types_rebuild_dtypes():
    fields = [
        {"name": "n", "type": "number"},
        {"name": "i", "type": "integer"},
        {"name": "f", "type": "boolean"},
        {"name": "t", "type": "datetime"},
        {"name": "d", "type": "duration"},
        {"name": "s", "type": "string"},
        {"name": "o", "type": "any"},
        {"name": "c", "type": "integer", "extDtype": "category"},
        {"name": "z", "type": "datetime", "tz": None},
    ]
    data = [{"n": 1, "i": 2.0, "f": True, "t": "2020-01-02T03:04:05.000", "d": "P1DT0H0M0S", "s": "1",
             "o": "2", "c": 5, "z": "2020-01-02"}]
    frame = read_table(fields, data)
    assert {name: str(frame[name].dtype) for name in frame.columns if name != "c"} == {
        "n": "float64", "i": "int64", "f": "bool", "t": "datetime64[ns]", "d": "timedelta64[ns]",
        "s": "object", "o": "object", "z": "datetime64[ns]",
    }
    # extDtype wins over the integer type
    assert repr(frame["c"]).splitlines()[-2:] == ["Name: c, dtype: category", "Categories (1, int64): [5]"]
    assert frame["t"].astype("int64").tolist() == [int(np.datetime64("2020-01-02T03:04:05", "ns").astype("int64"))]
    assert frame["d"].astype("int64").tolist() == [86400 * 10**9]
    assert frame["s"].tolist() == ["1"]  # no inference with this orient


def test_datetime_field_with_zone():
    frame = read_table([{"name": "t", "type": "datetime", "tz": "UTC"}], [{"t": "2020-01-02T00:00:00.000Z"}])
    assert repr(frame["t"]).endswith("datetime64[ns, UTC]")


@pytest.mark.parametrize(
    "primary_key, index_name, index_values",
    [
        (None, None, [0, 1]),
        ([], None, [0, 1]),
        (["id"], "id", [1, 3]),
    ],
)
def test_primary_key_single(primary_key, index_name, index_values):
    frame = read_table(FIELDS, ROWS, primary_key)
    assert frame.index.name == index_name
    assert list(frame.index) == index_values
    assert "a" in list(frame.columns)


def test_primary_key_named_index_leaves_index_unnamed():
    fields = [{"name": "index", "type": "integer"}, {"name": "a", "type": "number"}]
    frame = read_table(fields, [{"index": 7, "a": 1}, {"index": 8, "a": 2}], ["index"])
    assert frame.index.name is None
    assert list(frame.index) == [7, 8]
    assert list(frame.columns) == ["a"]


def test_primary_key_several_labels():
    frame = read_table(FIELDS, ROWS, ["id", "b"])
    assert type(frame.index).__name__ == "MultiIndex"
    assert list(frame.index.names) == ["id", "b"]
    assert list(frame.columns) == ["a"]


def test_read_json_keywords_have_no_effect():
    fields = [{"name": "created_at", "type": "string"}, {"name": "v", "type": "string"}]
    data = [{"created_at": "2020-01-02", "v": "1"}]
    frame = read_table(fields, data, dtype="float64", convert_dates=["v"], typ="series", lines=True)
    assert str(frame["created_at"].dtype) == "object"
    assert frame["v"].tolist() == ["1"]


@pytest.mark.parametrize(
    "document, error",
    [
        ('{"data": []}', KeyError),
        ('{"schema": {}, "data": []}', KeyError),
        ('{"schema": {"fields": []}}', KeyError),
        ('{"schema": {"fields": [{"type": "string"}]}, "data": []}', KeyError),
        ('{"schema": {"fields": [{"name": "a"}]}, "data": [{"a": 1}]}', KeyError),
        ('{"schema": {"fields": [{"name": "a", "type": null}]}, "data": [{"a": 1}]}', TypeError),
        ('{"schema": {"fields": [{"name": "a", "type": 3}]}, "data": [{"a": 1}]}', TypeError),
        ('{"schema": {"fields": [{"name": "a", "type": "string"}], "primaryKey": ["zz"]}, "data": [{"a": 1}]}',
         KeyError),
        ('{"schema": ', json.JSONDecodeError),
    ],
)
def test_errors_propagate(document, error):
    with pytest.raises(error):
        qv.read_json(io.StringIO(document), orient="table")


def test_field_type_error_names_the_kind():
    with pytest.raises(TypeError, match="NoneType"):
        read_table([{"name": "a", "type": None}], [{"a": 1}])
