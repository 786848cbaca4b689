import io
import sys

import numpy as np
import pytest

import quorvin as qv


def info_text(df, **kwargs):
    buf = io.StringIO()
    assert df.info(buf=buf, **kwargs) is None
    return buf.getvalue()


def unit_figure(total):
    for unit in ["bytes", "KB", "MB", "GB"]:
        if total < 1024:
            return f"{total:.1f}", unit
        total /= 1024
    return f"{total:.1f}", "TB"


def memory_line(df, deep=False, plus=""):
    total = sum(v for v in df.memory_usage(deep=deep).to_dict().values())
    figure, unit = unit_figure(float(total))
    return f"memory usage: {figure}{plus} {unit}\n"


def test_verbose_table():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [1.5, None, 2.5]})
    assert info_text(df) == (
        "<class 'quorvin.DataFrame'>\n"
        "RangeIndex: 3 entries, 0 to 2\n"
        "Data columns (total 2 columns):\n"
        " #   Column  Non-Null Count  Dtype  \n"
        "---  ------  --------------  -----  \n"
        " 0   a       3 non-null      int64  \n"
        " 1   b       2 non-null      float64\n"
        "dtypes: float64(1), int64(1)\n" + memory_line(df)
    )


def test_without_counts_and_widths_in_characters():
    df = qv.DataFrame({"été": [1], "b": [2.0]})
    assert info_text(df, show_counts=False).splitlines()[3:7] == [
        " #   Column  Dtype  ",
        "---  ------  -----  ",
        " 0   été     int64  ",
        " 1   b       float64",
    ]


@pytest.mark.parametrize(
    "index, line",
    [([0, 1, 2], "RangeIndex: 3 entries, 0 to 2"), ([0, 1, 3], "Index: 3 entries, 0 to 3"),
     (["x", "y", "z"], "Index: 3 entries, x to z")],
)
def test_index_line(index, line):
    df = qv.DataFrame({"a": [1, 2, 3]}, index=index)
    assert info_text(df).splitlines()[1] == line


def test_wide_frames_take_the_short_form():
    df = qv.DataFrame({f"c{i}": [i] for i in range(101)})
    assert info_text(df).splitlines()[2] == "Columns: 101 entries, c0 to c100"
    assert info_text(df, max_cols=200).splitlines()[2] == "Data columns (total 101 columns):"
    assert info_text(df, verbose=True).splitlines()[2] == "Data columns (total 101 columns):"
    hundred = qv.DataFrame({f"c{i}": [i] for i in range(100)})
    assert info_text(hundred).splitlines()[2] == "Data columns (total 100 columns):"
    assert info_text(hundred, verbose=False).splitlines()[2] == "Columns: 100 entries, c0 to c99"


def test_memory_line_forms():
    df = qv.DataFrame({"o": ["x", "yy"], "n": [1, 2]})
    assert "object" in info_text(df)
    assert info_text(df).endswith(memory_line(df, plus="+"))
    assert info_text(df, memory_usage="deep").endswith(memory_line(df, deep=True))
    for off in [False, 0, ""]:
        assert "memory usage" not in info_text(df, memory_usage=off)


def test_no_columns_and_no_rows():
    df = qv.DataFrame()
    text = info_text(df)
    lines = text.splitlines()
    assert lines[1] == "RangeIndex: 0 entries"
    assert lines[2] == "Empty DataFrame"
    assert lines[3] == "dtypes: "
    assert lines[4].startswith("memory usage: ") and "+" not in lines[4]


def test_writes_stdout_once(capsys):
    df = qv.DataFrame({"a": [1]})
    assert df.info() is None
    assert capsys.readouterr().out == info_text(df)


def test_one_write_call():
    calls = []

    class Sink:
        def write(self, text):
            calls.append(text)

    qv.DataFrame({"a": [1]}).info(buf=Sink())
    assert len(calls) == 1


@pytest.mark.parametrize(
    "kwargs, exc",
    [({"verbose": "yes"}, TypeError), ({"show_counts": 1}, TypeError), ({"max_cols": "3"}, TypeError),
     ({"buf": object()}, AttributeError), ({"bogus": 1}, TypeError)],
)
def test_bad_arguments(kwargs, exc):
    with pytest.raises(exc):
        qv.DataFrame({"a": [1]}).info(**kwargs)


def test_numpy_bools_are_accepted():
    df = qv.DataFrame({"a": [1]})
    assert info_text(df, verbose=np.bool_(True), show_counts=np.bool_(False)) == info_text(
        df, verbose=True, show_counts=False)


def test_series_info_returns_text(capsys):
    s = qv.Series([1.0, None, 3.0])
    text = s.info()
    assert capsys.readouterr().out == ""
    lines = text.split("\n")
    assert lines[0].startswith("Series: ")
    assert lines[1:3] == ["Length: 3", "Non-Null Count: 2"]
    assert lines[3].startswith("Dtype: ")
    assert lines[4] == f"Memory Usage: {3 * 8 + 3 * 8} bytes"
    with pytest.raises(TypeError):
        s.info(buf=None)


def test_cells_wider_than_the_width_limit_are_an_error():
    df = qv.DataFrame({"x" * 70000: [1]})
    with pytest.raises(ValueError, match="^Formatting argument out of range$"):
        df.info(buf=io.StringIO())
    assert "x" * 65535 in info_text(qv.DataFrame({"x" * 65535: [1]}))
