"""Series repr and to_string, byte for byte."""
import io

import numpy as np
import pytest

import quorvin as qv

DAY = 86_400 * 10**9


@pytest.mark.parametrize(
    "series, expected",
    [
        (qv.Series([1, 2]), "0    1\n1    2\ndtype: int64"),
        (qv.Series([], dtype="float64"), "Series([], dtype: float64)"),
        (qv.Series([1, -2]), "0    1\n1   -2\ndtype: int64"),
        (qv.Series([1.5, None], name="x", index=["a", "b"]), "a    1.5\nb    NaN\nName: x, dtype: float64"),
        (qv.Series([1], name=("a", 1)), "0    1\nName: (a, 1), dtype: int64"),
        (qv.Series([1], name=("x",)), "0    1\nName: (x,), dtype: int64"),
        (qv.Series([1], name=((1, 2), "b")), "0    1\nName: ((1, 2), b), dtype: int64"),
        (qv.Series([1], name=float("nan")), "0    1\nName: nan, dtype: int64"),
        (qv.Series([1], name=0), "0    1\nName: 0, dtype: int64"),
        (qv.Series([1, None], dtype="Int64"), "0       1\n1    <NA>\ndtype: Int64"),
        (qv.Series([1.5, None], dtype="Float64"), "0     1.5\n1    <NA>\ndtype: Float64"),
        (qv.Series(["a", None], dtype="string"), "0       a\n1    <NA>\ndtype: string"),
        (qv.Series(["a\tb", None]), "0    a\\tb\n1    None\ndtype: object"),
        (qv.Series([-0.0, float("inf"), float("-inf")]), "0   -0.0\n1    inf\n2   -inf\ndtype: float64"),
        (qv.Series([float("nan")] * 2), "0   NaN\n1   NaN\ndtype: float64"),
        (qv.Series([1.5, 2.5], index=[1.5, -2.0]), " 1.5    1.5\n-2.0    2.5\ndtype: float64"),
        (
            qv.Series(["a", "b", "a"], dtype="category"),
            "0    a\n1    b\n2    a\ndtype: category\nCategories (2, object): ['a', 'b']",
        ),
    ],
)
def test_repr(series, expected):
    assert repr(series) == expected


@pytest.mark.parametrize(
    "values, expected",
    [
        ([DAY, 2 * DAY], ["1 days", "2 days"]),
        ([DAY, 1], ["1 days 00:00:00", "0 days 00:00:00.000000001"]),
        ([-5 * 10**8], ["-1 days +23:59:59.500000"]),
    ],
)
def test_durations(values, expected):
    s = qv.Series(np.array(values, dtype="timedelta64[ns]"))
    assert s.to_string(index=False).split("\n") == [e.rjust(max(map(len, expected))) for e in expected]


def test_timestamps_share_one_resolution():
    dates = qv.Series(np.array(["2024-01-01", "2024-01-02"], dtype="datetime64[ns]"))
    assert dates.to_string() == "0   2024-01-01\n1   2024-01-02"
    mixed = qv.Series(np.array(["2024-01-01", "2024-01-02T00:00:00.5", "NaT"], dtype="datetime64[ns]"))
    assert mixed.to_string().split("\n") == [
        "0   2024-01-01 00:00:00.000",
        "1   2024-01-02 00:00:00.500",
        "2                       NaT",
    ]


def test_long_series_is_cut_with_a_centred_marker():
    text = repr(qv.Series(list(range(100))))
    lines = text.split("\n")
    assert lines[5] == "     .."
    assert lines[:2] == ["0      0", "1      1"]
    assert lines[-1] == "Length: 100, dtype: int64"
    assert len(lines) == 5 + 1 + 5 + 1
    wide = repr(qv.Series([1000.5] * 100)).split("\n")
    assert wide[5] == "       ...  "


def test_categories_footer():
    ordered = qv.Series(list(range(12)), dtype="category")
    assert repr(ordered).endswith("Categories (12, int64): [0, 1, 2, 3, ..., 8, 9, 10, 11]")


def test_to_string():
    s = qv.Series(list(range(10)), name="n")
    assert s.to_string(max_rows=4) == "0    0\n1    1\n    ..\n8    8\n9    9"
    full = s.to_string(max_rows=4, length=True, dtype=True, name=True)
    assert full.endswith("\nName: n, Length: 10, dtype: int64")
    assert qv.Series([1, 2]).to_string(index=False) == "1\n2"
    assert qv.Series([1.5, None]).to_string(na_rep="--", float_format="%.2f") == "0   1.50\n1     --"
    assert qv.Series([1.5, 2.0]).to_string(float_format=lambda v: f"[{v}]") == "0   [1.5]\n1   [2.0]"
    buf = io.StringIO()
    assert qv.Series([1]).to_string(buf=buf) is None
    assert buf.getvalue() == "0    1"


@pytest.mark.parametrize(
    "kwargs, exc",
    [
        ({"index": "yes"}, TypeError),
        ({"na_rep": 0}, TypeError),
        ({"max_rows": "5"}, TypeError),
        ({"float_format": lambda v: 1 / 0}, ZeroDivisionError),
        ({"float_format": "%d %d"}, TypeError),
    ],
)
def test_to_string_errors(kwargs, exc):
    with pytest.raises(exc):
        qv.Series([1.5]).to_string(**kwargs)


def test_named_index_starts_with_the_name_line():
    s = qv.Series([1, 2], name="v")
    s.index.name = "idx"
    assert repr(s) == "idx\n0    1\n1    2\nName: v, dtype: int64"
    assert s.to_string() == "idx\n0    1\n1    2"
    assert s.to_string(header=False) == "0    1\n1    2"


def test_row_levels_are_sparsified_under_their_names():
    df = qv.DataFrame({"x": [1, 2, 3], "k": ["a", "a", "b"], "n": [1, 2, 1]}).set_index(["k", "n"])
    assert repr(df["x"]) == "k  n\na  1    1\n   2    2\nb  1    3\nName: x, dtype: int64"
