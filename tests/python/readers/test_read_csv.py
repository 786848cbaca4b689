import io
import math

import numpy as np
import pytest

import quorvin as qv

PLAIN = "a,b,c\n1,x,1.5\n2,y,2.5\n"


def columns(df):
    return list(df.columns)


def values(df, name):
    return list(df[name])


@pytest.fixture
def plain_path(tmp_path):
    path = tmp_path / "plain.csv"
    path.write_text(PLAIN)
    return path


# ---- the plain road and the sources ----


@pytest.mark.parametrize(
    "make_source",
    [
        lambda p: str(p),
        lambda p: p,
        lambda p: io.StringIO(PLAIN),
        lambda p: io.BytesIO(PLAIN.encode()),
        lambda p: PLAIN.encode(),
    ],
    ids=["str path", "pathlib", "StringIO", "BytesIO", "bytes"],
)
def test_plain_read_from_every_source_kind(plain_path, make_source):
    df = qv.read_csv(make_source(plain_path))
    assert isinstance(df, qv.DataFrame)
    assert columns(df) == ["a", "b", "c"]
    assert values(df, "a") == [1, 2]
    assert values(df, "b") == ["x", "y"]
    assert values(df, "c") == [1.5, 2.5]
    assert str(df["a"].dtype) == "int64"
    assert list(df.index) == [0, 1]


def test_read_table_splits_on_tabs_and_takes_sep(tmp_path):
    tsv = tmp_path / "t.tsv"
    tsv.write_text("a\tb\n1\t2\n")
    by_table = qv.read_table(tsv)
    assert columns(by_table) == ["a", "b"]
    assert qv.read_csv(tsv, sep="\t").equals(by_table)
    assert qv.read_csv(tsv, "\t").equals(by_table)
    commas = tmp_path / "c.csv"
    commas.write_text("a,b\n1,2\n")
    assert columns(qv.read_table(commas, sep=",")) == ["a", "b"]
    assert columns(qv.read_table(commas)) == ["a,b"]


def test_functions_describe_themselves():
    assert qv.read_csv.__doc__.startswith("Read a CSV into a DataFrame")
    assert qv.read_table.__doc__.rstrip().endswith("`read_csv` with a tab separator by default.")
    assert qv.read_csv.__text_signature__.startswith("(filepath_or_buffer, sep=None, *, delimiter=None")
    assert "read_csv" in qv.__all__ and "read_table" in qv.__all__


def test_chunk_keywords_at_their_defaults_give_a_frame(plain_path):
    df = qv.read_csv(plain_path, chunksize=None, iterator=False)
    assert isinstance(df, qv.DataFrame)
    assert isinstance(qv.read_csv(plain_path, chunksize=1), qv.TextFileReader)
    assert isinstance(qv.read_table(plain_path, iterator=True), qv.TextFileReader)


def test_missing_file_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError, match=r"No such file or directory \(os error 2\)"):
        qv.read_csv(tmp_path / "absent.csv")


# ---- argument conversion (before anything is read) ----


@pytest.mark.parametrize(
    "args, kwargs, exc, match",
    [
        ((), {}, TypeError, "filepath_or_buffer"),
        (("a.csv", ",", "x"), {}, TypeError, "positional"),
        (("a.csv",), {"sep": 1}, TypeError, "sep"),
        (("a.csv",), {"delimiter": 1}, TypeError, "delimiter"),
        (("a.csv",), {"encoding": b"utf-8"}, TypeError, "encoding"),
        (("a.csv",), {"names": "abc"}, TypeError, "names"),
        (("a.csv",), {"names": ["a", 1]}, TypeError, "names"),
        (("a.csv",), {"names": 3}, TypeError, "names"),
        (("a.csv",), {"keep_default_na": None}, TypeError, "keep_default_na"),
        (("a.csv",), {"keep_default_na": 1}, TypeError, "keep_default_na"),
        (("a.csv",), {"nrows": 1.5}, TypeError, "nrows"),
        (("a.csv",), {"nrows": -1}, OverflowError, "nrows"),
        (("a.csv",), {"nrows": 2**64}, OverflowError, "nrows"),
    ],
)
def test_argument_conversion_fails_before_the_source_is_opened(args, kwargs, exc, match):
    # "a.csv" does not exist: the conversion error wins over FileNotFoundError.
    with pytest.raises(exc, match=match):
        qv.read_csv(*args, **kwargs)


def test_accepted_argument_forms(plain_path):
    assert values(qv.read_csv(plain_path, keep_default_na=np.bool_(False)), "a") == [1, 2]
    assert len(qv.read_csv(plain_path, nrows=0)) == 0
    assert len(qv.read_csv(plain_path, nrows=np.int64(1))) == 1
    assert columns(qv.read_csv(plain_path, names=("p", "q", "r"), header=0)) == ["p", "q", "r"]


# ---- keyword refusals: raised before the source is opened ----


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"header": "first"}, TypeError, "header"),
        ({"header": []}, NotImplementedError, "read_csv(header=[]) is not supported by quorvin yet"),
        ({"header": -1}, TypeError, "header"),
        ({"header": 1.0}, TypeError, "header"),
        ({"header": [0, "a"]}, TypeError, "header"),
        ({"quotechar": ""}, ValueError, "Only length-1 quotechar markers supported"),
        ({"decimal": ",,"}, ValueError, "Only length-1 decimal markers supported"),
        ({"thousands": "\u00e9"}, ValueError, "Only length-1 thousands markers supported"),
        ({"comment": "##"}, ValueError, "Only length-1 comment markers supported"),
        ({"escapechar": "ab"}, ValueError, "Only length-1 escapechar markers supported"),
        ({"lineterminator": "\r\n"}, ValueError, "Only length-1 lineterminator markers supported"),
        ({"quotechar": 1}, TypeError, "quotechar"),
        ({"true_values": "yes"}, TypeError, "true_values"),
        ({"false_values": ["no", 0]}, TypeError, "false_values"),
        ({"skipfooter": "1"}, TypeError, "skipfooter"),
        ({"on_bad_lines": "ignore"}, NotImplementedError, "read_csv(on_bad_lines=<callable>) is not supported"),
        ({"on_bad_lines": print}, NotImplementedError, "read_csv(on_bad_lines=<callable>) is not supported"),
        ({"names": ["a"], "converters": {}}, NotImplementedError,
         "read_csv(converters=...) with names= is not supported by quorvin yet"),
        ({"compression": 1}, TypeError, "compression"),
        ({"encoding_errors": "strict"}, NotImplementedError,
         "read_csv(encoding_errors=...) is not supported by quorvin yet"),
        ({"sep": ",", "delimiter": ";"}, ValueError, "Specified a sep and a delimiter; you can only specify one."),
        ({"sep": ""}, ValueError, "Delimiter must be at least one character"),
        ({"delimiter": ""}, ValueError, "Delimiter must be at least one character"),
        ({"usecols": "ab"}, TypeError, "usecols"),
        ({"index_col": True}, ValueError, "index_col=True is not a column; give a column position or name"),
        ({"index_col": [0, True]}, ValueError, "not columns; give a column position or name"),
    ],
)
@pytest.mark.parametrize("reader", [qv.read_csv, qv.read_table])
def test_keyword_refusals(reader, kwargs, exc, text):
    with pytest.raises(exc) as info:
        reader("does-not-exist.csv", **kwargs)
    assert text in str(info.value)
    # The refusal names read_csv also for read_table, and the texts are the only argument.
    assert len(info.value.args) == 1


def test_keyword_refusals_come_in_step_order():
    # header is checked before the single-byte markers, those before the final keyword walk.
    with pytest.raises(TypeError, match="header"):
        qv.read_csv("x.csv", header="first", quotechar="")
    with pytest.raises(ValueError, match="quotechar"):
        qv.read_csv("x.csv", quotechar="", bogus=1)
    with pytest.raises(NotImplementedError, match=r"read_csv\(bogus=\.\.\.\)"):
        qv.read_csv("x.csv", bogus=1, sep="")


def test_accepted_and_ignored_keywords(plain_path):
    base = qv.read_csv(plain_path)
    for kwargs in [
        {"engine": "c"},
        {"low_memory": False},
        {"memory_map": True},
        {"encoding_errors": None},
        {"quotechar": None},
        {"compression": {"level": 1}},
        {"compression": None},
        {"on_bad_lines": None},
    ]:
        assert qv.read_csv(plain_path, **kwargs).equals(base), kwargs


def test_kwargs_dict_of_the_caller_is_left_alone(plain_path):
    extra = {"header": 0, "quotechar": '"'}
    qv.read_csv(plain_path, **extra)
    assert extra == {"header": 0, "quotechar": '"'}


def colliding_key(name):
    """A keyword whose hash matches `name` and whose comparison raises."""

    class Key(str):
        def __hash__(self):
            return hash(name)

        def __eq__(self, other):
            raise LookupError("compared " + name)

    return Key


@pytest.mark.parametrize(
    "looked_up, text, kwargs",
    [
        ("chunksize", b"a\n1\n", {}),
        ("iterator", b"a\n1\n", {}),
        ("engine", b"a;;b\n1;;2\n", {"sep": ";;"}),
    ],
)
def test_keyword_lookup_errors_are_raised(looked_up, text, kwargs):
    key = colliding_key(looked_up)("other")
    with pytest.raises(LookupError, match="compared " + looked_up):
        qv.read_csv(text, **kwargs, **{key: None})


def test_compression_dict_lookup_errors_are_raised(plain_path):
    key = colliding_key("method")("level")
    for chunks in [{}, {"chunksize": 2}]:
        with pytest.raises(LookupError, match="compared method"):
            qv.read_csv(plain_path, compression={key: 1}, **chunks)


# ---- header, skiprows, separators ----

ROWS = "r0a,r0b\nr1a,r1b\nh1,h2\n1,2\n3,4\n"


@pytest.mark.parametrize(
    "kwargs, cols, first_a",
    [
        ({"header": 2}, ["h1", "h2"], 1),
        ({"header": [2]}, ["h1", "h2"], 1),
        ({"header": np.int64(2)}, ["h1", "h2"], 1),
        ({"skiprows": 2}, ["h1", "h2"], 1),
        ({"skiprows": 1, "header": 1}, ["h1", "h2"], 1),
        ({"header": None, "skiprows": 3}, [0, 1], 1),
    ],
)
def test_header_and_skiprows_positions(kwargs, cols, first_a):
    df = qv.read_csv(io.StringIO(ROWS), **kwargs)
    assert columns(df) == cols
    assert list(df.iloc[:, 0])[0] == first_a


def test_header_with_names():
    text = "a,b\n1,2\n"
    inferred = qv.read_csv(io.StringIO(text), names=["x", "y"])
    assert columns(inferred) == ["x", "y"]
    assert values(inferred, "x") == ["a", "1"]
    replaced = qv.read_csv(io.StringIO(text), names=["x", "y"], header=0)
    assert values(replaced, "x") == [1]


def test_header_none_gives_integer_column_labels():
    df = qv.read_csv(io.StringIO("1,2\n3,4\n"), header=None)
    assert columns(df) == [0, 1]
    assert values(df, 1) == [2, 4]
    named = qv.read_csv(io.StringIO("1,2\n3,4\n"), header=None, names=["0", "b"])
    assert columns(named) == ["0", "b"]


def test_single_byte_separators_and_markers():
    df = qv.read_csv(io.StringIO("a;b\n'x;y';1\n"), sep=";", quotechar="'")
    assert values(df, "a") == ["x;y"]
    df = qv.read_csv(io.StringIO("a|b\n1|2\n"), delimiter="|")
    assert values(df, "b") == [2]
    df = qv.read_csv(io.StringIO("a;b\n1,5;2.000\n"), sep=";", decimal=",", thousands=".")
    assert values(df, "a") == [1.5]
    assert values(df, "b") == [2000]


def test_truth_keywords_take_any_truth_value():
    text = "a,b\nNA,1\n"
    kept = qv.read_csv(io.StringIO(text), na_filter=0)
    assert values(kept, "a") == ["NA"]
    assert math.isnan(values(qv.read_csv(io.StringIO(text), na_filter=[1]), "a")[0])


def test_true_false_values_and_skipfooter():
    df = qv.read_csv(io.StringIO("a\nyes\nno\nfooter\n"), true_values=["yes"], false_values=["no"], skipfooter=1)
    assert values(df, "a") == [True, False]


# ---- NA value texts ----


@pytest.mark.parametrize(
    "na_values, missing, kept",
    [
        (3, ["3", "3.0"], ["4", "3.5"]),
        ([3], ["3", "3.0"], ["4", "3.5"]),
        (3.0, ["3", "3.0"], ["4", "3.5"]),
        ([2.5], ["2.5"], ["2.50", "3"]),
        ({4, 5}, ["4", "4.0", "5"], ["3"]),
        ("NA3", ["NA3"], ["N", "A", "3"]),
        ([True], ["True"], ["1", "1.0"]),
        ([np.float64(1.5)], ["1.5"], ["1.50"]),
        ([np.int64(7)], ["7"], ["7.0"]),
        ([float("nan")], ["nan", "NaN"], ["NA", "n/a"]),
        ([float("inf")], ["inf"], ["Infinity"]),
        ([10**20], ["100000000000000000000"], ["1e20"]),
    ],
)
def test_na_values_become_every_text_of_the_value(na_values, missing, kept):
    cells = missing + kept
    text = "a\n" + "\n".join(cells) + "\n"
    df = qv.read_csv(io.StringIO(text), na_values=na_values, keep_default_na=False, dtype=str)
    got = values(df, "a")
    for cell, value in zip(cells, got):
        if cell in missing:
            assert value is None or (isinstance(value, float) and math.isnan(value)), cell
        else:
            assert value == cell, cell


def test_na_values_per_column():
    text = "a,b\n3,3\n4,x\n"
    df = qv.read_csv(io.StringIO(text), na_values={"a": [3], "b": "x"})
    assert math.isnan(values(df, "a")[0]) and values(df, "a")[1] == 4
    assert values(df, "b")[0] == 3 and math.isnan(values(df, "b")[1])


def test_na_values_errors_are_raised():
    class Boom:
        def __str__(self):
            raise ValueError("no text")

    with pytest.raises(ValueError, match="no text"):
        qv.read_csv(io.StringIO("a\n1\n"), na_values=[Boom()])
    with pytest.raises(OverflowError):
        qv.read_csv(io.StringIO("a\n1\n"), na_values=[10**400])


# ---- finishing steps ----

FOUR = "a,b,c,d\n1,2,3,4\n5,6,7,8\n"


def test_names_must_match_the_column_count():
    with pytest.raises(NotImplementedError, match=r"read_csv\(names=\.\.\.\) with 3 names for 4 columns is not"):
        qv.read_csv(io.StringIO(FOUR), names=["p", "q", "r"], header=0)
    df = qv.read_csv(io.StringIO(FOUR), names=["p", "q", "r", "s"], header=0, index_col="q")
    assert columns(df) == ["p", "r", "s"]
    assert list(df.index) == [2, 6]
    assert df.index.name == "q"


@pytest.mark.parametrize(
    "kwargs, cols",
    [
        ({"usecols": ["c", "a"]}, ["a", "c"]),
        ({"usecols": [2, 0]}, ["a", "c"]),
        ({"usecols": (3,)}, ["d"]),
        ({"usecols": {"b", "d"}}, ["b", "d"]),
        ({"usecols": lambda name: name in ("b", "c")}, ["b", "c"]),
        ({"usecols": ["s", "p"], "names": ["p", "q", "r", "s"], "header": 0}, ["p", "s"]),
        ({"usecols": [2, 0], "names": ["p", "q", "r", "s"], "header": 0}, ["p", "r"]),
        ({"usecols": iter(["d"])}, ["d"]),
    ],
)
def test_usecols_selects_in_file_order(kwargs, cols):
    assert columns(qv.read_csv(io.StringIO(FOUR), **kwargs)) == cols


def test_usecols_callable_sees_the_labels_of_its_step():
    seen = []

    def keep(label):
        seen.append(label)
        return label != "1"

    # The selection runs before numbered columns become integer labels.
    df = qv.read_csv(io.StringIO("1,2,3\n"), header=None, usecols=keep)
    assert seen == ["0", "1", "2"]
    assert columns(df) == [0, 2]
    named = qv.read_csv(io.StringIO("1,2,3\n"), names=["x", "y", "z"], usecols=lambda n: n > "x")
    assert columns(named) == ["y", "z"]


@pytest.mark.parametrize(
    "kwargs",
    [
        {"usecols": ["a", "z", "y"]},
        {"usecols": ["a", "z", "y"], "names": ["a", "b", "c", "d"], "header": 0},
        {"usecols": iter(["a", "z", "y"])},
    ],
    ids=["engine", "after rename", "iterator"],
)
def test_usecols_missing_names_fail_alike_on_every_path(kwargs):
    with pytest.raises(ValueError) as info:
        qv.read_csv(io.StringIO(FOUR), **kwargs)
    # The engine's own list form, whichever step did the selection.
    assert str(info.value) == 'usecols contains missing columns: ["z", "y"]'


@pytest.mark.parametrize("usecols", ["ab", "a"])
@pytest.mark.parametrize("extra", [{}, {"names": ["a", "b", "c", "d"], "header": 0}])
def test_usecols_text_is_refused_not_iterated(usecols, extra):
    with pytest.raises(TypeError, match="usecols"):
        qv.read_csv(io.StringIO(FOUR), usecols=usecols, **extra)


def test_usecols_position_out_of_range():
    with pytest.raises(IndexError, match="column position 9 is out of range"):
        qv.read_csv(io.StringIO(FOUR), usecols=[9], names=["a", "b", "c", "d"])


def test_usecols_errors_of_the_callable_propagate():
    def boom(label):
        raise KeyError("from usecols")

    with pytest.raises(KeyError, match="from usecols"):
        qv.read_csv(io.StringIO(FOUR), usecols=boom)


@pytest.mark.parametrize(
    "index_col, index, cols",
    [
        (False, [0, 1], ["a", "b", "c", "d"]),
        ([], [0, 1], ["a", "b", "c", "d"]),
        (0, [1, 5], ["b", "c", "d"]),
        ("b", [2, 6], ["a", "c", "d"]),
        (np.int64(3), [4, 8], ["a", "b", "c"]),
        (["b"], [2, 6], ["a", "c", "d"]),
    ],
)
def test_index_col_forms(index_col, index, cols):
    df = qv.read_csv(io.StringIO(FOUR), index_col=index_col)
    assert list(df.index) == index
    assert columns(df) == cols


def test_index_col_list_builds_a_multiindex_in_the_order_given():
    df = qv.read_csv(io.StringIO(FOUR), index_col=["c", "a"])
    assert isinstance(df.index, qv.MultiIndex)
    assert list(df.index.names) == ["c", "a"]
    assert list(df.index) == [(3, 1), (7, 5)]
    assert columns(df) == ["b", "d"]


@pytest.mark.parametrize("index_col", [True, np.bool_(True), [True], ["a", False]])
def test_index_col_bools_are_refused(index_col):
    with pytest.raises(ValueError, match="give a column position or name"):
        qv.read_csv(io.StringIO(FOUR), index_col=index_col)


@pytest.mark.parametrize("index_col", [True, [1, True]])
def test_index_col_true_is_refused_with_a_header_list(index_col):
    with pytest.raises(ValueError, match="give a column position or name"):
        qv.read_csv(io.StringIO("a,b\nx,y\n1,2\n"), header=[0, 1], index_col=index_col)


def test_index_col_errors():
    with pytest.raises(IndexError, match="column position 7 is out of range"):
        qv.read_csv(io.StringIO(FOUR), index_col=7)
    with pytest.raises(KeyError):
        qv.read_csv(io.StringIO(FOUR), index_col="zz")


def test_unnamed_index_name_is_cleared_only_for_an_empty_header_cell():
    empty = qv.read_csv(io.StringIO(",a\nr1,1\nr2,2\n"), index_col=0)
    assert list(empty.index) == ["r1", "r2"]
    assert empty.index.name is None
    written = qv.read_csv(io.StringIO("Unnamed: 0,a\nr1,1\n"), index_col=0)
    assert written.index.name == "Unnamed: 0"
    multi = qv.read_csv(io.StringIO(",k,a\nr1,x,1\n"), index_col=[0, 1])
    assert list(multi.index.names) == [None, "k"]


def test_parse_dates_true_converts_the_index():
    df = qv.read_csv(io.StringIO("d,v\n2020-01-01,1\n2020-01-02,2\n"), index_col=0, parse_dates=True)
    assert isinstance(df.index, qv.DatetimeIndex)
    assert df.index.name == "d"
    untouched = qv.read_csv(io.StringIO("d,v\nx,1\n"), index_col=0, parse_dates=True)
    assert list(untouched.index) == ["x"]
    default = qv.read_csv(io.StringIO("v\n1\n"), parse_dates=True)
    assert list(default.index) == [0]


def test_parse_dates_list_and_refusal():
    df = qv.read_csv(io.StringIO("d,v\n2020-01-01,1\n"), parse_dates=["d"])
    assert str(df["d"].dtype) == "datetime64[ns]"
    with pytest.raises(TypeError, match="parse_dates"):
        qv.read_csv(io.StringIO("d,v\n2020-01-01,1\n"), parse_dates="d")


def test_deferred_dates_with_a_format_or_dayfirst():
    text = "d,v\n02/01/2020,1\n03/01/2020,2\n"
    iso = qv.read_csv(io.StringIO("d,v\n2020-01-02,1\n2020-01-03,2\n"), parse_dates=["d"])
    assert str(iso["d"].dtype) == "datetime64[ns]"
    by_day = qv.read_csv(io.StringIO(text), parse_dates=["d"], dayfirst=True)
    assert by_day.equals(iso)
    formatted = qv.read_csv(io.StringIO(text), parse_dates=["d"], date_format="%d/%m/%Y")
    assert formatted.equals(iso)
    per_column = qv.read_csv(io.StringIO(text), parse_dates=["d", "gone"], date_format={"d": "%d/%m/%Y"})
    assert per_column.equals(iso)
    # A format wins over dayfirst, which only applies without one.
    assert qv.read_csv(io.StringIO(text), parse_dates=["d"], dayfirst=False, date_format="%d/%m/%Y").equals(iso)
    # A format the values do not match leaves the column as it was.
    kept = qv.read_csv(io.StringIO(text), parse_dates=["d"], date_format="%Y-%m-%d")
    assert values(kept, "d") == ["02/01/2020", "03/01/2020"]
    with pytest.raises(ValueError):
        qv.read_csv(io.StringIO("d\nnot a date\n"), parse_dates=["d"], dayfirst=True)
    with pytest.raises(TypeError, match="date_format"):
        qv.read_csv(io.StringIO(text), parse_dates=["d"], date_format=5)


def test_converters_get_the_field_texts():
    df = qv.read_csv(io.StringIO("a,b\n007,1\n,2\n"), converters={"a": lambda s: f"<{s}>"})
    assert values(df, "a") == ["<007>", "<>"]
    assert values(df, "b") == [1, 2]


def test_dtype_keyword_reaches_the_read():
    df = qv.read_csv(io.StringIO("a,b\n1,2\n"), dtype={"a": "float64"})
    assert str(df["a"].dtype) == "float64"
    assert str(df["b"].dtype) == "int64"
    text = qv.read_csv(io.StringIO("a,b\n1,2\n"), dtype=str, index_col=0)
    assert str(text["b"].dtype) == "object"
    assert list(text.index) == [1]


def test_header_list_refusals_and_levels():
    text = "a,a,b\nx,y,z\n1,2,3\n"
    df = qv.read_csv(io.StringIO(text), header=[0, 1])
    assert list(df.columns) == [("a", "x"), ("a", "y"), ("b", "z")]
    for kwargs in [{"names": list("pqr")}, {"usecols": ["a"]}, {"dtype": {}}, {"parse_dates": ["a"]},
                   {"converters": {}}]:
        with pytest.raises(NotImplementedError, match=r"read_csv\(header=<list>\) with names / usecols"):
            qv.read_csv(io.StringIO(text), header=[0, 1], **kwargs)
    with pytest.raises(qv.errors.ParserError, match=r"Passed header=\[0,5\], len of 2, but only 3 lines in file"):
        qv.read_csv(io.StringIO(text), header=[0, 5])


def test_blank_lines_and_skiprows_rewrites():
    kept = qv.read_csv(io.StringIO("a,b\n1,2\n\n3,4\n"), skip_blank_lines=False)
    assert len(kept) == 3
    skipped = qv.read_csv(io.StringIO("a,b\n1,2\n3,4\n5,6\n"), skiprows=[2])
    assert values(skipped, "a") == [1, 5]


def test_pattern_separator():
    df = qv.read_csv(io.StringIO("a  b\tc\n1 2   3\n"), sep=r"\s+")
    assert columns(df) == ["a", "b", "c"]
    with pytest.warns(qv.errors.ParserWarning):
        df = qv.read_csv(io.StringIO("a;;b\n1;;2\n"), sep=";;")
    assert values(df, "b") == [2]


def test_file_format_errors_keep_their_class():
    with pytest.raises(qv.errors.ParserError, match="expected 2 fields in line 3, saw 3"):
        qv.read_csv(io.StringIO("a,b\n1,2\n3,4,5\n"))
    with pytest.raises(ValueError, match="input is not valid UTF-8"):
        qv.read_csv(io.BytesIO(b"a\n\xc3\x28\n"))


def test_chunks_run_the_same_keyword_steps(tmp_path):
    path = tmp_path / "c.csv"
    path.write_text("a,b\n1,x\n2,y\n3,z\n")
    reader = qv.read_csv(path, chunksize=2, usecols=["b"], names=None)
    chunks = list(reader)
    assert [columns(c) for c in chunks] == [["b"], ["b"]]
    with pytest.raises(TypeError, match="usecols"):
        next(iter(qv.read_csv(path, chunksize=2, usecols="b")))


def test_compression_and_encoding_reach_the_source_read(tmp_path):
    import gzip

    gz = tmp_path / "data.bin"
    gz.write_bytes(gzip.compress(b"a\n1\n"))
    assert values(qv.read_csv(gz, compression="gzip"), "a") == [1]
    assert values(qv.read_csv(gz, compression={"method": "gzip", "compresslevel": 1}), "a") == [1]
    # Named like a gzip file but plain: no decompression asked for.
    plain = tmp_path / "plain.csv.gz"
    plain.write_text("a\n2\n")
    assert values(qv.read_csv(plain, compression=None), "a") == [2]
    assert values(qv.read_csv(plain, compression={"level": 9}), "a") == [2]
    latin = tmp_path / "latin.csv"
    latin.write_bytes("a\n\u00e9\n".encode("latin-1"))
    assert values(qv.read_csv(latin, encoding="latin-1"), "a") == ["\u00e9"]
    with pytest.raises(ValueError, match="input is not valid UTF-8"):
        qv.read_csv(latin)


@pytest.mark.parametrize("text", ["\na,b\n1,2\n3,4\n", "#c\na,b\n1,2\n3,4\n", "a,b\n#c\n1,2\n3,4\n", "a,b\n\n1,2\n3,4\n"])
@pytest.mark.parametrize("count", [1, 2, 3])
def test_skiprows_count_is_the_first_lines_as_a_list_and_chunks_count_them(text, count):
    as_list = qv.read_csv(io.StringIO(text), skiprows=list(range(count)), comment="#")
    as_count = qv.read_csv(io.StringIO(text), skiprows=count, comment="#")
    assert list(as_count.columns) == list(as_list.columns)
    assert as_count.values.tolist() == as_list.values.tolist()
    chunks = list(qv.read_csv(io.StringIO(text), skiprows=count, comment="#", chunksize=1))
    assert [row for c in chunks for row in c.values.tolist()] == as_list.values.tolist()


def test_skiprows_and_header_lists_count_escaped_line_feeds_inside_their_row():
    text = 'a,b\n1,"x\\"y\nz"\n2,w\\\nv\n3,u\n'
    df = qv.read_csv(io.StringIO(text), escapechar="\\", skiprows=[2])
    assert df.values.tolist() == [[1, 'x"y\nz'], [3, "u"]]
    levels = qv.read_csv(io.StringIO('a,"b\\"\nc"\nx,y\n1,2\n'), escapechar="\\", header=[0, 1])
    assert list(levels.columns) == [("a", "x"), ('b"\nc', "y")]
