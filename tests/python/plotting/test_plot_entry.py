"""DataFrame chart entries (plot, plot_to_svg, plot_to_html, plot_to_file) and style."""
import gc
import math
import pathlib
import re

import pytest

import quorvin as qv

DIV = '<div class="quorvin-plot" style="display:inline-block;max-width:100%;height:auto;">'
RASTER = (
    "saving plot directly to '.{}' requires an external rasterizer; supported vector formats are: "
    ".svg, .html, .htm, .md"
)


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1.0, math.nan, 3.0, 4.0], "b<&>": [2, 3, 4, 5]})


def test_svg_draws_one_line_per_run_with_the_default_title(df):
    svg = df.plot_to_svg()
    assert svg.startswith("<svg ") and svg.endswith("</svg>") and "\n" not in svg
    assert '<text x="56" y="18" fill="#333">DataFrame.plot</text>' in svg
    # "a" breaks at the missing value: one single point, then a line of two points.
    lines = re.findall(r'<polyline points="([^"]*)" fill="none" stroke="(#[0-9a-f]{6})"', svg)
    assert [(len(p.split()), c) for p, c in lines] == [(1, "#4e79a7"), (2, "#4e79a7"), (4, "#f28e2b")]
    # Legend texts are escaped.
    assert ">b&lt;&amp;&gt;</text>" in svg
    # The frame is not changed by drawing.
    assert df.plot_to_svg() == svg


def test_html_wraps_the_svg_without_a_trailing_newline(df):
    html = df.plot_to_html()
    assert html == DIV + "\n" + df.plot_to_svg() + "\n</div>"


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda: qv.DataFrame({"c": ["x", "y"]}), "plot requires numeric values: series 'c' carries Utf8 (Utf8(\"x\"))"),
        (lambda: qv.DataFrame(), "no plottable (non-missing) values in this plot"),
        (lambda: qv.DataFrame({"a": [math.nan, math.inf]}), "no plottable (non-missing) values in this plot"),
    ],
)
def test_chart_refusals_reach_every_entry(tmp_path, build, message):
    frame = build()
    for call in (frame.plot_to_svg, frame.plot_to_html, lambda: frame.plot_to_file(str(tmp_path / "c.svg"))):
        with pytest.raises(ValueError, match=re.escape(message)):
            call()
    assert not (tmp_path / "c.svg").exists()


@pytest.mark.parametrize("name", ["c.svg", "c.SVG", "noext", "c.txt", "dir.d/c"])
def test_file_raw_svg_for_svg_unknown_and_missing_extensions(df, tmp_path, name):
    target = tmp_path / "new" / "deeper" / name  # missing parents are made
    assert df.plot_to_file(str(target)) is None
    assert target.read_text() == df.plot_to_svg()


@pytest.mark.parametrize("name", ["c.html", "c.HTM"])
def test_file_html_page(df, tmp_path, name):
    target = tmp_path / name
    df.plot_to_file(str(target))
    text = target.read_text()
    assert text.startswith('<!DOCTYPE html>\n<html lang="en">\n')
    assert "<title>DataFrame.plot</title>" in text
    assert '<div class="quorvin-plot-container">\n    ' + df.plot_to_svg() + "\n  </div>" in text


@pytest.mark.parametrize("name", ["c.md", "c.Markdown"])
def test_file_markdown_div(df, tmp_path, name):
    target = tmp_path / name
    df.plot_to_file(str(target))
    assert target.read_text() == '<div class="quorvin-plot">\n' + df.plot_to_svg() + "\n</div>\n"


@pytest.mark.parametrize("ext", ["png", "PDF", "jpg", "jpeg"])
def test_file_raster_refused_before_anything_is_written(df, tmp_path, ext):
    target = tmp_path / "sub" / f"c.{ext}"
    with pytest.raises(ValueError, match=re.escape(RASTER.format(ext.lower()))):
        df.plot_to_file(str(target))
    assert not (tmp_path / "sub").exists()


def test_file_write_failure_names_the_path(df, tmp_path):
    with pytest.raises(ValueError, match=re.escape(f"failed to save plot to '{tmp_path}': ")):
        df.plot_to_file(str(tmp_path))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda f, p: f.plot_to_file(pathlib.Path(p)), "argument 'path'"),
        (lambda f, p: f.plot_to_file(3), "argument 'path'"),
        (lambda f, p: f.plot_to_file(), "plot_to_file() missing 1 required positional argument: 'path'"),
        (lambda f, p: f.plot_to_file(p, z=1), "plot_to_file() got an unexpected keyword argument 'z'"),
        (lambda f, p: f.plot_to_file(path=p, dpi=2), "got an unexpected keyword argument 'dpi'"),
        (lambda f, p: f.plot_to_svg(1), "takes no arguments"),
    ],
)
def test_argument_errors_come_before_rendering(df, tmp_path, call, message):
    target = str(tmp_path / "c.svg")
    with pytest.raises(TypeError, match=re.escape(message)):
        call(df, target)
    assert not (tmp_path / "c.svg").exists()


def test_keyword_path_and_text_signatures(df, tmp_path):
    df.plot_to_file(path=str(tmp_path / "k.svg"))
    assert (tmp_path / "k.svg").exists()
    assert qv.DataFrame.plot_to_svg.__text_signature__ == "($self)"
    assert qv.DataFrame.plot_to_html.__text_signature__ == "($self)"
    assert qv.DataFrame.plot_to_file.__text_signature__ == "($self, path)"


def test_plot_accessors_are_new_objects(df):
    first, second = df.plot, df.plot
    assert type(first) is qv.plotting.PlotAccessor
    assert first is not second


def test_style_holds_the_frame_itself(df):
    styler = df.style
    assert styler.data is df
    assert re.fullmatch(r"[0-9a-f]{5}", styler.uuid)
    assert styler.caption is None
    assert type(styler).__name__ == "Styler"
    with pytest.raises(TypeError):
        type(styler)()


def test_a_styler_kept_in_its_frame_is_collected():
    released = []

    class Marker:
        def __del__(self):
            released.append(True)

    frame = qv.DataFrame({"a": [1.0]})
    frame.marker = Marker()
    frame.kept = frame.style  # a cycle through the frame's dictionary
    assert gc.is_tracked(frame.kept)
    del frame
    gc.collect()
    assert released == [True]
