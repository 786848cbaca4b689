import io
import xml.etree.ElementTree as ET
import zipfile

import pytest

import quorvin as q

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
NOT_SUPPORTED = " is not supported by quorvin yet"


def read_workbook(data):
    """Sheet name -> rows of {cell ref: (type, text)}."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        assert z.testzip() is None
        book = ET.fromstring(z.read("xl/workbook.xml"))
        names = [s.get("name") for s in book.find("m:sheets", NS)]
        out = {}
        for i, name in enumerate(names, 1):
            sheet = ET.fromstring(z.read(f"xl/worksheets/sheet{i}.xml"))
            rows = []
            for row in sheet.find("m:sheetData", NS):
                cells = {}
                for c in row:
                    if c.get("t") == "inlineStr":
                        cells[c.get("r")] = ("s", c.find("m:is/m:t", NS).text or "")
                    else:
                        cells[c.get("r")] = (c.get("t") or "n", c.find("m:v", NS).text)
                rows.append(cells)
            out[name] = rows
    return out


@pytest.fixture
def frame():
    return q.DataFrame({"a": [1, 2], "b": [2.5, None], "c": ["x<&>", "y"], "d": [True, False]})


def test_one_sheet_workbook(frame):
    buf = io.BytesIO()
    assert frame.to_excel(buf) is None
    book = read_workbook(buf.getvalue())
    assert list(book) == ["Sheet1"]
    rows = book["Sheet1"]
    assert rows[0] == {"B1": ("s", "a"), "C1": ("s", "b"), "D1": ("s", "c"), "E1": ("s", "d")}
    assert rows[1] == {
        "A2": ("s", "0"),
        "B2": ("n", "1"),
        "C2": ("n", "2.5"),
        "D2": ("s", "x<&>"),
        "E2": ("b", "1"),
    }
    assert "C3" not in rows[2]  # missing value: empty cell


def test_options(frame, tmp_path):
    path = tmp_path / "t.xlsx"
    frame.to_excel(str(path), sheet_name="S", columns=["c", "a"], index_label="row", engine="anything")
    rows = read_workbook(path.read_bytes())["S"]
    assert rows[0] == {"A1": ("s", "row"), "B1": ("s", "c"), "C1": ("s", "a")}
    frame.to_excel(path, header=False, index=False)
    rows = read_workbook(path.read_bytes())["Sheet1"]
    assert len(rows) == 2
    assert rows[0]["A1"] == ("n", "1")


def test_series_sheet():
    buf = io.BytesIO()
    q.Series([7]).to_excel(buf)
    assert read_workbook(buf.getvalue())["Sheet1"][0] == {"B1": ("s", "0")}


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"na_rep": "-"}, "to_excel(na_rep/float_format=...)"),
        ({"float_format": "%.2f"}, "to_excel(na_rep/float_format=...)"),
        ({"startrow": 1}, "to_excel(startrow=...)"),
    ],
)
def test_refusals_write_nothing(frame, tmp_path, kwargs, message):
    path = tmp_path / "t.xlsx"
    with pytest.raises(NotImplementedError) as info:
        frame.to_excel(str(path), **kwargs)
    assert str(info.value) == message + NOT_SUPPORTED
    assert not path.exists()


def test_argument_errors(frame):
    buf = io.BytesIO()
    frame.to_excel(buf, startrow=None)  # a keyword given None is skipped
    with pytest.raises(TypeError):
        frame.to_excel(buf, columns="a")
    with pytest.raises(KeyError):
        frame.to_excel(buf, columns=["zz"])
    with pytest.raises(TypeError, match="sheet_name"):
        frame.to_excel(buf, sheet_name=1)
    with pytest.raises(ValueError, match="sheetname"):
        frame.to_excel(buf, sheet_name="a/b")
    with pytest.raises(ValueError, match="control character"):
        q.DataFrame({"a": ["x\x01"]}).to_excel(io.BytesIO())


def test_excel_writer_queues_sheets(frame, tmp_path):
    path = tmp_path / "w.xlsx"
    writer = q.ExcelWriter(str(path))
    frame.to_excel(writer, sheet_name="A")
    q.Series([1], name="s").to_excel(writer, sheet_name="B")
    with pytest.raises(NotImplementedError) as info:
        frame.to_excel(writer, sheet_name="A")
    assert str(info.value) == (
        "to_excel into a sheet this ExcelWriter already wrote (dizuro overlays the cells)" + NOT_SUPPORTED
    )
    frame.to_excel(writer, sheet_name="a")  # names are case-sensitive
    assert not path.exists()  # nothing is written before close
    writer.close()
    book = read_workbook(path.read_bytes())
    assert list(book) == ["A", "B", "a"]
    assert book["B"][0] == {"B1": ("s", "s")}
    with pytest.raises(ValueError, match="I/O operation on closed file"):
        frame.to_excel(writer, sheet_name="C")
    with pytest.raises(ValueError, match="I/O operation on closed file"):
        writer.close()  # a writer is closed once


def test_excel_writer_context_and_refusals(frame, tmp_path):
    path = tmp_path / "w.xlsx"
    with q.ExcelWriter(path) as writer:
        frame.to_excel(writer)
    assert list(read_workbook(path.read_bytes())) == ["Sheet1"]
    with pytest.raises(NotImplementedError, match=r"ExcelWriter\(mode=\.\.\.\)"):
        q.ExcelWriter(str(path), mode="a")
