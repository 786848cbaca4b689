import datetime
import io

import pytest

import quorvin as qv

NOT_SUPPORTED = "{}({}=...) is not supported by quorvin yet"
needs_reader = pytest.mark.skip(reason="needs the xlsx reader")


# ---- arguments and refusals ----


@pytest.mark.parametrize(
    "kwargs, exc, name",
    [
        ({"sheet_name": ["a"]}, TypeError, "sheet_name"),
        ({"sheet_name": 1.5}, TypeError, "sheet_name"),
        ({"sheet_name": -1}, OverflowError, "sheet_name"),
        ({"header": -1}, OverflowError, "header"),
        ({"header": "0"}, TypeError, "header"),
        ({"names": "abc"}, TypeError, "names"),
        ({"names": [1, 2]}, TypeError, "names"),
        ({"usecols": "a"}, TypeError, "usecols"),
        ({"usecols": [0, 1]}, TypeError, "usecols"),
        ({"nrows": -2}, OverflowError, "nrows"),
        ({"nrows": "3"}, TypeError, "nrows"),
    ],
)
def test_read_excel_argument_errors_come_first(tmp_path, kwargs, exc, name):
    # An unknown keyword and a missing file are both later than the conversion.
    with pytest.raises(exc, match=name):
        qv.read_excel(tmp_path / "missing.xlsx", foo=1, **kwargs)


def test_read_excel_keyword_walk(tmp_path):
    missing = tmp_path / "missing.xlsx"
    with pytest.raises(NotImplementedError) as err:
        qv.read_excel(missing, engine="openpyxl", foo=1, bar=2)
    assert str(err.value) == NOT_SUPPORTED.format("read_excel", "foo")
    # None values and any engine pass the walk and reach the source.
    with pytest.raises(FileNotFoundError):
        qv.read_excel(missing, foo=None, engine="anything")
    with pytest.raises(FileNotFoundError):
        qv.read_excel(str(missing), sheet_name=None, header=None, names=["a"], usecols=["a"], nrows=0)


@pytest.mark.parametrize(
    "skiprows, exc, text",
    [
        (lambda row: False, NotImplementedError, "read_excel(skiprows=<callable>) is not supported by quorvin yet"),
        (-1, TypeError, "'int' object is not iterable"),
        (1.5, TypeError, "'float' object is not iterable"),
    ],
)
def test_read_excel_skiprows_refusals(skiprows, exc, text):
    with pytest.raises(exc) as err:
        qv.read_excel(b"any bytes", skiprows=skiprows)
    assert str(err.value) == text


def test_read_excel_skiprows_items_must_be_counts():
    with pytest.raises(OverflowError, match="skiprows"):
        qv.read_excel(b"any bytes", skiprows=[0, -1])
    with pytest.raises(TypeError, match="skiprows"):
        qv.read_excel(b"any bytes", skiprows=["a"])


def test_skiprows_is_checked_after_the_source(tmp_path):
    with pytest.raises(FileNotFoundError):
        qv.read_excel(tmp_path / "missing.xlsx", skiprows=lambda row: True)


@pytest.mark.parametrize(
    "source, kwargs, name",
    [
        (b"PK", {}, "<buffer>"),
        (io.BytesIO(b"PK"), {}, "<buffer>"),
        (None, {}, "<buffer>"),
        ("book.xlsx", {"storage_options": {}}, "storage_options=..."),
        ("book.xlsx", {"storage_options": {"a": 1}, "engine_kwargs": {"b": 1}}, "storage_options=..."),
        ("book.xlsx", {"engine_kwargs": {"b": 1}}, "engine_kwargs=..."),
        # The keyword refusals come before the path test.
        (b"PK", {"engine_kwargs": {"b": 1}}, "engine_kwargs=..."),
    ],
)
def test_excel_file_refusals(source, kwargs, name):
    with pytest.raises(NotImplementedError) as err:
        qv.ExcelFile(source, **kwargs)
    assert str(err.value) == "ExcelFile({}) is not supported by quorvin yet".format(name)


def test_excel_file_arguments(tmp_path):
    missing = tmp_path / "missing.xlsx"
    with pytest.raises(FileNotFoundError):
        qv.ExcelFile(missing, engine="openpyxl", engine_kwargs={})
    with pytest.raises(FileNotFoundError):
        qv.ExcelFile(str(tmp_path / "missing.xlsx.gz"))
    for kwargs, name in [({"storage_options": 1}, "storage_options"), ({"engine_kwargs": []}, "engine_kwargs"),
                         ({"engine": 1}, "engine")]:
        with pytest.raises(TypeError, match=name):
            qv.ExcelFile(missing, **kwargs)
    with pytest.raises(TypeError):
        qv.ExcelFile()


# ---- reading ----


def _frame(**columns):
    return qv.DataFrame(columns)


@pytest.fixture
def book(tmp_path):
    path = tmp_path / "book.xlsx"
    with qv.ExcelWriter(path) as writer:
        _frame(a=[1, 2, 3], b=[1.0, 1.5, None], c=["x", "y", "z"]).to_excel(writer, sheet_name="data", index=False)
        _frame(k=[10, 20]).to_excel(writer, sheet_name="other", index=False)
    return path


@needs_reader
def test_read_excel_sheet_selection(book):
    first = qv.read_excel(book)
    assert list(first.columns) == ["a", "b", "c"]
    assert first["a"].tolist() == [1, 2, 3]
    everything = qv.read_excel(book, sheet_name=None)
    assert list(everything) == ["data", "other"]
    assert everything["other"]["k"].tolist() == [10, 20]
    assert qv.read_excel(book, sheet_name=1)["k"].tolist() == [10, 20]
    assert qv.read_excel(book.read_bytes(), sheet_name="other")["k"].tolist() == [10, 20]
    with pytest.raises(ValueError) as err:
        qv.read_excel(book, sheet_name=5)
    assert str(err.value) == "Worksheet index 5 not found"
    with pytest.raises(ValueError) as err:
        qv.read_excel(book, sheet_name="Other")
    assert str(err.value) == "Worksheet named 'Other' not found"


@needs_reader
def test_read_excel_rows_and_labels(book):
    headerless = qv.read_excel(book, header=None)
    assert list(headerless.columns) == [0, 1, 2]
    assert headerless[0].tolist() == ["a", 1, 2, 3]
    indexed = qv.read_excel(book, header=None, index_col=0)
    assert indexed.index.name == 0
    assert qv.read_excel(book, skiprows=2, header=None)[0].tolist() == [2, 3]
    # The header moves down to sheet row 2, leaving one data row.
    moved = qv.read_excel(book, skiprows=2)
    assert len(moved) == 1 and moved.iloc[0].tolist()[2] == "z"
    assert qv.read_excel(book, skiprows=[0, 2], header=None)[0].tolist() == [1, 3]
    assert qv.read_excel(book, nrows=1)["a"].tolist() == [1]
    assert sorted(qv.read_excel(book, usecols=["c", "a"]).columns) == ["a", "c"]


@needs_reader
def test_read_excel_dtype(book):
    texts = qv.read_excel(book, dtype={"b": "str", "nothere": "int64", 99: "int64"})
    assert texts["b"].tolist()[:2] == ["1", "1.5"]
    assert qv.isna(texts["b"].tolist()[2])
    assert qv.read_excel(book, dtype={0: "float64"})["a"].tolist() == [1.0, 2.0, 3.0]
    with pytest.raises(ValueError) as err:
        qv.read_excel(book, dtype="int64")
    assert str(err.value) == "Unable to convert column c to type int64 (sheet: 0)"


@needs_reader
def test_read_excel_index_col_errors_name_the_sheet(book):
    with pytest.raises(KeyError) as err:
        qv.read_excel(book, sheet_name="data", index_col=7)
    assert err.value.args[0] == "index_col 7 (sheet: data)"
    assert qv.read_excel(book, index_col="c").index.tolist() == ["x", "y", "z"]


@needs_reader
def test_read_excel_dates_become_objects(tmp_path):
    path = tmp_path / "dates.xlsx"
    values = qv.Series([datetime.datetime(2024, 1, 2), 3.0, None], dtype=object)
    with qv.ExcelWriter(path) as writer:
        qv.DataFrame({"d": values}).to_excel(writer, index=False)
    column = qv.read_excel(path)["d"].tolist()
    assert isinstance(column[0], datetime.datetime) and column[1] == 3 and isinstance(column[1], int)
    assert qv.isna(column[2])


@needs_reader
def test_excel_file(book):
    with qv.ExcelFile(book, engine_kwargs={}) as workbook:
        assert workbook.sheet_names == ["data", "other"]
        assert workbook.close() is None
        assert workbook.parse(sheet_name="other")["k"].tolist() == [10, 20]
        with pytest.raises(NotImplementedError, match=r"read_excel\(foo="):
            workbook.parse(foo=1)
    with pytest.raises(RuntimeError, match="inside"):
        with qv.ExcelFile(book):
            raise RuntimeError("inside")


@needs_reader
def test_unreadable_workbook():
    with pytest.raises(ValueError, match="^excel error: "):
        qv.read_excel(b"not a workbook")
    with pytest.raises(ValueError, match="^excel error: "):
        qv.read_excel(io.BytesIO(b"not a workbook"))
