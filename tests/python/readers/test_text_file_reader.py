# Chunked reading: read_csv(chunksize=..., iterator=True) and the TextFileReader it returns.
import io
import warnings

import pytest

import quorvin as qv

FIVE = b"a,b\n0,x\n1,y\n2,z\n3,w\n4,v\n"


def labels(df):
    return list(df.index)


def test_chunks_number_their_rows_on():
    reader = qv.read_csv(FIVE, chunksize=2)
    assert type(reader).__name__ == "TextFileReader"
    assert type(reader).__module__ == "quorvin"
    with pytest.raises(TypeError):
        type("Sub", (qv.TextFileReader,), {})
    with pytest.raises(TypeError):
        qv.TextFileReader()
    assert reader.chunksize == 2
    chunks = list(reader)
    assert [len(c) for c in chunks] == [2, 2, 1]
    assert [labels(c) for c in chunks] == [[0, 1], [2, 3], [4]]
    assert [c["a"].tolist() for c in chunks] == [[0, 1], [2, 3], [4]]
    assert list(chunks[2].columns) == ["a", "b"]
    assert list(reader) == []
    assert [len(c) for c in qv.read_csv(FIVE, chunksize=2, nrows=3)] == [2, 1]
    assert [len(c) for c in qv.read_table(FIVE.replace(b",", b"\t"), chunksize=4)] == [4, 1]


@pytest.mark.parametrize("bad", [0, -1, 2.5, "3", [2]])
def test_chunksize_must_be_a_positive_integer(bad):
    with pytest.raises(ValueError) as info:
        qv.read_csv(FIVE, chunksize=bad)
    assert info.value.args == ("'chunksize' must be an integer >=1",)


def test_not_chunked_and_iterator_without_chunksize():
    for kw in ({"iterator": False}, {"chunksize": None}, {"chunksize": None, "iterator": 0}):
        df = qv.read_csv(FIVE, **kw)
        assert type(df).__name__ == "DataFrame" and len(df) == 5
    reader = qv.read_csv(FIVE, iterator=True)
    assert reader.chunksize is None
    assert [len(c) for c in reader] == [5]
    reader = qv.read_csv(FIVE, iterator=True)
    assert len(reader.get_chunk(2)) == 2
    rest = reader.get_chunk()
    assert labels(rest) == [2, 3, 4]


def test_read_get_chunk_and_limits():
    reader = qv.read_csv(FIVE, chunksize=2)
    empty = reader.read(0)
    assert len(empty) == 0 and list(empty.columns) == ["a", "b"]
    assert labels(reader.get_chunk()) == [0, 1]
    assert labels(reader.get_chunk(size=3)) == [2, 3, 4]
    with pytest.raises(StopIteration) as info:
        reader.read()
    assert info.value.args == ()
    reader = qv.read_csv(FIVE, chunksize=2)
    assert labels(reader.read(nrows=10)) == [0, 1, 2, 3, 4]
    with pytest.raises(TypeError, match="nrows"):
        qv.read_csv(FIVE, chunksize=2).read("1")
    with pytest.raises(TypeError, match="size"):
        qv.read_csv(FIVE, chunksize=2).get_chunk(1.5)
    with pytest.raises(TypeError, match="unexpected keyword argument 'n'"):
        qv.read_csv(FIVE, chunksize=2).read(n=1)


def test_header_only_source_gives_one_empty_chunk():
    reader = qv.read_csv(b"a,b\n", chunksize=3)
    first = reader.read()
    assert len(first) == 0 and list(first.columns) == ["a", "b"]
    with pytest.raises(StopIteration):
        reader.read()
    chunks = list(qv.read_csv(b"a,b\n", chunksize=3))
    assert len(chunks) == 1 and len(chunks[0]) == 0


def test_close_and_with_use_the_reader_up():
    reader = qv.read_csv(FIVE, chunksize=2)
    reader.close()
    with pytest.raises(StopIteration) as info:
        reader.read()
    assert info.value.args == ()
    with pytest.raises(StopIteration):
        reader.get_chunk(1)
    assert list(reader) == []
    with qv.read_csv(FIVE, chunksize=2) as reader:
        assert iter(reader) is reader
        assert len(next(reader)) == 2
    with pytest.raises(StopIteration):
        reader.read()
    # __exit__ never swallows the exception of the block.
    with pytest.raises(KeyError):
        with qv.read_csv(FIVE, chunksize=2):
            raise KeyError("inside")


def test_quoted_line_feeds_stay_in_one_row():
    text = b'a,b\n1,"x\ny"\n2,"p\n\nq"\n3,z\n'
    chunks = list(qv.read_csv(text, chunksize=1))
    assert [c["b"].tolist() for c in chunks] == [["x\ny"], ["p\n\nq"], ["z"]]
    assert [labels(c) for c in chunks] == [[0], [1], [2]]


def test_skiprows_blank_and_comment_rows():
    text = b"a,b\n1,x\n2,y\n3,z\n"
    # Row numbers count the header row as row 0.
    assert qv.read_csv(text, chunksize=5, skiprows=[1]).read()["a"].tolist() == [2, 3]
    df = qv.read_csv(text, chunksize=5, skiprows=1).read()
    assert list(df.columns) == ["1", "x"]
    assert qv.read_csv(text, chunksize=5, skiprows=lambda i: i == 2).read()["a"].tolist() == [1, 3]
    with pytest.raises(ZeroDivisionError):
        qv.read_csv(text, chunksize=5, skiprows=lambda i: 1 / 0)
    spaced = b"a,b\n\n1,x\n# note\n\r\n2,y\n"
    chunks = list(qv.read_csv(spaced, chunksize=1, comment="#"))
    assert [c["a"].tolist() for c in chunks] == [[1], [2]]


@pytest.mark.parametrize("chunksize", [1, 2, 3, 100])
def test_chunks_hold_the_kept_rows_whatever_lies_between(chunksize):
    # Skipped, comment and blank rows between kept ones, a quoted line feed and no final line
    # feed: the chunks together hold the rows of the whole read, each once.
    text = b'a,b\n1,x\n2,y\n# c\n\n3,"z\nz"\n4,w\n5,v\n6,u\n7,t'
    kw = dict(skiprows=[2, 7], comment="#")
    whole = qv.read_csv(text, **kw)
    chunks = list(qv.read_csv(text, chunksize=chunksize, **kw))
    assert [v for c in chunks for v in c["a"].tolist()] == whole["a"].tolist() == [1, 3, 4, 6, 7]
    assert [v for c in chunks for v in c["b"].tolist()] == ["x", "z\nz", "w", "u", "t"]
    assert [v for c in chunks for v in labels(c)] == [0, 1, 2, 3, 4]


def test_header_and_names_decide_the_header_rows():
    text = b"first line\na,b\n1,x\n2,y\n"
    df = qv.read_csv(text, chunksize=5, header=1).read()
    assert list(df.columns) == ["a", "b"] and df["a"].tolist() == [1, 2]
    df = qv.read_csv(b"1,x\n2,y\n", chunksize=1, names=["p", "q"]).get_chunk()
    assert list(df.columns) == ["p", "q"] and df["p"].tolist() == [1]
    chunks = list(qv.read_csv(b"1,x\n2,y\n", chunksize=1, header=None))
    assert [c[0].tolist() for c in chunks] == [[1], [2]]


def test_chunks_infer_their_own_dtypes():
    chunks = list(qv.read_csv(b"a\n1\n2\n2.5\n", chunksize=2))
    assert [str(c["a"].dtype) for c in chunks] == ["int64", "float64"]


def test_keyword_errors_come_with_the_first_chunk():
    reader = qv.read_csv(FIVE, chunksize=2, encoding_errors="ignore")
    with pytest.raises(NotImplementedError, match=r"read_csv\(encoding_errors=...\)"):
        reader.read()
    # The failed read leaves the position: a retry meets the same error.
    with pytest.raises(NotImplementedError):
        reader.read()


def test_index_col_labels_come_from_the_data():
    chunks = list(qv.read_csv(b"k,v\np,1\nq,2\nr,3\n", chunksize=2, index_col=0))
    assert [labels(c) for c in chunks] == [["p", "q"], ["r"]]


def test_dropped_rows_fail_the_renumbering_and_keep_the_position():
    text = b"a,b\n1,2\n3,4,5\n6,7\n"
    reader = qv.read_csv(text, chunksize=3, on_bad_lines="skip")
    with pytest.raises(ValueError, match="[Ll]ength"):
        reader.read()
    with pytest.raises(ValueError, match="[Ll]ength"):
        reader.read()
    assert labels(reader.read(1)) == [0]


def test_kept_arguments_are_visible_to_the_collector():
    import gc

    reader = qv.read_csv(FIVE, chunksize=2, converters={"a": lambda v: reader})
    assert any(isinstance(x, dict) and "converters" in x for x in gc.get_referents(reader))


def test_reentrant_use_is_refused():
    reader = qv.read_csv(b"a\n1\n2\n", chunksize=1, converters={"a": lambda v: reader.read()})
    with pytest.raises(RuntimeError, match="Already borrowed"):
        reader.read()


def test_sources_as_for_a_whole_read(tmp_path):
    p = tmp_path / "f.csv.gz"
    import gzip

    p.write_bytes(gzip.compress(FIVE))
    assert [len(c) for c in qv.read_csv(p, chunksize=3)] == [3, 2]
    assert [len(c) for c in qv.read_csv(io.BytesIO(gzip.compress(FIVE)), chunksize=3, compression="gzip")] == [3, 2]
    assert [len(c) for c in qv.read_csv(p, chunksize=3, compression={"method": "gzip"})] == [3, 2]
    with pytest.raises(FileNotFoundError):
        qv.read_csv(tmp_path / "missing.csv", chunksize=2)
    with pytest.raises(ValueError, match="input is not valid UTF-8"):
        qv.read_csv(b"a\n\xff\n", chunksize=2)


def test_header_lists_carry_every_header_row():
    text = b"a,b\nc,d\n1,2\n3,4\n5,6\n"
    whole = qv.read_csv(text, header=[0, 1])
    chunks = list(qv.read_csv(text, header=[0, 1], chunksize=2))
    assert [len(c) for c in chunks] == [2, 1]
    assert [list(c.columns) for c in chunks] == [list(whole.columns)] * 2
    assert [labels(c) for c in chunks] == [[0, 1], [2]]
    assert [c.iloc[:, 0].tolist() for c in chunks] == [[1, 3], [5]]


@pytest.mark.parametrize("extra", [{}, {"index_col": 0}, {"header": None}])
@pytest.mark.parametrize("chunksize", [1, 2, 3, 10])
def test_skipfooter_drops_the_end_of_the_whole_input_once(extra, chunksize):
    text = b"a,b\n1,x\n2,y\n\n3,z\n4,w\n5,v\n"
    whole = qv.read_csv(text, skipfooter=2, **extra)
    chunks = list(qv.read_csv(text, skipfooter=2, chunksize=chunksize, **extra))
    assert sum(len(c) for c in chunks) == len(whole)
    assert [x for c in chunks for x in labels(c)] == labels(whole)
    assert [x for c in chunks for x in c.iloc[:, -1].tolist()] == whole.iloc[:, -1].tolist()
    # A footer longer than the data leaves one empty chunk, as the whole read leaves no rows.
    assert [len(c) for c in qv.read_csv(text, skipfooter=9, chunksize=chunksize)] == [0]
    # A footer that does not convert is refused by the first chunk read, as other keywords are.
    reader = qv.read_csv(text, skipfooter=-1, chunksize=chunksize)
    with pytest.raises(OverflowError, match="skipfooter"):
        reader.read()


@pytest.mark.parametrize("kwargs", [{"nrows": 0}, {"skipfooter": 2}, {"skipfooter": 5}, {"names": ["p", "q"], "nrows": 0}])
def test_headerless_reader_without_rows_keeps_the_columns(kwargs):
    text = b"1,x\n2,y\n"
    whole = qv.read_csv(text, header=None, **kwargs)
    chunks = list(qv.read_csv(text, header=None, chunksize=2, **kwargs))
    assert [len(c) for c in chunks] == [0]
    assert list(chunks[0].columns) == list(whole.columns)
    reader = qv.read_csv(text, header=None, iterator=True)
    assert list(reader.read(0).columns) == [0, 1]
    assert len(reader.read()) == 2


@pytest.mark.parametrize(
    "text, kwargs",
    [
        # A quote opens only where the pattern's substitute delimiter stands.
        ('a::b\n1::"l\nf"\n2::x,"y\n3::z\n', {"sep": "::", "engine": "python"}),
        ('a b\n1   "p q"\n  2 "r\ns"\n3\tz\n', {"sep": r"\s+"}),
        ("a,b~1,x~2,y~3,z~", {"lineterminator": "~"}),
        ("a,b\n1,x\n\n2,y\n\n", {"skip_blank_lines": False}),
        # An escaped quote does not close the field; an escaped line feed does not end the row.
        ('a,b\n1,"x\\"y\nz"\n2,w\n3,\\"q\n4,x\\\ny\n', {"escapechar": "\\"}),
    ],
)
def test_chunks_cut_rows_as_the_read_parses_them(text, kwargs):
    whole = qv.read_csv(io.StringIO(text), **kwargs)
    for chunksize in (1, 2):
        chunks = list(qv.read_csv(io.StringIO(text), chunksize=chunksize, **kwargs))
        assert [x for c in chunks for x in labels(c)] == labels(whole)
        assert [plain_row(r) for c in chunks for r in c.values.tolist()] == [plain_row(r) for r in whole.values.tolist()]


def plain_row(row):
    return [None if isinstance(v, float) and v != v else v for v in row]


def test_pattern_warning_comes_once_when_the_reader_is_made():
    with pytest.warns(qv.errors.ParserWarning) as caught:
        reader = qv.read_csv(b"a;;b\n1;;2\n3;;4\n", sep=";;", chunksize=1)
    assert len(caught) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert [len(c) for c in reader] == [1, 1]


@pytest.mark.parametrize(
    "text, kwargs",
    [
        ("\ufeff\ufeffa\n1\n2\n", {}),  # the second mark belongs to the header
        ("x\n\ufeffb\n\ufeffc\n", {"header": None}),  # rows that start with a mark
        ("\ufeffx\ny\n", {"header": None}),  # one leading mark goes, as in a whole read
    ],
)
def test_chunks_keep_byte_order_marks_inside_the_text(text, kwargs):
    whole = qv.read_csv(io.StringIO(text), **kwargs)
    chunks = list(qv.read_csv(io.StringIO(text), chunksize=1, **kwargs))
    assert [list(c.columns) for c in chunks] == [list(whole.columns)] * len(chunks)
    column = list(whole.columns)[0]
    assert sum((c[column].tolist() for c in chunks), []) == whole[column].tolist()
