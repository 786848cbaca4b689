"""The steps read_csv runs around the engine read: header lists, converters and column
keys, index names and dates, separators longer than one byte and row rewrites."""
import collections
import warnings

import pytest

import quorvin as qv


@pytest.fixture
def read(tmp_path):
    def read(text, **kwargs):
        path = tmp_path / "data.csv"
        path.write_bytes(text.encode("utf-8"))
        return qv.read_csv(str(path), **kwargs)

    return read


def rows(frame):
    return [list(r) for r in frame.itertuples(index=False)]


def missing(values):
    return [v is None or v is qv.NA or v != v for v in values]


# ---- header lists ----


def test_header_list_builds_column_levels(read):
    df = read("a,a,b\nx,y,z\n1,2,3\n4,5,6\n", header=[0, 1])
    assert list(df.columns) == [("a", "x"), ("a", "y"), ("b", "z")]
    assert list(df.columns.names) == [None, None]
    assert rows(df) == [[1, 2, 3], [4, 5, 6]]


def test_header_list_empty_cell_is_named_by_position_and_level(read):
    df = read("a,b,c\nx,y,\n1,2,3\n", header=[0, 1])
    assert list(df.columns) == [("a", "x"), ("b", "y"), ("c", "Unnamed: 2_level_1")]


def test_header_list_with_index_column_and_index_name_row(read):
    df = read(",a,b\nidx,x,y\nname,,\nr1,1,2\nr2,3,4\n", header=[0, 1], index_col=0)
    assert list(df.columns) == [("a", "x"), ("b", "y")]
    assert list(df.columns.names) == [None, "idx"]
    assert df.index.name == "name"
    assert list(df.index) == ["r1", "r2"]
    assert rows(df) == [[1, 2], [3, 4]]


@pytest.mark.parametrize(
    "text, index_names",
    [
        (",,a,b\nk1,k2,x,y\nr,s,1,2\n", [None, None]),
        (",,a,b\nk1,k2,x,y\nn1,n2,,\nr,s,1,2\n", ["n1", "n2"]),
    ],
)
def test_header_list_with_two_index_columns(read, text, index_names):
    df = read(text, header=[0, 1], index_col=[0, 1])
    assert list(df.columns) == [("a", "x"), ("b", "y")]
    assert list(df.columns.names) == [None, "k1"]
    assert list(df.index.names) == index_names
    assert rows(df) == [[1, 2]]


def test_header_list_row_after_headers_with_values_is_data(read):
    df = read(",a,b\nidx,x,y\nr1,1,2\n", header=[0, 1], index_col=0)
    assert list(df.index) == ["r1"]
    assert df.index.name is None
    assert rows(df) == [[1, 2]]


def test_header_list_rows_between_levels_are_dropped(read):
    df = read("a,b\nskip,me\nx,y\n1,2\n", header=[0, 2])
    assert list(df.columns) == [("a", "x"), ("b", "y")]
    assert rows(df) == [[1, 2]]


def test_header_list_counts_after_skipped_rows(read):
    df = read("junk,junk\na,b\nx,y\n1,2\n", header=[0, 1], skiprows=1)
    assert list(df.columns) == [("a", "x"), ("b", "y")]
    assert rows(df) == [[1, 2]]


def test_header_list_past_the_end(read):
    with pytest.raises(qv.errors.ParserError) as info:
        read("a,b\nx,y\n1,2\n3,4\n", header=[0, 5])
    assert str(info.value) == "Passed header=[0,5], len of 2, but only 4 lines in file"


@pytest.mark.parametrize("index_col", ["a", ["a"], -1])
def test_header_list_index_by_name_is_refused(read, index_col):
    with pytest.raises(NotImplementedError) as info:
        read("a,b\nx,y\n1,2\n", header=[0, 1], index_col=index_col)
    assert str(info.value) == (
        "read_csv(header=<list>, index_col=<name>) is not supported by quorvin yet"
    )


def test_header_list_with_scalar_narrow_dtype(read):
    df = read("a,b\nx,y\n1,2\n", header=[0, 1], dtype="int8")
    assert [str(t) for t in df.dtypes] == ["int8", "int8"]


# ---- converters and column keys ----


def test_converters_get_field_texts(read):
    seen = []

    def keep(text):
        seen.append(text)
        return text

    df = read("a,b\n007,1\n,2\nNA,3\n", converters={"a": keep})
    assert seen == ["007", "", ""]
    assert df["a"].tolist() == ["007", "", ""]
    assert df["b"].tolist() == [1, 2, 3]


def test_converters_by_position_and_unknown_keys(read):
    df = read(
        "a,b,c\n1,2,3\n4,5,6\n",
        converters=collections.OrderedDict([(0, lambda t: int(t) * 10), (10, str), ("zz", str)]),
    )
    assert df["a"].tolist() == [10, 40]
    assert str(df["a"].dtype) == "int64"
    assert list(df.columns) == ["a", "b", "c"]


def test_converters_by_position_without_header(read):
    df = read("a,b\n1,2\n", header=None, converters={0: lambda t: t + "!"})
    assert list(df.columns) == [0, 1]
    assert rows(df) == [["a!", "b"], ["1!", "2"]]


def test_converted_dtype_comes_from_the_values(read):
    df = read("a,b\n1,2\n3,4\n", converters={"a": float})
    assert str(df["a"].dtype) == "float64"


def test_converters_must_be_a_dict(read):
    with pytest.raises(TypeError, match="^Type converters must be a dict or subclass$"):
        read("a\n1\n", converters=[("a", str)])


def test_converter_error_propagates(read):
    def bad(text):
        raise ValueError(f"bad field {text}")

    with pytest.raises(ValueError, match="bad field 1"):
        read("a\n1\n", converters={"a": bad})


def test_empty_converters_change_nothing(read):
    df = read("a,b\n1,x\n", converters={})
    assert rows(df) == [[1, "x"]]


@pytest.mark.parametrize(
    "index_col, error, text",
    [
        (3, IndexError, "column position 3 is out of range"),
        (-1, TypeError, None),
    ],
)
def test_column_key_refusals(read, index_col, error, text):
    with pytest.raises(error) as info:
        read("a,b,c\n1,2,3\n", index_col=index_col)
    if text is not None:
        assert str(info.value) == text


def test_column_key_by_position(read):
    df = read("a,b,c\n1,2,3\n", index_col=2)
    assert df.index.name == "c"
    assert list(df.columns) == ["a", "b"]


# ---- index names and dates ----


def test_empty_header_cell_leaves_index_unnamed(read):
    df = read(",a\nr1,1\nr2,2\n", index_col=0)
    assert df.index.name is None
    assert list(df.index) == ["r1", "r2"]


def test_header_cell_spelling_unnamed_keeps_its_name(read):
    df = read("Unnamed: 0,a\nr1,1\n", index_col=0)
    assert df.index.name == "Unnamed: 0"


def test_parse_dates_true_on_text_index(read):
    df = read("d,a\n2020-01-01,1\n2020-01-02 10:30,2\n", index_col=0, parse_dates=True)
    assert type(df.index).__name__ == "DatetimeIndex"
    assert df.index.name == "d"
    assert repr(df).split("\n")[2:] == ["2020-01-01 00:00:00  1", "2020-01-02 10:30:00  2"]


@pytest.mark.parametrize(
    "text, kwargs",
    [
        ("d,a\n2020-01-01,1\nnot a date,2\n", {"index_col": 0}),
        ("a,b\n1,2\n", {}),
        ("d,a\n1,1\n2,2\n", {"index_col": 0}),
    ],
)
def test_parse_dates_true_leaves_other_indexes(read, text, kwargs):
    plain = read(text, **kwargs)
    df = read(text, parse_dates=True, **kwargs)
    assert list(df.index) == list(plain.index)
    assert type(df.index) is type(plain.index)


# ---- separators longer than one byte ----


def test_whitespace_runs_separate_fields(read):
    df = read("  a   b\tc  \n1 2 3\n", sep=r"\s+")
    assert list(df.columns) == ["a", "b", "c"]
    assert rows(df) == [[1, 2, 3]]


def test_whitespace_runs_keep_quoted_blanks(read):
    df = read('a b\n"x y" 2\n', sep=r"\s+")
    assert rows(df) == [["x y", 2]]


def test_whitespace_runs_take_any_engine(read):
    df = read("a b\n1 2\n", sep=r"\s+", engine="c")
    assert rows(df) == [[1, 2]]


def test_regex_separator_warns_and_splits(read):
    with pytest.warns(qv.errors.ParserWarning) as record:
        df = read("a;;b;;c\n1;;2;;3\n", sep=";;")
    assert len(record) == 1
    assert str(record[0].message) == (
        "Falling back to the 'python' engine because the 'c' engine does not support regex "
        "separators (separators > 1 char and different from '\\s+' are interpreted as regex); "
        "you can avoid this warning by specifying engine='python'."
    )
    assert rows(df) == [[1, 2, 3]]


def test_regex_separator_warning_as_error(read):
    with warnings.catch_warnings():
        warnings.simplefilter("error", qv.errors.ParserWarning)
        with pytest.raises(qv.errors.ParserWarning):
            read("a;;b\n1;;2\n", sep=";;")


def test_regex_separator_with_python_engine_is_quiet(read):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        df = read("a;;b\r\n1;;2\r\n", sep=";;", engine="python")
    assert rows(df) == [[1, 2]]


def test_regex_separator_refuses_other_engines(read):
    with pytest.raises(ValueError) as info:
        read("a;;b\n1;;2\n", sep=";;", engine="c")
    assert str(info.value) == (
        "the 'c' engine does not support regex separators (separators > 1 char and "
        "different from '\\s+' are interpreted as regex)"
    )


def test_regex_groups_become_fields(read):
    df = read("a,b\n1,2\n", sep="(,)", engine="python")
    assert list(df.columns) == ["a", ",", "b"]
    assert rows(df) == [[1, ",", 2]]


def test_invalid_regex_raises_re_error(read):
    import re

    with pytest.raises(re.error):
        read("a\n1\n", sep="((", engine="python")


def test_substitute_delimiter_avoids_bytes_in_text(read):
    df = read("a  b\n\x1fx 2\n", sep=r"\s+")
    assert list(df.columns) == ["a", "b"]
    assert rows(df) == [["\x1fx", 2]]


def test_text_holding_every_substitute_byte_is_refused(read):
    with pytest.raises(NotImplementedError, match="0x1c-0x1f is not supported by quorvin yet"):
        read("a  b\n\x1c\x1d\x1e\x1f 2\n", sep=r"\s+")


# ---- row rewrites ----


def test_kept_blank_rows_become_empty_rows(read):
    df = read("\n\na,b,c\n1,2,3\n\n4,5,6\n", skip_blank_lines=False)
    assert list(df.columns) == ["a", "b", "c"]
    assert len(df) == 3
    assert missing(df.iloc[1].tolist()) == [True, True, True]


def test_kept_blank_row_of_blanks_is_text(read):
    df = read("a,b\n1,2\n  \n3,4\n", skip_blank_lines=False)
    assert df["a"].tolist()[1] == "  "


def test_kept_blank_rows_count_fields_across_quoted_line_breaks(read):
    df = read('"a\nx",b\n1,2\n\n3,4\n', skip_blank_lines=False)
    assert len(df.columns) == 2
    assert len(df) == 3


@pytest.mark.parametrize(
    "skiprows, expected",
    [
        ([0, 2], (["1", "2"], [[5, 6]])),
        ({1}, (["a", "b"], [[3, 4], [5, 6]])),
        (lambda i: i == 2, (["a", "b"], [[1, 2], [5, 6]])),
        (lambda i: i % 2 == 1, (["a", "b"], [[3, 4]])),
    ],
)
def test_skiprows_collections_and_callables(read, skiprows, expected):
    df = read("a,b\n1,2\n3,4\n5,6\n", skiprows=skiprows)
    columns, data = expected
    assert [str(c) for c in df.columns] == columns
    assert rows(df) == data


def test_skiprows_callable_sees_every_row_number(read):
    seen = []

    def skip(i):
        seen.append(i)
        return False

    read('a,b\n"1\n1",2\n3,4\n', skiprows=skip)
    assert seen == [0, 1, 2]


@pytest.mark.parametrize("skiprows, error", [([-1], OverflowError), ([1.5], TypeError), (["1"], TypeError)])
def test_skiprows_items_are_checked_first(read, skiprows, error):
    with pytest.raises(error):
        read("a\n1\n", skiprows=skiprows)
