import datetime
import io
import json

import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2], "b": [3.5, float("nan")], "c": ["x", "é"]})


@pytest.mark.parametrize(
    "orient, expected",
    [
        (None, '{"a":{"0":1,"1":2},"b":{"0":3.5,"1":null},"c":{"0":"x","1":"\\u00e9"}}'),
        ("columns", '{"a":{"0":1,"1":2},"b":{"0":3.5,"1":null},"c":{"0":"x","1":"\\u00e9"}}'),
        ("split", '{"columns":["a","b","c"],"index":[0,1],"data":[[1,3.5,"x"],[2,null,"\\u00e9"]]}'),
        ("records", '[{"a":1,"b":3.5,"c":"x"},{"a":2,"b":null,"c":"\\u00e9"}]'),
        ("index", '{"0":{"a":1,"b":3.5,"c":"x"},"1":{"a":2,"b":null,"c":"\\u00e9"}}'),
        ("values", '[[1,3.5,"x"],[2,null,"\\u00e9"]]'),
    ],
)
def test_frame_orients(orient, expected):
    assert frame().to_json(orient=orient) == expected


def test_table_orient_is_a_table_schema_document():
    doc = json.loads(frame().to_json(orient="table"))
    assert doc["schema"]["primaryKey"] == ["index"]
    assert [f["type"] for f in doc["schema"]["fields"]] == ["integer", "integer", "number", "string"]
    assert doc["data"][1] == {"index": 1, "a": 2, "b": None, "c": "é"}


def test_force_ascii():
    df = qv.DataFrame({"t": ["é", "\U0001F600"]})
    assert df.to_json() == '{"t":{"0":"\\u00e9","1":"\\ud83d\\ude00"}}'
    assert df.to_json(force_ascii=False) == '{"t":{"0":"é","1":"\U0001F600"}}'


def test_double_precision():
    df = qv.DataFrame({"x": [3.14159265358979, 2.0]})
    assert df.to_json(orient="values", double_precision=3) == "[[3.142],[2.0]]"
    assert df.to_json(orient="values") == "[[3.1415926536],[2.0]]"


def test_lines():
    assert frame().to_json(orient="records", lines=True, force_ascii=False) == (
        '{"a":1,"b":3.5,"c":"x"}\n{"a":2,"b":null,"c":"é"}\n')
    df = qv.DataFrame({"s": ["a,{b}", 'q"}']})
    text = df.to_json(orient="records", lines=True)
    assert [json.loads(l) for l in text.splitlines()] == [{"s": "a,{b}"}, {"s": 'q"}'}]


def test_indent_and_indented_lines():
    df = qv.DataFrame({"a": [1]})
    assert df.to_json(indent=2) == '{\n  "a":{\n    "0":1\n  }\n}'
    assert df.to_json(indent=0) == '{"a":{"0":1}}'
    text = qv.DataFrame({"a": [1, 2]}).to_json(orient="records", lines=True, indent=2)
    assert text == '\n  {\n    "a":1\n  }\n\n  {\n    "a":2\n  }\n\n'


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"double_precision": 16}, ValueError, "Invalid value '16' for option 'double_precision', max is '15'"),
        ({"double_precision": -1}, ValueError, "Invalid value '-1' for option 'double_precision', max is '15'"),
        ({"orient": "values", "index": True}, ValueError,
         "'index=True' is only valid when 'orient' is 'split', 'table', 'index', or 'columns'."),
        ({"orient": "columns", "index": False}, ValueError,
         "'index=False' is only valid when 'orient' is 'split', 'table', 'records', or 'values'."),
        ({"lines": True}, ValueError, "'lines' keyword only valid when 'orient' is records"),
        ({"orient": "split", "lines": True}, ValueError, "'lines' keyword only valid when 'orient' is records"),
        ({"mode": "x"}, ValueError, "mode=x is not a valid option.Only 'w' and 'a' are currently supported."),
        ({"mode": "a"}, ValueError,
         "mode='a' (append) is only supported when lines is True and orient is 'records'"),
        ({"compression": "gzip"}, NotImplementedError,
         "DataFrame.to_json(compression=...) is not supported by quorvin yet"),
        ({"default_handler": str}, NotImplementedError,
         "DataFrame.to_json(default_handler=...) is not supported by quorvin yet"),
        ({"date_unit": "h"}, ValueError, "Invalid value 'h' for option 'date_unit'"),
        ({"orient": "table", "date_unit": "us"}, NotImplementedError,
         "to_json(orient='table', date_unit=...) is not supported by quorvin yet"),
        ({"orient": "table", "date_format": "epoch"}, ValueError,
         "Trying to write with `orient='table'` and `date_format='epoch'`. Table Schema requires dates to be "
         "formatted with `date_format='iso'`"),
        ({"double_precision": None}, TypeError, None),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        frame().to_json(**kwargs)
    if message is not None:
        assert str(info.value) == message


def test_index_false_is_accepted_where_it_makes_sense():
    assert frame().to_json(orient="split", index=False).startswith('{"columns":["a","b","c"],"data"')
    assert frame().to_json(index=False) == frame().to_json()


def test_duplicate_labels_are_refused():
    dup = qv.DataFrame({"a": [1, 2]}, index=[0, 0])
    with pytest.raises(ValueError, match="to_json orient 'columns' does not support duplicate index labels"):
        dup.to_json()
    with pytest.raises(ValueError, match="unsupported to_json orient: bogus"):
        frame().to_json(orient="bogus")


def test_dates():
    t = datetime.datetime(1969, 12, 31, 23, 59, 58, 500000)  # 1.5 s before the epoch
    df = qv.DataFrame({"t": [t, None], "d": [datetime.timedelta(seconds=-1.5), datetime.timedelta(days=2)]})
    assert df.to_json(orient="values", date_unit="s") == "[[-2,-1],[null,172800]]"
    assert df.to_json(orient="values") == "[[-1500,-1500],[null,172800000]]"
    assert df.to_json(orient="values", date_format="iso", date_unit="s") == (
        '[["1969-12-31T23:59:58","P-1DT23H59M58.500S"],[null,"P2DT0H0M0S"]]')
    assert df.to_json(orient="values", date_format="iso", date_unit="ns") == (
        '[["1969-12-31T23:59:58.500000000","P-1DT23H59M58.500S"],[null,"P2DT0H0M0S"]]')
    one = qv.DataFrame({"d": [datetime.timedelta(seconds=1.5)]})
    assert one.to_json(orient="values", date_format="iso") == '[["P0DT0H0M1.500S"]]'


def test_object_datetimes_become_dates():
    df = qv.DataFrame({"o": [datetime.datetime(2020, 1, 1), "x"]})
    assert df.to_json(date_format="iso") == '{"o":{"0":"2020-01-01T00:00:00.000","1":"x"}}'


def test_multiindex_columns_are_flattened_for_keyed_orients():
    df = qv.DataFrame({("a", "x"): [1], ("a", "y"): [2]})
    assert df.to_json() == '{"(\'a\', \'x\')":{"0":1},"(\'a\', \'y\')":{"0":2}}'
    with pytest.raises(ValueError, match="orient='table' is not supported for MultiIndex columns"):
        df.to_json(orient="table")


def test_series():
    s = qv.Series([1.5, 2.25])
    assert s.to_json() == '{"0":1.5,"1":2.25}'
    assert s.to_json(orient="columns") == s.to_json(orient="index")
    assert s.to_json(orient="split") == '{"name":null,"index":[0,1],"data":[1.5,2.25]}'
    assert s.to_json(orient="values") == "[1.5,2.25]"
    assert json.loads(s.to_json(orient="table"))["schema"]["fields"][1]["name"] == "values"
    assert json.loads(qv.Series([1], name="n").to_json(orient="table"))["schema"]["fields"][1]["name"] == "n"
    with pytest.raises(NotImplementedError, match=r"^Series\.to_json\(lines=True\) is not supported by quorvin yet$"):
        s.to_json(orient="records", lines=True)
    # Indented JSON lines keep the indentation's line breaks.
    assert s.to_json(orient="records", lines=True, indent=1) == "\n 1.5\n\n 2.25\n\n"


def test_targets_and_append(tmp_path):
    p = tmp_path / "x.jsonl"
    df = qv.DataFrame({"a": [1]})
    assert df.to_json(p, orient="records", lines=True) is None
    df.to_json(p, orient="records", lines=True, mode="a")
    assert p.read_text() == '{"a":1}\n{"a":1}\n'
    buf = io.StringIO()
    df.to_json(buf)
    assert buf.getvalue() == '{"a":{"0":1}}'


def test_zoned_dates():
    utc = datetime.timezone.utc
    df = qv.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=utc)]})
    doc = json.loads(df.to_json(orient="table"))
    assert doc["schema"]["fields"][1] == {"name": "t", "type": "datetime", "tz": "UTC"}
    assert doc["data"][0]["t"] == "2020-01-01T00:00:00.000Z"
    assert df.to_json(date_format="iso", date_unit="s") == '{"t":{"0":"2020-01-01T00:00:00Z"}}'


def test_row_multiindex_is_flattened_to_tuples_for_keyed_orients():
    r = qv.DataFrame({"k1": ["p", "q"], "k2": [1, 2], "v": [5.5, 6.5]}).set_index(["k1", "k2"])
    assert r.to_json() == '{"v":{"(\'p\', 1)":5.5,"(\'q\', 2)":6.5}}'
    assert r.to_json(orient="index") == '{"(\'p\', 1)":{"v":5.5},"(\'q\', 2)":{"v":6.5}}'
    assert r.to_json(orient="split") == '{"columns":["v"],"index":[["p",1],["q",2]],"data":[[5.5],[6.5]]}'
    doc = json.loads(r.to_json(orient="table"))
    assert doc["schema"]["primaryKey"] == ["k1", "k2"]
    assert doc["data"][0] == {"k1": "p", "k2": 1, "v": 5.5}


def test_bool_and_text_cells_escape_like_json():
    df = qv.DataFrame({"b": [True, False], "s": ['a"b\\', None], "t": ["x\ny\t", "\x01"]})
    text = df.to_json(orient="records")
    assert text == '[{"b":true,"s":"a\\"b\\\\","t":"x\\ny\\t"},{"b":false,"s":null,"t":"\\u0001"}]'
    assert json.loads(text)[0]["s"] == 'a"b\\'


def test_lines_value_texts():
    import numpy as np

    df = qv.DataFrame({"t": np.array(["1970-01-01T00:00:00.0015", "1969-12-31T23:59:59.9985", "1970-01-01"],
                                     dtype="datetime64[ns]"),
                       "s": ["a\tb", "é", ""],
                       "f": [float("nan"), 1.5, float("inf")]})
    # Milliseconds are truncated toward zero.
    assert df.to_json(orient="records", lines=True, force_ascii=False) == (
        '{"t":1,"s":"a\\tb","f":null}\n{"t":-1,"s":"é","f":1.5}\n{"t":0,"s":"","f":null}\n')
    nulls = qv.DataFrame({"s": ["a", None], "i": [1, None]})
    assert nulls.to_json(orient="records", lines=True) == '{"s":"a","i":1.0}\n{"s":null,"i":null}\n'
    assert qv.DataFrame({"a": []}).to_json(orient="records", lines=True) == ""
    with_nat = qv.DataFrame({"t": np.array(["1969-12-31T23:59:59.9985", "NaT"], dtype="datetime64[ns]")})
    assert with_nat.to_json(orient="records", lines=True) == '{"t":-1}\n{"t":null}\n'


def test_lines_of_large_frames_match_row_by_row_text():
    import numpy as np

    n = 60_000
    df = qv.DataFrame({"i": np.arange(n), "s": ["q\"" if i % 4 == 0 else "v" for i in range(n)]})
    lines = df.to_json(orient="records", lines=True).split("\n")
    assert len(lines) == n + 1 and lines[-1] == ""
    for i in (0, 1, 16_384, 29_999, 30_000, n - 1):
        assert json.loads(lines[i]) == {"i": i, "s": "q\"" if i % 4 == 0 else "v"}


def test_lines_write_each_column_of_a_repeated_name():
    df = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])
    assert df.to_json(orient="records", lines=True) == '{"a":1,"a":2}\n{"a":3,"a":4}\n'
    # The general path (an object column) takes columns by position as well.
    mixed = qv.DataFrame([[1, [5]], [3, "z"]], columns=["a", "a"])
    assert mixed.to_json(orient="records", lines=True) == '{"a":1,"a":[5]}\n{"a":3,"a":"z"}\n'


def test_lines_general_path_keeps_the_layout():
    import numpy as np

    plain = qv.DataFrame({"a": [1, 2], "b": ["x", "y"], "c": [1.5, None]})
    expected = '{"a":1,"b":"x","c":1.5}\n{"a":2,"b":"y","c":null}\n'
    assert plain.to_json(orient="records", lines=True) == expected
    assert plain.astype({"b": "category"}).to_json(orient="records", lines=True) == expected
    # A row MultiIndex is not written.
    keyed = qv.DataFrame({"k1": [0, 0], "k2": [1, 2], "a": [1, 2], "b": ["x", "y"], "c": [1.5, None]})
    assert keyed.set_index(["k1", "k2"]).to_json(orient="records", lines=True) == expected
    deltas = qv.DataFrame({"d": np.array([1_500_000, -1_500_000, "NaT"], dtype="timedelta64[ns]")})
    assert deltas.to_json(orient="records", lines=True) == '{"d":1}\n{"d":-1}\n{"d":null}\n'


def test_lines_object_cells():
    df = qv.DataFrame({"o": [[1, 2.5, None], "z"], "b": [b"ab", b"c"]})
    assert df.to_json(orient="records", lines=True) == '{"o":[1,2.5,null],"b":"b\'ab\'"}\n{"o":"z","b":"b\'c\'"}\n'
