import gzip
import io
import warnings

import pytest

import quorvin as qv

LITERAL_WARNING = (
    "Passing literal json to 'read_json' is deprecated and will be removed in a future version. "
    "To read from a literal string, wrap it in a 'StringIO' object."
)


def read(text, **kwargs):
    return qv.read_json(io.StringIO(text), **kwargs)


def column(frame, name):
    return frame[name].tolist()


# ----- the JSON text: literal strings and sources -----


@pytest.mark.parametrize("text", ['[{"a": 1}]', '  {"a": {"0": 1}}', '\n\t [{"a": 1}]'])
def test_literal_json_warns_and_reads(text):
    with pytest.warns(FutureWarning) as record:
        frame = qv.read_json(text)
    assert [str(w.message) for w in record] == [LITERAL_WARNING]
    assert column(frame, "a") == [1]


def test_literal_json_after_unicode_blank_warns_and_goes_untrimmed_to_the_parser():
    with pytest.warns(FutureWarning, match="Passing literal json"):
        with pytest.raises(ValueError):
            qv.read_json('\u3000[{"a": 1}]')


def test_literal_json_warning_as_error_reads_nothing():
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning, match="Passing literal json"):
            qv.read_json('[{"a": 1}]')


def test_json_string_literal_is_a_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError, match=r"No such file or directory \(os error 2\): '\"abc\"'"):
        qv.read_json('"abc"')


def test_missing_file_names_the_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as info:
        qv.read_json("data.json")
    assert str(info.value) == "No such file or directory (os error 2): 'data.json'"


def test_string_io_reads_without_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        frame = read('{"a": {"0": 1, "1": 2}}')
    assert column(frame, "a") == [1, 2]


def test_sources_path_bytes_and_gzip(tmp_path):
    text = '[{"a": 1, "b": "x"}, {"a": 2, "b": "y"}]'
    plain = tmp_path / "data.json"
    plain.write_text(text)
    packed = tmp_path / "data.json.gz"
    packed.write_bytes(gzip.compress(text.encode()))
    for frame in (
        qv.read_json(str(plain)),
        qv.read_json(plain),
        qv.read_json(io.BytesIO(text.encode())),
        qv.read_json(str(packed)),
        qv.read_json(io.BytesIO(gzip.compress(text.encode())), compression="gzip"),
    ):
        assert column(frame, "a") == [1, 2]
        assert column(frame, "b") == ["x", "y"]
    # None turns decompression off, even for a ".gz" ending.
    with pytest.raises(ValueError):
        qv.read_json(str(packed), compression=None)


# ----- keywords: refusals and argument kinds -----


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"convert_axes": False}, "convert_axes"),
        ({"encoding_errors": "ignore"}, "encoding_errors"),
        ({"chunksize": 0}, "chunksize"),
        ({"chunksize": 10}, "chunksize"),
        ({"storage_options": {}}, "storage_options"),
        ({"dtype_backend": "numpy_nullable"}, "dtype_backend"),
        ({"engine": "pyarrow"}, "engine"),
        # the first offender in checking order is named
        ({"convert_axes": False, "engine": "fast"}, "convert_axes"),
        ({"engine": "fast", "chunksize": 1}, "chunksize"),
    ],
)
def test_refused_keywords(kwargs, name):
    with pytest.raises(NotImplementedError) as info:
        read('[{"a": 1}]', **kwargs)
    assert str(info.value) == f"read_json({name}=...) is not supported by quorvin yet"


def test_accepted_keyword_values():
    for kwargs in ({"convert_axes": True}, {"convert_axes": None}, {"precise_float": True},
                   {"storage_options": None}, {"dtype_backend": None}, {"engine": "ujson"},
                   {"encoding_errors": "strict"}, {"chunksize": None}):
        assert column(read('[{"a": 1}]', **kwargs), "a") == [1]


@pytest.mark.parametrize(
    "kwargs, error, name",
    [
        ({"precise_float": "yes"}, TypeError, "precise_float"),
        ({"lines": 1}, TypeError, "lines"),
        ({"typ": None}, TypeError, "typ"),
        ({"typ": 3}, TypeError, "typ"),
        ({"keep_default_dates": None}, TypeError, "keep_default_dates"),
        ({"engine": None}, TypeError, "engine"),
        ({"orient": 1}, TypeError, "orient"),
        ({"nrows": 1.5, "lines": True}, TypeError, "nrows"),
        ({"nrows": -1, "lines": True}, OverflowError, "nrows"),
        ({"chunksize": -1}, OverflowError, "chunksize"),
    ],
)
def test_argument_kinds(kwargs, error, name):
    with pytest.raises(error, match=f"argument '{name}'"):
        read('[{"a": 1}]', **kwargs)


def test_argument_kind_errors_come_before_refusals():
    with pytest.raises(TypeError, match="engine"):
        read("[]", convert_axes=False, engine=None)


def test_bad_typ_and_nrows_without_lines():
    with pytest.raises(ValueError) as info:
        read("[]", typ="Series")
    assert str(info.value) == "typ=Series is an invalid value for typ"
    for typ in ("frame", "series"):
        with pytest.raises(ValueError) as info:
            read("[]", typ=typ, nrows=1)
        assert str(info.value) == "nrows can only be passed if lines=True"


def test_read_json_positional_keywords():
    frame = qv.read_json(io.StringIO('{"columns": ["a"], "data": [[1]]}'), "split")
    assert column(frame, "a") == [1]


def test_signature_text():
    assert qv.read_json.__text_signature__.startswith("(path_or_buf, orient=None, typ=\"frame\"")
    assert "compression=..." in qv.read_json.__text_signature__
    assert qv.read_jsonl.__text_signature__ == "(path)"


# ----- orients of a frame -----


def test_orient_inferred_from_first_character():
    records = read(' [{"a": 1}, {"a": 2}]')
    assert column(records, "a") == [1, 2]
    columns = read('{"a": {"x": 1, "y": 2}}')
    assert column(columns, "a") == [1, 2]
    assert list(columns.index) == ["x", "y"]


@pytest.mark.parametrize(
    "orient, text",
    [
        ("records", '[{"a": 1, "b": "u"}, {"a": 2, "b": "v"}]'),
        ("columns", '{"a": {"0": 1, "1": 2}, "b": {"0": "u", "1": "v"}}'),
        ("index", '{"0": {"a": 1, "b": "u"}, "1": {"a": 2, "b": "v"}}'),
        ("split", '{"columns": ["a", "b"], "index": [0, 1], "data": [[1, "u"], [2, "v"]]}'),
    ],
)
def test_orients(orient, text):
    frame = read(text, orient=orient)
    assert column(frame, "a") == [1, 2]
    assert column(frame, "b") == ["u", "v"]


def test_values_orient():
    frame = read('[[1, "u"], [2, "v"]]', orient="values")
    assert frame.shape == (2, 2)


@pytest.mark.parametrize(
    "orient, shown", [("Records", '"Records"'), ("table ", '"table "'), ("a\"b\\", '"a\\"b\\\\"')]
)
def test_unknown_orient(orient, shown):
    with pytest.raises(ValueError) as info:
        read("[]", orient=orient)
    assert str(info.value) == f"unknown JSON orient {shown}; expected one of records/columns/index/split/values"


def test_engine_parse_error_is_value_error():
    with pytest.raises(ValueError):
        read('[{"a": 1},')
    with pytest.raises(ValueError):
        read("")


# ----- JSON lines -----


def test_lines_and_nrows():
    text = '{"a": 1}\n\n{"a": 2}\r\n  \n{"a": 3}\n'
    assert column(read(text, lines=True), "a") == [1, 2, 3]
    assert column(read(text, lines=True, nrows=2), "a") == [1, 2]
    assert column(read(text, lines=True, nrows=10), "a") == [1, 2, 3]
    # orient has no effect on JSON lines
    assert column(read(text, lines=True, orient="split", nrows=1), "a") == [1]


def test_lines_last_line_without_newline_and_nrows_zero():
    text = '{"a": "p"}\r\n{"a": "q"}'
    assert column(read(text, lines=True, nrows=2), "a") == ["p", "q"]
    assert read(text, lines=True, nrows=0).shape == (0, 0)


def test_read_jsonl(tmp_path):
    path = tmp_path / "rows.jsonl"
    path.write_text('{"a": "1", "created_at": "2020-01-01"}\n{"a": "2", "created_at": "2020-01-02"}\n')
    frame = qv.read_jsonl(str(path))
    # no inference and no date conversion
    assert column(frame, "a") == ["1", "2"]
    assert str(frame["created_at"].dtype) == "object"
    for bad in (io.StringIO("{}"), path):
        with pytest.raises(TypeError, match="argument 'path'"):
            qv.read_jsonl(bad)
    with pytest.raises(FileNotFoundError):
        qv.read_jsonl(str(tmp_path / "missing.jsonl"))



def test_read_jsonl_failures_name_the_path_as_read_json_does(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "folder.jsonl").mkdir()
    (tmp_path / "bad.jsonl").write_bytes(b'{"a": "\xff"}\n')
    cases = [
        ("missing.jsonl", FileNotFoundError, "No such file or directory (os error 2): 'missing.jsonl'"),
        ("folder.jsonl", OSError, "Is a directory (os error 21): 'folder.jsonl'"),
        ("a\0b.jsonl", OSError, "file name contained an unexpected NUL byte: 'a\0b.jsonl'"),
    ]
    for name, exc, text in cases:
        for reader in (qv.read_jsonl, lambda p: qv.read_json(p, lines=True)):
            with pytest.raises(exc) as info:
                reader(name)
            assert str(info.value) == text
    # content faults keep the JSON lines reader's own text
    with pytest.raises(OSError, match="stream did not contain valid UTF-8"):
        qv.read_jsonl("bad.jsonl")
    # a compressed ending is not decompressed here
    (tmp_path / "rows.jsonl.gz").write_text('{"a": 1}\n')
    assert column(qv.read_jsonl("rows.jsonl.gz"), "a") == [1]


# ----- typ="series" -----


def test_series_orients():
    by_index = read('{"a": "x", "b": "y"}', typ="series")
    assert by_index.tolist() == ["x", "y"]
    assert list(by_index.index) == ["a", "b"]
    records = read('["x", "y"]', typ="series", orient="records")
    assert records.tolist() == ["x", "y"]
    split = read('{"name": "n", "index": ["p", "q"], "data": ["x", "y"]}', typ="series", orient="split")
    assert split.name == "n"
    assert list(split.index) == ["p", "q"]
    unnamed = read('{"data": ["x"]}', typ="series", orient="split")
    assert unnamed.name is None
    assert unnamed.tolist() == ["x"]


def test_series_errors():
    with pytest.raises(KeyError):
        read('{"index": [0]}', typ="series", orient="split")
    for orient in ("values", "columns"):
        with pytest.raises(ValueError) as info:
            read('["x"]', typ="series", orient=orient)
        assert str(info.value) == f"Invalid value '{orient}' for option 'orient'"
    import json

    with pytest.raises(json.JSONDecodeError):
        read('{"a": ', typ="series")


def test_series_ignores_lines():
    assert read('{"a": "x"}', typ="series", lines=True).tolist() == ["x"]


def test_table_orient_ignores_typ_and_lines():
    text = '{"schema": {"fields": [{"name": "a", "type": "string"}]}, "data": [{"a": "1"}]}'
    frame = read(text, orient="table", typ="series", lines=True, dtype=False)
    assert isinstance(frame, qv.DataFrame)
    assert column(frame, "a") == ["1"]
