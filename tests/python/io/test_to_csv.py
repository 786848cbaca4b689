import csv
import datetime

import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2], "b": [3.5, float("nan")], "c": ["x", "y,z"]})


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({}, ',a,b,c\n0,1,3.5,x\n1,2,,"y,z"\n'),
        ({"index": False}, 'a,b,c\n1,3.5,x\n2,,"y,z"\n'),
        ({"header": False}, '0,1,3.5,x\n1,2,,"y,z"\n'),
        ({"sep": ";", "na_rep": "NA"}, ";a;b;c\n0;1;3.5;x\n1;2;NA;y,z\n"),
        ({"index_label": False}, 'a,b,c\n0,1,3.5,x\n1,2,,"y,z"\n'),
        ({"index_label": "k"}, 'k,a,b,c\n0,1,3.5,x\n1,2,,"y,z"\n'),
        ({"header": ["A", "B", "C"]}, ',A,B,C\n0,1,3.5,x\n1,2,,"y,z"\n'),
        ({"columns": ["c", "a"]}, ',c,a\n0,x,1\n1,"y,z",2\n'),
        ({"float_format": "%.2f"}, ',a,b,c\n0,1,3.50,x\n1,2,,"y,z"\n'),
        ({"float_format": lambda v: f"<{v}>"}, ',a,b,c\n0,1,<3.5>,x\n1,2,,"y,z"\n'),
        ({"quoting": 1}, '"","a","b","c"\n"0","1","3.5","x"\n"1","2","","y,z"\n'),
        ({"quoting": 2}, '"","a","b","c"\n0,1,3.5,"x"\n1,2,"","y,z"\n'),
        ({"quoting": 3, "escapechar": "\\"}, ",a,b,c\n0,1,3.5,x\n1,2,,y\\,z\n"),
        ({"lineterminator": "\r\n"}, ',a,b,c\r\n0,1,3.5,x\r\n1,2,,"y,z"\r\n'),
        ({"decimal": ",", "sep": ";"}, ";a;b;c\n0;1;3,5;x\n1;2;;y,z\n"),
        ({"chunksize": 1, "errors": "ignore", "encoding": "UTF-8"}, ',a,b,c\n0,1,3.5,x\n1,2,,"y,z"\n'),
    ],
)
def test_layouts(kwargs, expected):
    assert frame().to_csv(**kwargs) == expected


def test_quotes_inside_fields():
    df = qv.DataFrame({"t": ['say "hi"']})
    assert df.to_csv(index=False) == 't\n"say ""hi"""\n'
    # The escaped quote is enough: the field is not quoted for it.
    assert df.to_csv(index=False, doublequote=False, escapechar="\\") == 't\nsay \\"hi\\"\n'
    with pytest.raises(csv.Error, match="^need to escape, but no escapechar set$"):
        df.to_csv(index=False, doublequote=False)
    with pytest.raises(csv.Error, match="^need to escape, but no escapechar set$"):
        qv.DataFrame({"t": ["a,b"]}).to_csv(quoting=3)


def test_lone_empty_field_is_quoted():
    assert qv.DataFrame({"a": [float("nan")]}).to_csv(index=False) == 'a\n""\n'


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"sep": "ab"}, TypeError, '"delimiter" must be a 1-character string'),
        ({"sep": "é"}, TypeError, '"delimiter" must be a 1-character string'),
        ({"header": ["x", "y"]}, ValueError, "Writing 3 cols but got 2 aliases"),
        ({"header": "x"}, TypeError, "Can't extract `str` to `Vec`"),
        ({"mode": "r"}, NotImplementedError, "DataFrame.to_csv(mode=...) is not supported by quorvin yet"),
        ({"encoding": "latin-1"}, NotImplementedError, "DataFrame.to_csv(encoding=...) is not supported by quorvin yet"),
        ({"encoding": ""}, NotImplementedError, "DataFrame.to_csv(encoding=...) is not supported by quorvin yet"),
        ({"quoting": 4}, NotImplementedError, "DataFrame.to_csv(quoting=...) is not supported by quorvin yet"),
        ({"quotechar": "''"}, NotImplementedError, "DataFrame.to_csv(quotechar=...) is not supported by quorvin yet"),
        ({"lineterminator": "\n\n"}, NotImplementedError,
         "DataFrame.to_csv(lineterminator=...) is not supported by quorvin yet"),
        ({"decimal": ""}, NotImplementedError, "DataFrame.to_csv(decimal=...) is not supported by quorvin yet"),
        ({"storage_options": {}}, NotImplementedError,
         "DataFrame.to_csv(storage_options=...) is not supported by quorvin yet"),
        ({"index": 1}, TypeError, None),
        ({"na_rep": None}, TypeError, None),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        frame().to_csv(**kwargs)
    if message is not None:
        assert str(info.value) == message


def test_refusal_comes_before_any_write(tmp_path):
    p = tmp_path / "x.csv"
    with pytest.raises(ValueError):
        frame().to_csv(p, header=["x"])
    assert not p.exists()


def test_missing_column_is_a_key_error():
    with pytest.raises(KeyError):
        frame().to_csv(columns=["zz"])


def test_float_format_errors_propagate():
    def bad(v):
        raise ZeroDivisionError("nope")

    with pytest.raises(ZeroDivisionError):
        frame().to_csv(float_format=bad)


def test_date_format_on_columns_and_index():
    df = qv.DataFrame({"d": [datetime.datetime(2020, 1, 2, 3, 4, 5), None], "v": [1, 2]})
    assert df.to_csv(date_format="%Y/%m") == ",d,v\n0,2020/01,1\n1,,2\n"
    stamps = [datetime.datetime(2020, 1, 2), datetime.datetime(2021, 3, 4)]
    df2 = qv.DataFrame({"v": [1, 2]}, index=stamps)
    assert df2.to_csv(date_format="%Y") == ",v\n2020,1\n2021,2\n"
    # One label that is no datetime: the index is written as it is.
    df3 = qv.DataFrame({"v": [1, 2]}, index=[stamps[0], "x"])
    assert df3.to_csv(date_format="%Y").splitlines()[2] == "x,2"


def test_series():
    assert qv.Series([1, 2]).to_csv() == ",0\n0,1\n1,2\n"
    assert qv.Series([1, 2], name="s").to_csv() == ",s\n0,1\n1,2\n"
    assert qv.Series([1.5], name="s").to_csv(index=False) == "s\n1.5\n"
    with pytest.raises(TypeError, match='"delimiter" must be a 1-character string'):
        qv.Series([1]).to_csv(sep="")
    with pytest.raises(NotImplementedError, match=r"^Series\.to_csv\(mode=\.\.\.\)"):
        qv.Series([1]).to_csv(mode="x")


def test_bool_text_and_int_columns():
    df = qv.DataFrame({"b": [True, False], "i": [-5, 7]})
    assert df.to_csv(index=False) == "b,i\nTrue,-5\nFalse,7\n"


def test_index_label_list_writes_own_header():
    df = frame()
    assert df.to_csv(index_label=["k1", "k2"]).splitlines()[0] == "k1,k2,a,b,c"


def test_large_frame_matches_across_worker_split():
    rng = np.random.default_rng(0)
    a = rng.standard_normal((50_000, 4))
    a[::7, 1] = np.nan
    df = qv.DataFrame({f"c{i}": a[:, i] for i in range(4)})
    text = df.to_csv(index=False)
    lines = text.splitlines()
    assert len(lines) == 50_001
    for r in (0, 7, 12_345, 49_999):
        cells = lines[r + 1].split(",")
        for i in range(4):
            v = a[r, i]
            assert cells[i] == ("" if np.isnan(v) else repr(float(v)))


def test_temporal_and_object_cells():
    utc = datetime.timezone.utc
    df = qv.DataFrame({"t": [datetime.datetime(2020, 1, 1, tzinfo=utc), None],
                       "n": [datetime.datetime(2020, 1, 1, 12, 30), None],
                       "d": [datetime.timedelta(seconds=1.5), None]})
    assert df.to_csv(index=False) == (
        "t,n,d\n2020-01-01 00:00:00+00:00,2020-01-01 12:30:00,0 days 00:00:01.500000\n,,\n")
    assert df.to_csv(index=False, columns=["t"], date_format="%H %z") == "t\n00 +0000\n\"\"\n"


def test_hierarchical_headers():
    df = qv.DataFrame({("a", "x"): [1, 2], ("b", "y"): [3, 4]})
    assert df.to_csv() == ",a,b\n,x,y\n0,1,3\n1,2,4\n"
    assert df.to_csv(index=False) == "a,b\nx,y\n1,3\n2,4\n"
    # A named index adds its own record after the level records.
    assert df.to_csv(index_label="k") == ",a,b\n,x,y\nk,,\n0,1,3\n1,2,4\n"
    assert df.to_csv(header=["p", "q"]) == ",p,q\n0,1,3\n1,2,4\n"


def test_row_multiindex():
    r = qv.DataFrame({"k1": ["p", "q"], "k2": [1, 2], "v": [5.5, 6.5]}).set_index(["k1", "k2"])
    assert r.to_csv() == "k1,k2,v\np,1,5.5\nq,2,6.5\n"
    assert r.to_csv(index_label=["A", "B"]) == "A,B,v\np,1,5.5\nq,2,6.5\n"
    assert r.to_csv(index=False) == "v\n5.5\n6.5\n"


@pytest.mark.parametrize(
    "values, dtype, expected",
    [
        ([1e-05, 1e16, 1e15, 0.0001], None, "1e-05\n1e+16\n1000000000000000.0\n0.0001\n"),
        ([16777216.0, 0.5, 100.0, 3e-05, float("nan")], np.float32, '1.6777216e+07\n0.5\n100.0\n3e-05\n""\n'),
    ],
)
def test_float_texts(values, dtype, expected):
    col = np.array(values, dtype=dtype) if dtype else values
    assert qv.DataFrame({"f": col}).to_csv(index=False) == "f\n" + expected


@pytest.mark.parametrize(
    "stamps, expected",
    [
        (["2024-01-02", "2024-01-03"], "2024-01-02\n2024-01-03\n"),
        (["2024-01-02", "2024-01-03T12:00:00.5", "NaT"],
         "2024-01-02 00:00:00.000\n2024-01-03 12:00:00.500\nNA\n"),
        (["2024-01-02T00:00:00.000001"], "2024-01-02 00:00:00.000001\n"),
        (["1969-12-31T23:59:59.9985"], "1969-12-31 23:59:59.998500\n"),
    ],
)
def test_datetime_columns_share_one_text_form(stamps, expected):
    df = qv.DataFrame({"t": np.array(stamps, dtype="datetime64[ns]")})
    assert df.to_csv(index=False, na_rep="NA") == "t\n" + expected


def test_python_csv_rules():
    lone = qv.DataFrame({"a": [""]})
    assert lone.to_csv(index=False) == 'a\n""\n'
    with pytest.raises(csv.Error, match="^single empty field record must be quoted$"):
        lone.to_csv(index=False, quoting=3)
    mixed = qv.DataFrame({"a": [1.5, "abc", "", -3]})
    assert mixed.to_csv(index=False, quoting=2) == '"a"\n1.5\n"abc"\n""\n-3\n'
    assert qv.DataFrame({"a": [1.5]}).to_csv(sep=".") == '.a\n0."1.5"\n'
    assert qv.DataFrame({"a": [2.5]}).to_csv(decimal=",") == ',a\n0,"2,5"\n'
    assert qv.DataFrame({"a": ["é", "\t"]}).to_csv(index=False) == "a\né\n\t\n"
    assert qv.DataFrame({"a": ["x\ty"]}).to_csv(index=False, sep="\t") == 'a\n"x\ty"\n'


def test_unnamed_row_level_leaves_its_header_field_empty():
    df = qv.DataFrame({"a": [1, 2], "b": ["p", "q"], "x": [1, 2], "y": [3, 4]}).set_index(["a", "b"])
    assert df.to_csv() == "a,b,x,y\n1,p,1,3\n2,q,2,4\n"
    assert df.rename_axis(["a", None]).to_csv() == "a,,x,y\n1,p,1,3\n2,q,2,4\n"


def test_large_frames_match_row_by_row_text():
    n = 60_000
    df = qv.DataFrame({"f": np.arange(n) * 0.25, "s": ["a,b" if i % 3 == 0 else "t" for i in range(n)]})
    text = df.to_csv()
    lines = text.split("\n")
    assert lines[0] == ",f,s" and lines[-1] == "" and len(lines) == n + 2
    for i in (0, 1, 2, 16_383, 16_384, 29_999, 30_000, n - 1):
        s = '"a,b"' if i % 3 == 0 else "t"
        assert lines[i + 1] == f"{i},{repr(i * 0.25)},{s}"
    assert text == "".join(qv.DataFrame({"f": np.arange(a, min(a + 1000, n)) * 0.25,
                                         "s": ["a,b" if i % 3 == 0 else "t" for i in range(a, min(a + 1000, n))]},
                                        index=np.arange(a, min(a + 1000, n))).to_csv(header=(a == 0))
                           for a in range(0, n, 1000))


def test_missing_cells_by_kind():
    df = qv.DataFrame({"p": qv.Series(["2020-01", None]).astype("period[M]"),
                       "d": [datetime.timedelta(1), None],
                       "o": [datetime.datetime(2020, 1, 1), None],
                       "f": [1.5, float("nan")]})
    # A period NaT is the empty text; the other missing cells are na_rep.
    assert df.to_csv(index=False, na_rep="NA") == "p,d,o,f\n2020-01,1 days 00:00:00,2020-01-01,1.5\n,NA,NA,NA\n"
