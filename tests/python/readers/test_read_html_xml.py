import gzip
import io

import pytest

import quorvin as qv

NOT_SUPPORTED = "{}({}=...) is not supported by quorvin yet"
ONE_TABLE = "<table><tr><th>a</th></tr><tr><td>1</td></tr></table>"
TWO_ROWS = "<root><row><v>1</v></row><row><v>2</v></row></root>"


# ---- read_html ----


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"match": "x"}, "match"),
        ({"header": 0}, "header"),
        ({"index_col": 0}, "index_col"),
        ({"skiprows": 1}, "skiprows"),
        ({"attrs": {}}, "attrs"),
        ({"parse_dates": True}, "parse_dates"),
        ({"thousands": "."}, "thousands"),
        ({"decimal": ","}, "decimal"),
        ({"converters": {}}, "converters"),
        ({"na_values": []}, "na_values"),
        ({"keep_default_na": False}, "keep_default_na"),
        ({"extract_links": "all"}, "extract_links"),
        ({"storage_options": {}}, "storage_options"),
        ({"displayed_only": False}, "displayed_only"),
        ({"encoding": "latin-1"}, "encoding"),
        # encoding and displayed_only are tested first, then the others in signature order.
        ({"match": "x", "encoding": "latin-1"}, "encoding"),
        ({"match": "x", "displayed_only": False}, "displayed_only"),
        ({"storage_options": {}, "match": "x"}, "match"),
    ],
)
def test_read_html_refusals(tmp_path, kwargs, name):
    # A missing path shows that the source is not read when a keyword is refused.
    with pytest.raises(NotImplementedError) as err:
        qv.read_html(str(tmp_path / "missing.html"), **kwargs)
    assert str(err.value) == NOT_SUPPORTED.format("read_html", name)


@pytest.mark.parametrize(
    "kwargs, name",
    [({"attrs": []}, "attrs"), ({"parse_dates": 1}, "parse_dates"), ({"thousands": None}, "thousands"),
     ({"match": 1}, "match"), ({"flavor": 1}, "flavor"), ({"converters": 1}, "converters")],
)
def test_read_html_argument_kinds(kwargs, name):
    with pytest.raises(TypeError, match=name):
        qv.read_html("<p></p>", **kwargs)


@pytest.mark.parametrize("encoding", [None, "utf-8", "UTF-8", "utf8", "Utf8"])
def test_read_html_accepted_defaults(encoding):
    with pytest.raises(ValueError, match="^No tables found$"):
        qv.read_html("<p>no table here</p>", encoding=encoding, flavor="bs4", match=".+", thousands=",")


def test_read_html_sources(tmp_path):
    for url in ("http://example.com/t.html", "https://example.com/t.html"):
        with pytest.raises(NotImplementedError) as err:
            qv.read_html(url)
        assert str(err.value) == "read_html(<url>) is not supported by quorvin yet"
    # With a leading blank the text is a path, and that path does not exist.
    with pytest.raises(FileNotFoundError):
        qv.read_html(" http://example.com/t.html")
    # A text with leading white space before "<" is a document, not a path.
    with pytest.raises(ValueError, match="^No tables found$"):
        qv.read_html("\n  <div>tab le</div>")
    path = tmp_path / "page.html"
    path.write_text("<html><body><p>none</p></body></html>")
    for source in (path, str(path), path.read_bytes(), io.BytesIO(path.read_bytes())):
        with pytest.raises(ValueError, match="^No tables found$"):
            qv.read_html(source)
    (tmp_path / "bad.html").write_bytes(b"<p>\xff</p>")
    with pytest.raises(ValueError, match="not valid UTF-8"):
        qv.read_html(tmp_path / "bad.html")


@pytest.mark.skip(reason="needs the HTML reader")
def test_read_html_tables(tmp_path):
    frames = qv.read_html(ONE_TABLE)
    assert isinstance(frames, list) and len(frames) == 1
    assert frames[0].columns.tolist() == ["a"]
    capitals = qv.read_html("  " + ONE_TABLE.upper())
    assert len(capitals) == 1
    path = tmp_path / "t.html.gz"
    path.write_bytes(gzip.compress((ONE_TABLE * 2).encode()))
    assert len(qv.read_html(path)) == 2


# ---- read_xml ----


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"namespaces": {}}, "namespaces"),
        ({"elems_only": True}, "elems_only"),
        ({"attrs_only": True}, "attrs_only"),
        ({"names": ["a"]}, "names"),
        ({"dtype": "str"}, "dtype"),
        ({"converters": {}}, "converters"),
        ({"parse_dates": ["a"]}, "parse_dates"),
        ({"stylesheet": "s.xsl"}, "stylesheet"),
        ({"iterparse": {}}, "iterparse"),
        ({"storage_options": {}}, "storage_options"),
        ({"dtype_backend": "numpy_nullable"}, "dtype_backend"),
        ({"encoding": "latin-1"}, "encoding"),
        ({"compression": "gzip"}, "compression"),
        ({"compression": "gzip", "encoding": "latin-1"}, "encoding"),
        ({"namespaces": {}, "compression": "zip"}, "compression"),
        ({"dtype_backend": "x", "names": ["a"]}, "names"),
    ],
)
def test_read_xml_refusals(tmp_path, kwargs, name):
    with pytest.raises(NotImplementedError) as err:
        qv.read_xml(str(tmp_path / "missing.xml"), **kwargs)
    assert str(err.value) == NOT_SUPPORTED.format("read_xml", name)


def test_read_xml_compression_follows_the_path(tmp_path):
    for name in ("a.xml.gz", "a.bz2", "a.zip", "a.xz", "a.zst", "a.tar", "a.tgz"):
        with pytest.raises(NotImplementedError) as err:
            qv.read_xml(tmp_path / name)
        assert str(err.value) == NOT_SUPPORTED.format("read_xml", "compression")
    # The ending is compared as written: capitals are a plain path.
    with pytest.raises(FileNotFoundError):
        qv.read_xml(tmp_path / "a.XML.GZ")
    # A file object has no path to test.
    with pytest.raises(ValueError, match="^xml document has no row elements$"):
        qv.read_xml(io.StringIO("<root/>"))


def test_read_xml_argument_kinds():
    with pytest.raises(TypeError):
        qv.read_xml(b"<root/>")
    for kwargs, name in [({"encoding": None}, "encoding"), ({"compression": None}, "compression"),
                         ({"xpath": 1}, "xpath"), ({"elems_only": 1}, "elems_only"), ({"namespaces": []}, "namespaces")]:
        with pytest.raises(TypeError, match=name):
            qv.read_xml("<root/>", **kwargs)


@pytest.mark.parametrize(
    "xpath, shown",
    [
        ("/root/row", '"/root/row"'),
        ("//row[1]", '"//row[1]"'),
        ("row", '"row"'),
        ("/", '"/"'),
        ("", '""'),
        (".//", '".//"'),
        ("//", '"//"'),
        ("./", '"./"'),
        ("//a b", '"//a b"'),
        ("//*", '"//*"'),
        ('//a"b', '"//a\\"b"'),
        ("//a\\b", '"//a\\\\b"'),
        ("//a\tb", '"//a\\tb"'),
    ],
)
def test_read_xml_xpath_refusals(xpath, shown):
    with pytest.raises(NotImplementedError) as err:
        qv.read_xml(TWO_ROWS, xpath=xpath)
    assert str(err.value) == "read_xml(xpath={}) is not supported by quorvin yet".format(shown)


@pytest.mark.parametrize(
    "document",
    ["<root/>", "<root></root>", '<?xml version="1.0"?><!-- <row> --><root />', "<root>text only</root>", ""],
)
def test_read_xml_document_without_row_elements(document):
    with pytest.raises(ValueError) as err:
        qv.read_xml(document if document else io.StringIO(document))
    assert str(err.value) == "xml document has no row elements"


@pytest.mark.skip(reason="needs the XML reader")
def test_read_xml_rows(tmp_path):
    for xpath in ("./*", "//row", ".//row", "./row"):
        frame = qv.read_xml(TWO_ROWS, xpath=xpath)
        assert frame["v"].tolist() == [1, 2]
    path = tmp_path / "rows.xml"
    path.write_text(TWO_ROWS)
    assert len(qv.read_xml(path, xpath="//row")) == 2
    assert len(qv.read_xml("<r><é-1.x>1</é-1.x></r>", xpath="//é-1.x")) == 1
