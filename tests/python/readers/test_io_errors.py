# File-format failures reach Python as one class per kind, the text as the only argument.
import csv

import pytest

import quorvin as qv
from quorvin.errors import ParserError


def read_text(text, **kw):
    return lambda: qv.read_csv(text.encode(), **kw)


CASES = [
    # field count and unterminated quotes of the CSV reader
    (read_text("a,b\n1,2\n3,4,5\n"), ParserError, "CSV error: expected 2 fields in line 3, saw 3"),
    (read_text('a,b\n1,"x\n'), ParserError, "CSV error: EOF inside string, unterminated quoted field"),
    # names the reader cannot find
    (read_text("a,b\n1,2\n", usecols=["a", "zz"]), ValueError, 'usecols contains missing columns: ["zz"]'),
    # the csv-module rules of to_csv
    (lambda: qv.DataFrame({"a": ["x,y"]}).to_csv(quoting=csv.QUOTE_NONE), csv.Error,
     "need to escape, but no escapechar set"),
    (lambda: qv.DataFrame({"a": [""]}).to_csv(index=False, header=False, quoting=csv.QUOTE_NONE), csv.Error,
     "single empty field record must be quoted"),
]


@pytest.mark.parametrize("call, cls, text", CASES)
def test_kind_chooses_the_class(call, cls, text):
    with pytest.raises(cls) as info:
        call()
    assert info.value.args == (text,)


def test_parser_error_is_a_value_error():
    assert issubclass(ParserError, ValueError)
    with pytest.raises(ValueError):
        qv.read_csv(b'a\n"x\n')


def test_operating_system_failures(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as info:
        qv.read_csv("data.json")
    assert info.value.args == ("No such file or directory (os error 2): 'data.json'",)
    assert info.value.errno is None and info.value.filename is None
    for call in (lambda: qv.read_csv(tmp_path), lambda: qv.DataFrame({"a": [1]}).to_csv(str(tmp_path))):
        with pytest.raises(OSError) as info:
            call()
        assert type(info.value) is OSError
        assert "(os error 21)" in str(info.value)
    # Reader and writer give the same class for a missing place.
    for call in (lambda: qv.read_csv(tmp_path / "no" / "x.csv"),
                 lambda: qv.DataFrame({"a": [1]}).to_csv(tmp_path / "no" / "x.csv")):
        with pytest.raises(FileNotFoundError):
            call()


def test_chunk_reads_raise_the_same_classes():
    reader = qv.read_csv(b"a,b\n1,2\n3,4,5\n", chunksize=5)
    with pytest.raises(ParserError, match="expected 2 fields"):
        reader.read()
