import io

import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2], "b": ["x", "y"]})


DEFAULT = (
    '<table border="1" class="dataframe">\n'
    "  <thead>\n"
    '    <tr style="text-align: right;">\n'
    "      <th></th>\n"
    "      <th>a</th>\n"
    "      <th>b</th>\n"
    "    </tr>\n"
    "  </thead>\n"
    "  <tbody>\n"
    "    <tr>\n"
    "      <th>0</th>\n"
    "      <td>1</td>\n"
    "      <td>x</td>\n"
    "    </tr>\n"
    "    <tr>\n"
    "      <th>1</th>\n"
    "      <td>2</td>\n"
    "      <td>y</td>\n"
    "    </tr>\n"
    "  </tbody>\n"
    "</table>"
)


def test_defaults():
    assert frame().to_html() == DEFAULT


@pytest.mark.parametrize(
    "kwargs, tag",
    [
        ({"border": 0}, '<table class="dataframe">'),
        ({"border": False}, '<table class="dataframe">'),
        ({"border": True}, '<table border="1" class="dataframe">'),
        ({"border": 2}, '<table border="2" class="dataframe">'),
        ({"border": np.int64(3)}, '<table border="3" class="dataframe">'),
        ({"classes": ["x", "y"]}, '<table border="1" class="dataframe x y">'),
        ({"classes": "x y"}, '<table border="1" class="dataframe x y">'),
        ({"classes": ("x",), "table_id": "t"}, '<table border="1" class="dataframe x" id="t">'),
    ],
)
def test_table_tag(kwargs, tag):
    assert frame().to_html(**kwargs).split("\n")[0] == tag


def test_attributes_are_escaped():
    html = frame().to_html(table_id='"><script>', classes=['a"b', "<i>"], justify='left"><b')
    lines = html.split("\n")
    assert lines[0] == (
        '<table border="1" class="dataframe a&quot;b &lt;i&gt;" id="&quot;&gt;&lt;script&gt;">'
    )
    assert lines[2] == '    <tr style="text-align: left&quot;&gt;&lt;b;">'
    assert "<script>" not in html


def test_justify_changes_only_the_header_style():
    html = frame().to_html(justify="left")
    assert html == DEFAULT.replace("text-align: right;", "text-align: left;")
    assert 'text-align: whatever;' in frame().to_html(justify="whatever")


@pytest.mark.parametrize(
    "kwargs, exc",
    [({"border": "2"}, TypeError), ({"border": 1.5}, TypeError), ({"classes": 3}, TypeError),
     ({"classes": ["x", 1]}, TypeError), ({"table_id": 1}, TypeError), ({"header": 1}, TypeError),
     ({"escape": "no"}, TypeError), ({"na_rep": None}, TypeError), ({"columns": "a"}, TypeError),
     ({"columns": ["zz"]}, KeyError), ({"bogus": 1}, TypeError)],
)
def test_bad_arguments(kwargs, exc):
    with pytest.raises(exc):
        frame().to_html(**kwargs)


def test_index_false_has_no_label_cells():
    html = frame().to_html(index=False)
    assert "<th></th>" not in html
    assert "<th>0</th>" not in html
    assert "      <td>1</td>\n      <td>x</td>" in html


def test_header_false_with_named_index():
    df = frame().rename_axis("rows")
    html = df.to_html(header=False)
    assert html.split("\n")[1:7] == [
        "  <thead>",
        "    <tr>",
        "      <th>rows</th>",
        "      <th></th>",
        "      <th></th>",
        "    </tr>",
    ]
    assert "text-align" not in html
    assert "<th>rows</th>" not in df.to_html(header=False, index_names=False)


def test_named_columns_without_index():
    df = frame().rename_axis(columns="cols")
    lines = df.to_html(index=False).split("\n")
    assert lines[3] == "      <th>cols</th>"
    body = lines[lines.index("  <tbody>") + 1:]
    assert body[:4] == ["    <tr>", "      <th></th>", "      <td>1</td>", "      <td>x</td>"]


def test_bold_rows_off_uses_td_labels():
    html = frame().to_html(bold_rows=False)
    assert "      <td>0</td>" in html and "<th>0</th>" not in html


def test_cells_are_escaped_and_trimmed():
    df = qv.DataFrame({"a": ["  a<b & c  "]})
    assert "      <td>a&lt;b &amp; c</td>" in df.to_html()
    assert "      <td>a<b & c</td>" in df.to_html(escape=False)


def test_render_links():
    df = qv.DataFrame({"u": ["https://x.org/?a=1&b=2", "mailto:me@x.org", "HTTPS://x.org"]})
    html = df.to_html(render_links=True)
    assert ('      <td><a href="https://x.org/?a=1&amp;b=2" target="_blank">'
            "https://x.org/?a=1&amp;b=2</a></td>") in html
    assert "      <td>mailto:me@x.org</td>" in html
    assert "<a href" not in df.to_html()


def test_quote_in_link_target_is_escaped():
    df = qv.DataFrame({"u": ['http://x.org/"onmouseover="x']})
    html = df.to_html(render_links=True)
    assert 'href="http://x.org/&quot;onmouseover=&quot;x"' in html


def test_no_rows_and_no_final_line_feed():
    html = qv.DataFrame({"a": []}).to_html()
    assert html.endswith("  <tbody>\n  </tbody>\n</table>")


@pytest.mark.parametrize(
    "kwargs, name",
    [({"col_space": 10, "columns": ["nope"]}, "col_space"), ({"sparsify": True}, "sparsify"),
     ({"max_rows": 5}, "max_rows"), ({"max_cols": 5}, "max_cols"), ({"show_dimensions": True}, "show_dimensions"),
     ({"notebook": True}, "notebook"), ({"encoding": "utf-8"}, "encoding")],
)
def test_refused_keywords(kwargs, name):
    with pytest.raises(NotImplementedError,
                       match=rf"^DataFrame\.to_html\({name}=\.\.\.\) is not supported by quorvin yet$"):
        frame().to_html(**kwargs)


def multi():
    return qv.DataFrame({"k": ["a", "b"], "n": [1, 2], "v": [10, 20]}).set_index(["k", "n"])


def test_multiindex_frame_takes_the_engine_rendering():
    html = multi().to_html(table_id="t<")
    assert html.startswith('<table border="1" class="dataframe" id="t&lt;">\n')
    assert html.endswith("  </tbody>\n</table>")
    assert "      <th>a</th>" in html and "      <td>10</td>" in html


@pytest.mark.parametrize(
    "kwargs, name",
    [({"escape": False}, "escape"), ({"header": False}, "header"), ({"na_rep": "-"}, "na_rep"),
     ({"justify": "left"}, "justify"), ({"render_links": True}, "render_links"),
     ({"bold_rows": False}, "bold_rows"), ({"decimal": ","}, "decimal")],
)
def test_multiindex_refusals(kwargs, name):
    with pytest.raises(NotImplementedError,
                       match=rf"^DataFrame\.to_html of a MultiIndex frame\({name}=\.\.\.\) is not supported"):
        multi().to_html(**kwargs)


def test_buf_targets(tmp_path):
    buf = io.StringIO()
    assert frame().to_html(buf) is None
    assert buf.getvalue() == DEFAULT
    path = tmp_path / "t.html"
    assert frame().to_html(str(path)) is None
    assert path.read_text() == DEFAULT


def test_columns_selects_and_orders():
    html = frame().to_html(columns=["b"])
    assert "<th>a</th>" not in html and "      <th>b</th>" in html


def cells(html, tag="td"):
    return [line.strip()[len(tag) + 2:-(len(tag) + 3)] for line in html.split("\n")
            if line.startswith(f"      <{tag}>")]


def test_cell_keywords_go_through_the_text_styling():
    df = qv.DataFrame({"a": [1.5, None], "b": [-1.25, 3.0]}, index=[10, 20])
    assert cells(df.to_html()) == ["1.5", "-1.25", "NaN", "3.00"]
    assert cells(df.to_html(na_rep="--", float_format=lambda x: f"{x:.1f}")) == ["1.5", "-1.2", "--", "3.0"]
    html = df.to_html(formatters={"b": lambda x: f"<{x}>", "__index__": lambda i: f"r{i}"})
    assert cells(html) == ["1.5", "&lt;-1.25&gt;", "NaN", "&lt;3.0&gt;"]
    assert cells(html, "th")[-2:] == ["r10", "r20"]


def test_formatter_errors_pass_through():
    df = qv.DataFrame({"a": [1], "b": [2]})
    with pytest.raises(ValueError, match=r"^Formatters length\(1\) should match DataFrame number of columns\(2\)$"):
        df.to_html(formatters=[str])

    def boom(x):
        raise ZeroDivisionError("inside")

    with pytest.raises(ZeroDivisionError, match="inside"):
        df.to_html(formatters={"a": boom})


def test_nothing_written_on_error():
    buf = io.StringIO()
    with pytest.raises(ValueError):
        frame().to_html(buf, formatters=[str])
    assert buf.getvalue() == ""


def test_columns_text_is_refused():
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        frame().to_html(columns="a")
    with pytest.raises(KeyError, match="column 'zz' not found"):
        frame().to_html(columns=["zz"])


def test_multiindex_refusal_comes_before_the_table_tag():
    with pytest.raises(NotImplementedError):
        multi().to_html(escape=False, border="x")
    with pytest.raises(TypeError):
        multi().to_html(border="x")


def test_multiindex_rendering_keeps_level_names():
    lines = multi().to_html().split("\n")
    names_row = lines[lines.index("  </thead>") - 5:lines.index("  </thead>")]
    assert names_row == ["    <tr>", "      <th>k</th>", "      <th>n</th>", "      <th></th>", "    </tr>"]


@pytest.mark.parametrize(
    "text, linked",
    [("ftp://x.org/f", True), ("git+ssh://h/r", True), ("wss://h", True), ("tel:123", True),
     ("Http://x.org", True), ("mailto:a@b", False), ("x.org", False), ("", False)],
)
def test_link_schemes(text, linked):
    html = qv.DataFrame({"u": [text]}).to_html(render_links=True, index=False)
    assert ("<a href=" in html) == linked
