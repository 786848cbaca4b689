import gzip
import io

import pytest

import quorvin as qv


def test_default_document():
    assert qv.DataFrame({"a": [1]}).to_xml() == (
        "<?xml version='1.0' encoding='utf-8'?>\n<data>\n  <row>\n    <index>0</index>\n    <a>1</a>\n"
        "  </row>\n</data>"
    )


def test_options_shape_the_document():
    df = qv.DataFrame({"a": [1.5, None], "b": ["a<b & c", "x"]})
    df.index.name = "k"
    out = df.to_xml(parser="etree", root_name="r", row_name="e", na_rep="-", elem_cols=["b", "a"])
    assert out == (
        '<?xml version="1.0" encoding="utf-8"?>\n<r>\n'
        "  <e>\n    <k>0</k>\n    <b>a&lt;b &amp; c</b>\n    <a>1.5</a>\n  </e>\n"
        "  <e>\n    <k>1</k>\n    <b>x</b>\n    <a>-</a>\n  </e>\n</r>"
    )
    assert df.to_xml(index=False, xml_declaration=False, elem_cols="a") == (
        "<data>\n  <row>\n    <a>1.5</a>\n  </row>\n  <row>\n    <a/>\n  </row>\n</data>"
    )


def test_elem_cols_missing_column():
    with pytest.raises(KeyError) as info:
        qv.DataFrame({"a": [1]}).to_xml(elem_cols=["zz"])
    assert info.value.args == ("zz",)
    empty = qv.DataFrame({"a": qv.Series([], dtype="int64")})
    assert empty.to_xml(elem_cols=["zz"]) == "<?xml version='1.0' encoding='utf-8'?>\n<data>\n</data>"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"encoding": "latin-1"}, NotImplementedError, "DataFrame.to_xml(encoding=...) is not supported by quorvin yet"),
        ({"pretty_print": False}, NotImplementedError, "DataFrame.to_xml(pretty_print=...) is not supported by quorvin yet"),
        ({"attr_cols": ["a"]}, NotImplementedError, "DataFrame.to_xml(attr_cols=...) is not supported by quorvin yet"),
        ({"prefix": "p"}, NotImplementedError, "DataFrame.to_xml(prefix=...) is not supported by quorvin yet"),
        ({"storage_options": {}}, NotImplementedError, "DataFrame.to_xml(storage_options=...) is not supported by quorvin yet"),
        ({"parser": "html"}, ValueError, "Values for parser can only be lxml or etree."),
        ({"index": 1}, TypeError, None),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        qv.DataFrame({"a": [1]}).to_xml(**kwargs)
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize("encoding", ["UTF-8", "utf8", "Utf-8"])
def test_utf8_spellings_pass(encoding):
    assert qv.DataFrame({"a": [1]}).to_xml(encoding=encoding).startswith("<?xml")


@pytest.mark.parametrize(
    "frame_kwargs, to_xml_kwargs",
    [
        ({"a><x": [1]}, {}),
        ({"1a": [1]}, {}),
        ({"a b": [1]}, {}),
        ({"a": [1]}, {"root_name": "r>"}),
        ({"a": [1]}, {"row_name": ""}),
        ({"a": ["\x01"]}, {}),
        ({"a": [None]}, {"na_rep": "\x00"}),
    ],
)
def test_names_and_values_xml_cannot_hold_are_refused(frame_kwargs, to_xml_kwargs):
    with pytest.raises(ValueError):
        qv.DataFrame(frame_kwargs).to_xml(**to_xml_kwargs)


def test_names_xml_accepts():
    out = qv.DataFrame({"é_1.x-y": ["tab\tok"]}).to_xml(index=False)
    assert "<é_1.x-y>tab\tok</é_1.x-y>" in out


def test_targets(tmp_path):
    df = qv.DataFrame({"a": [1]})
    buf = io.StringIO()
    assert df.to_xml(buf) is None
    assert buf.getvalue() == df.to_xml()
    path = tmp_path / "x.xml"
    df.to_xml(path)
    assert path.read_text() == df.to_xml()
    with pytest.raises(NotImplementedError, match=r"compression=\.\.\."):
        df.to_xml(str(tmp_path / "x.xml.gz"))
    assert not (tmp_path / "x.xml.gz").exists()
    df.to_xml(str(tmp_path / "y.xml.gz"), compression=None)
    assert (tmp_path / "y.xml.gz").read_text() == df.to_xml()
    with pytest.raises(OSError):
        gzip.open(tmp_path / "y.xml.gz").read()
