import io
import re
import zipfile

import pytest

import quorvin as qv

NOT_SUPPORTED = "ExcelWriter({}=...) is not supported by quorvin yet"


def _sheet_names(content):
    with zipfile.ZipFile(io.BytesIO(content)) as book:
        workbook = book.read("xl/workbook.xml").decode()
    return re.findall(r'<sheet [^>]*name="([^"]*)"', workbook)


def _frame():
    return qv.DataFrame({"a": [1, 2], "b": ["x", "y"]})


def test_with_block_writes_the_pending_sheets_in_order(tmp_path):
    path = tmp_path / "book.xlsx"
    with qv.ExcelWriter(path) as writer:
        _frame().to_excel(writer, sheet_name="a")
        _frame().to_excel(writer, sheet_name="b")
        assert writer.sheets == {"a": None, "b": None}
        assert not path.exists()
    assert writer.sheets == {}
    assert _sheet_names(path.read_bytes()) == ["a", "b"]


def test_close_without_sheets_and_closing_twice(tmp_path):
    path = tmp_path / "empty.xlsx"
    writer = qv.ExcelWriter(str(path))
    with pytest.raises(IndexError) as err:
        writer.close()
    assert str(err.value) == "At least one sheet must be visible"
    assert not path.exists()
    # The failed close still closed the writer.
    with pytest.raises(ValueError, match="^I/O operation on closed file$"):
        writer.close()
    with pytest.raises(ValueError, match="^I/O operation on closed file$"):
        _frame().to_excel(writer, sheet_name="late")
    assert writer.sheets == {}


def test_close_inside_the_with_block(tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(ValueError, match="^I/O operation on closed file$"):
        with qv.ExcelWriter(path) as writer:
            _frame().to_excel(writer)
            assert writer.close() is None
            assert path.exists()
    assert _sheet_names(path.read_bytes()) == ["Sheet1"]


def test_exit_never_suppresses_and_returns_false(tmp_path):
    writer = qv.ExcelWriter(None)
    _frame().to_excel(writer)
    with pytest.raises(KeyError, match="boom"):
        with writer:
            raise KeyError("boom")
    writer = qv.ExcelWriter(None)
    _frame().to_excel(writer)
    assert writer.__exit__() is False
    writer = qv.ExcelWriter(None)
    _frame().to_excel(writer)
    assert writer.__exit__(_exc_type=None, _exc=None, _traceback=None) is False


def test_buffer_gets_one_write_with_the_whole_workbook():
    class Sink:
        def __init__(self):
            self.calls = []

        def write(self, data):
            self.calls.append(data)

    sink = Sink()
    with qv.ExcelWriter(sink) as writer:
        _frame().to_excel(writer, sheet_name="one")
        qv.Series([1.5, 2.5], name="s").to_excel(writer, sheet_name="two")
    assert len(sink.calls) == 1
    assert isinstance(sink.calls[0], bytes)
    assert _sheet_names(sink.calls[0]) == ["one", "two"]

    buffer = io.BytesIO()
    with qv.ExcelWriter(buffer) as writer:
        _frame().to_excel(writer)
    assert _sheet_names(buffer.getvalue()) == ["Sheet1"]


def test_none_path_discards_and_dropped_writer_writes_nothing(tmp_path):
    writer = qv.ExcelWriter(None)
    _frame().to_excel(writer)
    assert writer.close() is None
    path = tmp_path / "dropped.xlsx"
    writer = qv.ExcelWriter(path)
    _frame().to_excel(writer)
    del writer
    assert not path.exists()


def test_same_sheet_twice_is_refused():
    writer = qv.ExcelWriter(None)
    _frame().to_excel(writer, sheet_name="s")
    with pytest.raises(NotImplementedError):
        _frame().to_excel(writer, sheet_name="s")
    assert writer.sheets == {"s": None}


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"mode": "a"}, "mode"),
        ({"mode": "W"}, "mode"),
        ({"date_format": "%Y"}, "date_format"),
        ({"datetime_format": "%Y"}, "datetime_format"),
        ({"storage_options": {}}, "storage_options"),
        ({"mode": "a", "date_format": "%Y"}, "mode"),
        ({"storage_options": {}, "datetime_format": "%Y"}, "datetime_format"),
    ],
)
def test_constructor_refusals(kwargs, name):
    with pytest.raises(NotImplementedError) as err:
        qv.ExcelWriter("book.xlsx", **kwargs)
    assert str(err.value) == NOT_SUPPORTED.format(name)


def test_constructor_accepts_what_it_ignores():
    writer = qv.ExcelWriter(None, engine="xlsxwriter", mode="w", if_sheet_exists="replace",
                            engine_kwargs={"options": {"strings_to_numbers": True}}, date_format=None)
    assert writer.sheets == {}
    for kwargs, name in [({"mode": 1}, "mode"), ({"mode": None}, "mode"), ({"storage_options": 3}, "storage_options"),
                         ({"engine_kwargs": []}, "engine_kwargs"), ({"engine": 1}, "engine"),
                         ({"date_format": 1}, "date_format")]:
        with pytest.raises(TypeError, match=name):
            qv.ExcelWriter(None, **kwargs)
    with pytest.raises(TypeError):
        qv.ExcelWriter()


def test_missing_folder_fails_and_leaves_the_writer_closed(tmp_path):
    writer = qv.ExcelWriter(tmp_path / "no" / "book.xlsx")
    _frame().to_excel(writer)
    with pytest.raises(FileNotFoundError):
        writer.close()
    with pytest.raises(ValueError, match="^I/O operation on closed file$"):
        writer.close()
