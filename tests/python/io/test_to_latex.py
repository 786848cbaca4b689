import io

import pytest

import quorvin as q

NOT_SUPPORTED = " is not supported by quorvin yet"


@pytest.fixture
def frame():
    return q.DataFrame({"a": [1, 2], "b": [3.5, None], "c": ["x_y", "50%"]})


def test_layout_alignment_and_missing(frame):
    assert frame.to_latex() == (
        "\\begin{tabular}{lrrl}\n\\toprule\n & a & b & c \\\\\n\\midrule\n"
        "0 & 1 & 3.5 & x_y \\\\\n1 & 2 & NaN & 50% \\\\\n\\bottomrule\n\\end{tabular}\n"
    )


def test_index_false_na_rep_and_columns(frame):
    text = frame.to_latex(index=False, na_rep="-", columns=["b"])
    assert text.startswith("\\begin{tabular}{r}\n")
    assert "\n3.5 \\\\\n- \\\\\n" in text


def test_escape():
    frame = q.DataFrame({"a_b": ["\\ ^ ~ # $ % & _ { }", "x\ny"]})
    plain = frame.to_latex()
    assert frame.to_latex(escape=False) == plain
    escaped = frame.to_latex(escape=True)
    assert " & a\\_b \\\\" in escaped
    assert (
        "\\textbackslash{} \\textasciicircum{} \\textasciitilde{} \\# \\$ \\% \\& \\_ \\{ \\}" in escaped
    )
    assert "1 & x y \\\\" in escaped


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"header": False}, "to_latex(header=False)"),
        ({"caption": "x"}, "to_latex(caption=...)"),
    ],
)
def test_refusals(frame, kwargs, message):
    with pytest.raises(NotImplementedError, match=None) as info:
        frame.to_latex(**kwargs)
    assert str(info.value) == message + NOT_SUPPORTED


def test_none_keyword_skipped_and_type_errors(frame):
    assert frame.to_latex(caption=None) == frame.to_latex()
    with pytest.raises(TypeError):
        frame.to_latex(columns="a")
    with pytest.raises(KeyError):
        frame.to_latex(columns=["zz"])
    with pytest.raises(TypeError, match="header"):
        frame.to_latex(header=1)
    with pytest.raises(TypeError, match="escape"):
        frame.to_latex(escape="yes")


def test_targets(frame, tmp_path):
    calls = []

    class Sink:
        def write(self, text):
            calls.append(text)
            return 99

    assert frame.to_latex(Sink()) is None
    assert calls == [frame.to_latex()]
    buf = io.StringIO()
    assert frame.to_latex(buf) is None
    assert buf.getvalue() == frame.to_latex()
    path = tmp_path / "t.tex"
    assert frame.to_latex(str(path)) is None
    assert path.read_text() == frame.to_latex()
    assert frame.to_latex(path) is None  # path-like
    with pytest.raises(FileNotFoundError):
        frame.to_latex(str(tmp_path / "missing" / "t.tex"))


def test_series():
    assert " & 0 \\\\" in q.Series([1, 2]).to_latex()
    assert " & x \\\\" in q.Series([1.5], name="x").to_latex()
    with pytest.raises(NotImplementedError, match=r"to_latex\(header=False\)"):
        q.Series([1]).to_latex(header=False)
