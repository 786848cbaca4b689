"""read_fwf and read_clipboard: refusals, argument checks and the reads through read_csv."""
import io
import re

import pytest

import quorvin as qv

FIXED = "id  name   score\n1   ann    9.5\n22  bob    7.0\n"


def refusal(text):
    return "^" + re.escape(text + " is not supported by quorvin yet") + "$"


@pytest.mark.parametrize(
    "kwargs, call_form",
    [
        ({"infer_nrows": 50}, "read_fwf(infer_nrows=...)"),
        ({"infer_nrows": 0}, "read_fwf(infer_nrows=...)"),
        ({"delimiter": None}, "read_fwf(delimiter=...)"),
        ({"delimiter": ","}, "read_fwf(delimiter=...)"),
        ({"infer_nrows": 100, "delimiter": " "}, "read_fwf(delimiter=...)"),
    ],
)
def test_read_fwf_refusals(kwargs, call_form, tmp_path):
    with pytest.raises(NotImplementedError, match=refusal(call_form)):
        qv.read_fwf(tmp_path / "missing.txt", **kwargs)


@pytest.mark.parametrize(
    "kwargs, name, kind",
    [
        ({"colspecs": "0-3"}, "colspecs", TypeError),
        ({"widths": "33"}, "widths", TypeError),
        ({"colspecs": 5}, "colspecs", TypeError),
        ({"colspecs": [[0, 3]]}, "colspecs", TypeError),
        ({"colspecs": [(0, 3, 5)]}, "colspecs", TypeError),
        ({"colspecs": [(0, "3")]}, "colspecs", TypeError),
        ({"colspecs": [(0, -3)]}, "colspecs", OverflowError),
        ({"widths": [3, None]}, "widths", TypeError),
        ({"widths": [-1]}, "widths", OverflowError),
        ({"infer_nrows": "100"}, "infer_nrows", TypeError),
    ],
)
def test_read_fwf_argument_types(kwargs, name, kind, tmp_path):
    with pytest.raises(kind, match=f"argument '{name}'"):
        qv.read_fwf(tmp_path / "missing.txt", **kwargs)


def test_read_fwf_checks_come_before_the_source_is_read(tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(FileNotFoundError, match=re.escape(f"'{missing}'")):
        qv.read_fwf(missing, infer_nrows=100, colspecs=[(0, 4)], widths=None)
    (tmp_path / "bad.txt").write_bytes(b"\xff\xfe")
    with pytest.raises(ValueError, match="input is not valid UTF-8"):
        qv.read_fwf(tmp_path / "bad.txt")


@pytest.mark.skip(reason="needs the fixed-width reader")
def test_read_fwf_reads_through_read_csv(tmp_path):
    path = tmp_path / "fixed.txt"
    path.write_text(FIXED)
    out = qv.read_fwf(path, widths=[4, 7, 5])
    assert list(out.columns) == ["id", "name", "score"]
    assert out["id"].tolist() == [1, 22] and out["name"].tolist() == ["ann", "bob"]
    assert qv.read_fwf(io.StringIO(FIXED), colspecs=[(0, 4), (4, 11), (11, 16)]).equals(out)
    assert qv.read_fwf(path).equals(out)  # positions inferred from the text
    no_header = qv.read_fwf(path, widths=[4, 7, 5], header=None)
    assert list(no_header.columns) == [0, 1, 2] and len(no_header) == 3
    # skiprows reaches the converter and read_csv alike; a list reaches read_csv only.
    assert qv.read_fwf(path, widths=[4, 7, 5], skiprows=1, header=None)[1].tolist() == ["ann", "bob"]
    assert qv.read_fwf(path, widths=[4, 7, 5], skiprows=[1])["name"].tolist() == ["bob"]
    assert qv.read_fwf(path, widths=[4, 7, 5], chunksize=1).__class__.__name__ == "TextFileReader"


@pytest.mark.skip(reason="needs the fixed-width reader")
@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"colspecs": [(0, 4)], "widths": [4]}, "fwf error: You must specify only one of 'widths' and 'colspecs'"),
    ],
)
def test_read_fwf_converter_errors(kwargs, text, tmp_path):
    path = tmp_path / "fixed.txt"
    path.write_text(FIXED)
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        qv.read_fwf(path, **kwargs)
    for content, why in (("", "empty input"), ("   \n  \n", "whitespace-only input")):
        path.write_text(content)
        with pytest.raises(ValueError, match=re.escape(f"cannot infer fixed-width colspecs from {why}")):
            qv.read_fwf(path)


@pytest.mark.skip(reason="needs the fixed-width reader")
def test_read_fwf_calls_the_module_read_csv_of_the_moment(monkeypatch):
    seen = []

    def fake_read_csv(buffer, **kwds):
        seen.append((buffer.getvalue(), kwds))
        return "sentinel"

    monkeypatch.setattr(qv, "read_csv", fake_read_csv)
    assert qv.read_fwf(io.StringIO(FIXED), widths=[4, 7, 5], header=0) == "sentinel"
    (text, kwds), = seen
    assert kwds == {"header": 0} and len(text.splitlines()) == 3 and text.count(",") == 6


@pytest.mark.parametrize(
    "kwargs, call_form",
    [
        ({"sep": ","}, "read_clipboard(sep=...)"),
        ({"sep": "\t"}, "read_clipboard(sep=...)"),
        ({"header": None}, "read_clipboard(header=...)"),
        ({"sep": "\\s+", "index_col": 0, "header": None}, "read_clipboard(index_col=...)"),
    ],
)
def test_read_clipboard_refusals(kwargs, call_form):
    with pytest.raises(NotImplementedError, match=refusal(call_form)):
        qv.read_clipboard(**kwargs)


def test_read_clipboard_sep_must_be_text():
    with pytest.raises(TypeError, match="argument 'sep'"):
        qv.read_clipboard(sep=None)


@pytest.mark.skip(reason="needs the clipboard reader")
def test_read_clipboard_without_a_backend(monkeypatch, tmp_path):
    monkeypatch.setenv("PATH", str(tmp_path))  # no clipboard command can be found
    text = "clipboard error: no clipboard backend found (tried wl-paste, xclip, xsel, pbpaste)"
    for kwargs in ({}, {"sep": "\\s+"}):
        with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
            qv.read_clipboard(**kwargs)


@pytest.mark.skip(reason="needs the clipboard reader")
def test_read_clipboard_reads_tab_separated_text(monkeypatch, tmp_path):
    paste = tmp_path / "wl-paste"
    paste.write_text("#!/bin/sh\nprintf 'a\\tb\\n1\\t2\\n'\n")
    paste.chmod(0o755)
    monkeypatch.setenv("PATH", str(tmp_path))
    out = qv.read_clipboard()
    assert list(out.columns) == ["a", "b"] and out["b"].tolist() == [2]
