import re

import pytest

import quorvin as qv

REFUSED = "plotting arguments (quorvin draws a default SVG, not matplotlib) is not supported by quorvin yet"


def bars(svg):
    """(x, y, width, height, fill) of every histogram bar."""
    return [
        (float(x), float(y), float(w), float(h), f)
        for x, y, w, h, f in re.findall(
            r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="(#\w+)" stroke="white"/>', svg
        )
    ]


def boxes(svg):
    """(x, y, width, height, fill) of every box."""
    return [
        (float(x), float(y), float(w), float(h), f)
        for x, y, w, h, f in re.findall(
            r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="(#\w+)" fill-opacity="0.35"',
            svg,
        )
    ]


def title(svg):
    return re.search(r'<text x="56" y="18" fill="#333">([^<]*)</text>', svg).group(1)


@pytest.mark.parametrize(
    "call",
    [
        lambda: qv.Series([1.0]).hist(bins=3),
        lambda: qv.Series([1.0]).hist(None),
        lambda: qv.Series([1.0]).hist(color=None),
        lambda: qv.DataFrame({"a": [1]}).hist(figsize=None),
        lambda: qv.DataFrame({"a": [1]}).boxplot(column="a"),
    ],
)
def test_styling_arguments_refused(call):
    with pytest.raises(NotImplementedError) as info:
        call()
    assert str(info.value) == REFUSED


def test_series_hist_bins_and_title():
    r = qv.Series([0.0, 9.99, 10.0, 5.0], name="a").hist()
    assert repr(r) == "<Quorvin Plot: kind=hist>"
    svg = r.to_svg()
    assert title(svg) == "histogram (a)"
    # 10 bins over [0, 10]: 0 in the first, 5 in the sixth, 9.99 and 10 in the last.
    step = 0.85 * 568 / 10
    got = {round((x - 56) / step): h for x, _, _, h, _ in bars(svg)}
    assert got == {0: 164.0, 5: 164.0, 9: 328.0}
    labels = re.findall(r'<text x="[\d.]+" y="372.00"[^>]*>([^<]*)</text>', svg)
    assert labels[:2] == ["0.5000", "2.5000"]


def test_single_value_fills_the_middle_bin():
    (bar,) = bars(qv.Series([3]).hist().to_svg())
    x, y, w, h, _ = bar
    assert (h, y) == (328.0, 30.0)
    assert x == pytest.approx(56 + 5 * 0.85 * 568 / 10, abs=0.005)


def test_frame_hist_one_band_per_column():
    df = qv.DataFrame({"a": [1.0, 2.0], "b": [3.0, None]})
    r = df.hist()
    svg = r.to_svg()
    assert title(svg) == "histogram (a)"
    by_fill = {}
    for x, _, w, _, fill in bars(svg):
        by_fill.setdefault(fill, []).append((x, x + w))
    first, second = by_fill["#4e79a7"], by_fill["#f28e2b"]
    assert all(56 <= lo and hi <= 340 for lo, hi in first)
    assert all(340 <= lo and hi <= 624 for lo, hi in second)


def test_boxplot_statistics_and_dropped_series():
    df = qv.DataFrame({"e": [None, None], "v": [1.0, 4.0]})
    df2 = qv.DataFrame({"v": [1, 2, 3, 4]})
    r = df2.boxplot()
    assert repr(r) == "<Quorvin Plot: kind=box>"
    svg = r.to_svg()
    assert title(svg) == "boxplot (v)"
    ((x, y, w, h, fill),) = boxes(svg)
    # q3 = 3.25 and q1 = 1.75 over the range [1, 4].
    assert y == pytest.approx((4 - 3.25) / 3 * 328 + 30, abs=0.005)
    assert h == pytest.approx(1.5 / 3 * 328, abs=0.01)
    # A series with no finite value is left out; the other keeps its colour.
    ((x, _, w, _, fill),) = boxes(df.boxplot().to_svg())
    assert (x, w, fill) == (56 + 284 - 142, 284.0, "#f28e2b")


def test_single_value_box_is_flat():
    ((_, _, _, h, _),) = boxes(qv.DataFrame({"a": [5.0]}).boxplot().to_svg())
    assert h == 0.5


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: qv.Series([None, float("nan")], dtype="float64").hist(), "no plottable (non-missing) values in this histogram"),
        (lambda: qv.DataFrame({"a": [float("nan")]}).boxplot(), "no plottable (non-missing) values in this boxplot"),
    ],
)
def test_nothing_to_draw(call, message):
    with pytest.raises(Exception, match=re.escape(message)):
        call()


def test_charts_are_deterministic():
    s = qv.Series([3, 1, 2], name="x")
    assert s.hist().to_svg() == s.hist().to_svg()
    assert s.plot_to_svg() == s.plot_to_svg()


def test_series_default_chart_text_and_files(tmp_path):
    s = qv.Series([1, 3, 2], name="x")
    svg = s.plot_to_svg()
    assert svg.startswith("<svg ") and svg.endswith("</svg>")
    assert s.plot_to_html() == (
        '<div class="quorvin-plot" style="display:inline-block;max-width:100%;height:auto;">\n' + svg + "\n</div>"
    )
    for name in ["a.SVG", "b.txt"]:
        assert s.plot_to_file(str(tmp_path / name)) is None
        assert (tmp_path / name).read_text() == svg
    with pytest.raises(Exception, match=r"saving plot directly to '\.png' requires an external rasterizer"):
        s.plot_to_file(str(tmp_path / "c.png"))
    assert not (tmp_path / "c.png").exists()
    with pytest.raises(TypeError):
        s.plot_to_file(tmp_path / "d.svg")


def test_plot_result_forms(tmp_path):
    r = qv.Series([1.0, 2.0], name="a").hist()
    svg = r.to_svg()
    assert str(r) == svg == r._repr_svg_()
    assert r.to_html() == r._repr_html_() == f'<figure class="qv-plot qv-plot-hist">\n{svg}\n</figure>'
    assert r.to_markdown() == f"<figure>\n{svg}\n<figcaption>Quorvin hist plot</figcaption>\n</figure>"
    page = r.to_html_page()
    assert page.splitlines()[4] == "<title>hist</title>" and page.endswith("</html>")
    assert r.to_html_page("<T>").splitlines()[4] == "<title><T></title>"
    for name, expected in [
        ("p.HTML", page),
        ("p.MarkDown", r.to_markdown()),
        (".md", svg),
        ("p.", svg),
        ("p.png", svg),
        ("noext", svg),
    ]:
        r.save(str(tmp_path / name))
        assert (tmp_path / name).read_text() == expected, name
    with pytest.raises(OSError, match=r"\(os error \d+\)"):
        r.save(str(tmp_path / "missing" / "p.svg"))
    with pytest.raises(TypeError):
        r.save(tmp_path / "p.svg")
