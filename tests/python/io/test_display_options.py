"""The display options a repr reads, and the float formatter under them."""
import pytest

import quorvin as qv


def floats(*values):
    return repr(qv.Series(list(values))).split("\n")[:-1]


@pytest.mark.parametrize(
    "values, precision, expected",
    [
        ((1.0, 2.5), 6, ["0    1.0", "1    2.5"]),
        ((-1.25, 3.0), 6, ["0   -1.25", "1    3.00"]),
        ((123456789.123,), 6, ["0    1.234568e+08"]),
        ((1234567.891,), 6, ["0    1234567.891"]),
        ((1e-7, 1.0), 6, ["0    1.000000e-07", "1    1.000000e+00"]),
        ((1e-7, 1.0), 8, ["0    0.0000001", "1    1.0000000"]),
        ((1.2345, 2.0), 2, ["0    1.23", "1    2.00"]),
        ((1.5, float("inf")), 6, ["0    1.5", "1    inf"]),
        ((1500000.0, float("inf")), 0, ["0    2e+06", "1      inf"]),
    ],
)
def test_float_texts(values, precision, expected):
    with qv.option_context("display.precision", precision):
        assert floats(*values) == expected


def test_huge_precision_fails_before_allocating():
    with qv.option_context("display.precision", 10**12):
        with pytest.raises(ValueError, match="Formatting argument out of range"):
            repr(qv.Series([1.5]))


def test_float_format_option():
    with qv.option_context("display.float_format", lambda v: f"<{v}>"):
        assert floats(1.5, None) == ["0   <1.5>", "1     NaN"]

    def broken(v):
        raise ValueError("no")

    # An ordinary error of the option's callable falls back to the default texts.
    with qv.option_context("display.float_format", broken):
        assert floats(1.5) == ["0    1.5"]

    def interrupt(v):
        raise KeyboardInterrupt

    with qv.option_context("display.float_format", interrupt):
        with pytest.raises(KeyboardInterrupt):
            repr(qv.Series([1.5]))


def test_row_options():
    s = qv.Series(list(range(20)))
    with qv.option_context("display.max_rows", 10, "display.min_rows", 4):
        assert repr(s).split("\n")[:5] == ["0      0", "1      1", "     ..", "18    18", "19    19"]
    with qv.option_context("display.max_rows", None):
        assert "..." not in repr(s) and ".." not in repr(s)
    with qv.option_context("display.max_rows", 30):
        assert len(repr(s).split("\n")) == 21


def test_max_colwidth_option():
    df = qv.DataFrame({"a": ["x" * 60]})
    assert repr(df).split("\n")[1] == "0  " + "x" * 46 + "..."
    with qv.option_context("display.max_colwidth", None):
        assert repr(df).split("\n")[1] == "0  " + "x" * 60


def test_column_limit_options():
    wide = qv.DataFrame({f"c{i}": [1.5] for i in range(30)})
    # max_columns 0 follows the terminal (80 characters when it cannot be read).
    first = repr(wide).split("\n")[0]
    assert len(first) <= 80 and "..." in first
    with qv.option_context("display.max_columns", None):
        assert "..." not in repr(wide)
    with qv.option_context("display.max_columns", 4, "display.width", 1000):
        assert repr(wide).split("\n")[0] == "    c0   c1  ...  c28  c29"
    # display.width is not read while max_columns follows the terminal.
    with qv.option_context("display.max_columns", 0, "display.width", 40):
        assert "\\" not in repr(wide)
    with qv.option_context("display.max_columns", 100, "display.width", 40):
        assert " \\" in repr(wide).split("\n")[0]
    with qv.option_context("display.expand_frame_repr", False, "display.max_columns", 100, "display.width", 40):
        assert "\\" not in repr(wide)
