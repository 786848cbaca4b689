"""DataFrame repr and to_string, byte for byte."""
import io

import numpy as np
import pytest

import quorvin as qv


def frame(**cols):
    return qv.DataFrame(cols)


@pytest.mark.parametrize(
    "df, expected",
    [
        (frame(a=[1, 2], b=[3.5, 4.0]), "   a    b\n0  1  3.5\n1  2  4.0"),
        (frame(a=[-1.25, 3.0]), "      a\n0 -1.25\n1  3.00"),
        (frame(a=[123456789.123, 1.0]), "              a\n0  1.234568e+08\n1  1.000000e+00"),
        (frame(a=[1234567.891]), "             a\n0  1234567.891"),
        (frame(a=[1, None, 2]), "     a\n0  1.0\n1  NaN\n2  2.0"),
        (frame(s=["x", "yy"], b=[True, False]), "    s      b\n0   x   True\n1  yy  False"),
        (qv.DataFrame({"a": [1, 2]}, index=["r1", "r2"]), "    a\nr1  1\nr2  2"),
        (qv.DataFrame({("a", "x"): [1], ("a", "y"): [2]}), "   a   \n   x  y\n0  1  2"),
    ],
)
def test_repr_layouts(df, expected):
    assert repr(df) == expected


def test_empty_frames():
    assert repr(frame(a=[], b=[])) == "Empty DataFrame\nColumns: [a, b]\nIndex: []"
    assert repr(qv.DataFrame()) == "Empty DataFrame\nColumns: []\nIndex: []"


def test_rows_cut_at_max_rows():
    df = frame(a=list(range(100)), b=[0.5] * 100)
    lines = repr(df).split("\n")
    assert lines[:2] == ["     a    b", "0    0  0.5"]
    assert lines[6] == "..  ..  ..."
    assert lines[11] == "99  99  0.5"
    assert repr(df).endswith("\n\n[100 rows x 2 columns]")
    assert len(lines) == 1 + 5 + 1 + 5 + 2


def test_sixty_rows_show_all_without_footer():
    df = frame(a=list(range(60)))
    text = repr(df)
    assert "..." not in text and "rows x" not in text
    assert df.to_string(show_dimensions=True).endswith("\n\n[60 rows x 1 columns]")


def test_two_dot_marker_for_narrow_index():
    df = frame(a=list(range(20)))
    assert df.to_string(max_rows=4) == "     a\n0    0\n1    1\n..  ..\n18  18\n19  19"


def test_to_string_options():
    df = frame(a=list(range(10)))
    # 5 shown gives 2 + 2 rows.
    assert df.to_string(max_rows=5) == "    a\n0   0\n1   1\n.. ..\n8   8\n9   9"
    assert frame(a=[1, 2]).to_string(index=False) == " a\n 1\n 2"
    # The cut counts the blank in front of the text.
    assert frame(a=["abcdefghijkl"]).to_string(max_colwidth=10) == "           a\n0  abcdef..."
    assert frame(a=["abcdefghijkl"]).to_string(max_colwidth=3) == "              a\n0  abcdefghijkl"


def test_column_cut_and_wrapping():
    wide = qv.DataFrame({f"c{i}": [1.5] for i in range(10)})
    assert wide.to_string(max_cols=3) == "    c0  ...   c9\n0  1.5  ...  1.5"
    wrapped = wide.to_string(line_width=40)
    first, second = wrapped.split("\n\n")
    assert first.split("\n")[0].endswith("  \\")
    assert second.split("\n")[0].startswith("    c7")
    with qv.option_context("display.max_columns", 4):
        assert "[1 rows x 10 columns]" in repr(wide)


def test_to_string_keywords():
    df = frame(a=[1, 2], b=[3.5, None])
    assert df.to_string(float_format="%.3f", na_rep="-") == "   a     b\n0  1 3.500\n1  2     -"
    assert df.to_string(decimal=",") == "   a    b\n0  1  3,5\n1  2  NaN"
    assert df.to_string(header=["X", "Y"]) == "   X    Y\n0  1  3.5\n1  2  NaN"
    assert df.to_string(header=False) == "0  1  3.5\n1  2  NaN"
    assert df.to_string(columns=["b"]) == "     b\n0  3.5\n1  NaN"
    text = df.to_string(formatters={"a": lambda v: f"<{v}>", "__index__": lambda i: f"r{i}"})
    assert text == "     a    b\nr0 <1>  3.5\nr1 <2>  NaN"
    # A formatter never sees a missing value: na_rep stands in.
    assert df.to_string(formatters=[None, lambda v: "x"]) == "   a   b\n0  1   x\n1  2 NaN"
    assert df.to_string(col_space=5) == "          a     b\n0         1   3.5\n1         2   NaN"
    # Left-justified cells keep one right edge inside the column.
    assert df.to_string(justify="left", col_space=4) == "      a    b  \n0     1    3.5\n1     2    NaN"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"formatters": [str]}, ValueError, "Formatters length(1) should match DataFrame number of columns(2)"),
        ({"header": ["x"]}, ValueError, "Writing 2 cols but got 1 aliases"),
        ({"col_space": [1]}, ValueError, "Col_space length(1) should match DataFrame number of columns(2)"),
        ({"col_space": {"zz": 3}}, ValueError, "Col_space is defined for an unknown column: zz"),
        ({"col_space": "wide"}, ValueError, "invalid literal for int()"),
        ({"columns": "a"}, TypeError, "Can't extract `str` to `Vec`"),
        ({"columns": ["zz"]}, KeyError, "column 'zz' not found"),
        ({"index": 1}, TypeError, "index"),
        ({"show_dimensions": "yes"}, TypeError, "show_dimensions"),
        ({"formatters": {"a": lambda v: 1 / 0}}, ZeroDivisionError, "division"),
        ({"float_format": lambda v: 1 / 0}, ZeroDivisionError, "division"),
    ],
)
def test_to_string_errors(kwargs, exc, message):
    with pytest.raises(exc) as info:
        frame(a=[1, 2], b=[3.5, 4.0]).to_string(**kwargs)
    assert message in str(info.value)


def test_to_string_buffer_and_unknown_keyword():
    df = frame(a=[1])
    buf = io.StringIO()
    assert df.to_string(buf=buf) is None
    assert buf.getvalue() == "   a\n0  1"
    with pytest.raises(TypeError, match="unexpected keyword argument 'bogus'"):
        df.to_string(bogus=1)


def test_widths_past_the_limit_fail_cleanly():
    df = frame(a=["x" * 70000])
    with pytest.raises(ValueError, match="Formatting argument out of range"):
        df.to_string()
    with pytest.raises(ValueError, match="Formatting argument out of range"):
        frame(a=[1]).to_string(col_space=70000)


def test_large_frame_formats_only_the_rows_shown():
    a = np.arange(2_000_000, dtype=float).reshape(-1, 2)
    text = repr(qv.DataFrame(a))
    assert text.endswith("[1000000 rows x 2 columns]")
    assert "999999" in text
