import math
import warnings

import numpy as np
import pytest

import quorvin as q
from cell_lists import cells, dtype_name, frame_cells, nanos

NAN = math.nan
DAY = 86_400 * 10**9
HOUR = 3_600 * 10**9


# ---- diff ----


@pytest.mark.parametrize(
    "values, periods, expected",
    [
        ([1, 2.5, 4], 1, [None, 1.5, 1.5]),
        ([1, 2.5, 4], -1, [-1.5, -1.5, None]),
        ([1, 2.5, 4], 0, [0, 0.0, 0]),
        ([1, 2.5, 4], 3, [None, None, None]),
        # Counts near the ends of the 64-bit range find no partner row and never wrap.
        ([1, 2.5, 4], -(2**63), [None, None, None]),
        ([1, 2.5, 4], 2**63 - 1, [None, None, None]),
    ],
)
def test_object_diff_by_python_subtraction(values, periods, expected):
    r = q.Series(values, dtype=object, name="v").diff(periods)
    assert dtype_name(r).endswith("object")
    assert cells(r) == expected
    assert r.name == "v"


def test_object_diff_of_texts_raises_pythons_error_and_string_dtype_goes_to_the_engine():
    with pytest.raises(TypeError, match="unsupported operand type"):
        q.Series(["a", "b"], dtype=object).diff()
    with pytest.raises(TypeError, match="diff: unsupported dtype"):
        q.Series(["a", "b"], dtype="string").diff()


@pytest.mark.parametrize(
    "values, periods, expected, dtype",
    [
        ([1, 4, 9], 1, [None, 3.0, 5.0], "float64"),
        ([1.0, NAN, 4.0, 8.0], -2, [-3.0, None, None, None], "float64"),
        ([1, 4, 9], -(2**63), [None, None, None], "float64"),
    ],
)
def test_typed_series_diff(values, periods, expected, dtype):
    r = q.Series(values).diff(periods=periods)
    assert cells(r) == expected and dtype_name(r) == dtype


def test_diff_axes():
    df = q.DataFrame({"a": [1, 2, 4], "b": [10.0, NAN, 40.0], "t": ["x", "y", "z"]})
    assert frame_cells(df.diff()) == {"a": [None, 1.0, 2.0], "b": [None, None, None], "t": ["x", "y", "z"]}
    nums = q.DataFrame({"a": [1, 2], "b": [10.0, NAN], "c": [5, 7]})
    assert frame_cells(nums.diff(axis="columns")) == {"a": [None, None], "b": [9.0, None], "c": [-5.0, None]}
    assert frame_cells(nums.diff(-1, axis=1)) == {"a": [-9.0, None], "b": [5.0, None], "c": [None, None]}
    assert frame_cells(nums.diff(periods=-(2**63), axis=1)) == {"a": [None] * 2, "b": [None] * 2, "c": [None] * 2}
    with pytest.raises(ValueError, match="^No axis named 1 for object type Series$"):
        q.Series([1, 2]).diff(axis=1)
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.diff(axis=2)
    with pytest.raises(TypeError, match="periods"):
        df.diff(periods=1.5)


def test_frame_diff_of_instants_gives_durations_and_copies_objects():
    df = q.DataFrame({"d": np.array(["2020-01-01", "2020-01-03"], dtype="datetime64[ns]"),
                      "o": q.Series(["a", "b"], dtype=object)})
    r = df.diff()
    assert nanos(r["d"]) == [None, 2 * DAY]
    assert cells(r["o"]) == ["a", "b"]


def test_frame_diff_in_parallel_matches_the_series_diff():
    data = np.arange(30000, dtype="float64").reshape(10000, 3) ** 1.5
    df = q.DataFrame({"a": data[:, 0], "b": data[:, 1], "c": data[:, 2]})
    r = df.diff(3)
    for name in "abc":
        assert cells(r[name]) == cells(df[name].diff(3))


def test_frame_diff_across_durations():
    df = q.DataFrame({"a": np.array([DAY, "NaT"], dtype="timedelta64[ns]"),
                      "b": np.array([3 * DAY, DAY], dtype="timedelta64[ns]")})
    r = df.diff(axis=1)
    assert nanos(r["a"]) == [None, None]
    assert nanos(r["b"]) == [2 * DAY, None]


# ---- shift ----


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({}, [None, 1.0, 2.0]),
        ({"periods": None}, [None, 1.0, 2.0]),
        ({"periods": True}, [None, 1.0, 2.0]),
        ({"periods": -1}, [2.0, 3.0, None]),
        ({"periods": 2, "fill_value": 0}, [0, 0, 1]),
        ({"periods": 1, "axis": "index"}, [None, 1.0, 2.0]),
    ],
)
def test_series_shift_by_a_count(kwargs, expected):
    s = q.Series([1, 2, 3], index=["a", "b", "c"], name="x")
    r = s.shift(**kwargs)
    assert cells(r) == expected
    assert list(r.index) == ["a", "b", "c"] and r.name == "x"


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda s: s.shift(1.5), TypeError, "periods"),
        (lambda s: s.shift("2"), TypeError, "periods"),
        (lambda s: s.shift(1, suffix="a"), ValueError, r"^Cannot specify `suffix` if `periods` is an int\.$"),
        (lambda s: s.shift(1, suffix="a", axis=5), ValueError, r"^Cannot specify `suffix`"),
        (lambda s: s.shift(1, axis=1), ValueError, "^No axis named 1 for object type Series$"),
        (lambda s: s.shift([]), ValueError, r"^If `periods` is an iterable, it cannot be empty\.$"),
        (lambda s: s.shift([1, True]), TypeError, r"^Periods must be integer, but True is <class 'bool'>\.$"),
        (lambda s: s.shift([1, 1.5]), TypeError, r"^Periods must be integer, but 1\.5 is <class 'float'>\.$"),
        (lambda s: s.shift([1, 2], axis="columns"), ValueError,
         r"^If `periods` contains multiple shifts, `axis` cannot be 1\.$"),
        (lambda s: s.shift(1, freq=3), TypeError, "freq"),
        (lambda s: s.shift([1], suffix=2), TypeError, "suffix"),
        (lambda s: s.shift(1, freq="h"), NotImplementedError,
         "^This method is only implemented for DatetimeIndex, PeriodIndex and TimedeltaIndex; Got type Index$"),
    ],
)
def test_series_shift_refusals(call, exc, text):
    with pytest.raises(exc, match=text):
        call(q.Series([1, 2, 3], name="x"))


def test_shift_by_a_list_of_counts():
    s = q.Series([1, 2, 3], name="x")
    r = s.shift([1, 2])
    assert list(r.columns) == ["x_1", "x_2"]
    assert frame_cells(r) == {"x_1": [None, 1.0, 2.0], "x_2": [None, None, 1.0]}
    assert list(s.shift([1, 2], suffix="lag").columns) == ["xlag_1", "xlag_2"]


def labels(obj):
    """Row label texts as the object's text shows them (the index classes have no accessors here)."""
    lines = repr(obj).splitlines()
    if hasattr(obj, "columns"):
        lines = lines[1:]
    else:
        lines = lines[:-1]
    return [line.rsplit("  ", 1)[0].strip() for line in lines]


def test_shift_by_freq_moves_the_labels():
    idx = np.array(["2020-01-01T00", "NaT", "2020-01-02T00"], dtype="datetime64[ns]")
    s = q.Series([1.0, 2.0, 3.0], index=idx, name="v")
    r = s.shift(3, freq="2h")
    assert cells(r) == [1.0, 2.0, 3.0] and r.name == "v"
    assert labels(r) == ["2020-01-01 06:00:00", "NaT", "2020-01-02 06:00:00"]
    td = q.Series([1, 2], index=np.array([0, DAY], dtype="timedelta64[ns]"))
    assert labels(td.shift(-1, freq="D")) == ["-1 days +00:00:00", "0 days 00:00:00"]
    with pytest.raises(OverflowError, match="^Timestamp overflow$"):
        td.shift(2**62, freq="D")
    with pytest.raises(ValueError, match="unsupported frequency"):
        s.shift(1, freq="2x")


def test_shift_by_freq_with_a_fill_value_warns():
    idx = np.array(["2020-01-01"], dtype="datetime64[ns]")
    s = q.Series([1.0], index=idx)
    with pytest.warns(FutureWarning, match="^Passing a 'freq' together with a 'fill_value' silently ignores"):
        s.shift(1, freq="D", fill_value=0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        s.shift(1, freq="D", fill_value=None)
        with pytest.raises(FutureWarning):
            s.shift(1, freq="D", fill_value=0)


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"periods": 1}, {"a": [None, 1.0], "b": [None, 3.0], "c": [None, 5.0]}),
        ({"periods": 1, "fill_value": 0}, {"a": [0, 1], "b": [0, 3], "c": [0, 5]}),
        ({"periods": 1, "axis": 1}, {"a": [None, None], "b": [1, 2], "c": [3, 4]}),
        ({"periods": -1, "axis": "columns"}, {"a": [3, 4], "b": [5, 6], "c": [None, None]}),
        ({"periods": 0, "axis": 1}, {"a": [1, 2], "b": [3, 4], "c": [5, 6]}),
        ({"periods": 5, "axis": 1, "fill_value": 9}, {"a": [9, 9], "b": [9, 9], "c": [9, 9]}),
        ({"periods": -(2**63), "axis": 1}, {"a": [None] * 2, "b": [None] * 2, "c": [None] * 2}),
    ],
)
def test_frame_shift_along_both_axes(kwargs, expected):
    df = q.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]})
    r = df.shift(**kwargs)
    assert frame_cells(r) == expected
    assert list(r.columns) == ["a", "b", "c"]


def test_frame_shift_refusals():
    df = q.DataFrame({"a": [1.0]}, index=np.array(["2020-01-01"], dtype="datetime64[ns]"))
    with pytest.raises(NotImplementedError, match=r"^DataFrame\.shift\(freq=\.\.\., axis=1\) is not supported by quorvin yet$"):
        df.shift(1, freq="D", axis=1)
    with pytest.raises(ValueError, match="^No axis named 3 for object type DataFrame$"):
        df.shift(1, axis=3)
    with pytest.raises(ValueError, match=r"^If `periods` contains multiple shifts, `axis` cannot be 1\.$"):
        df.shift([1], axis=1)
    r = df.shift(1, freq="D")
    assert cells(r["a"]) == [1.0]
    assert labels(r) == ["2020-01-02"]


def test_repeated_column_labels_follow_positions():
    df = q.DataFrame(np.array([[1.0, 10.0], [2.0, 20.0]]), columns=["a", "a"])

    def by_position(frame):
        return [cells(frame.iloc[:, j]) for j in range(frame.shape[1])] if hasattr(frame, "iloc") else None

    if by_position(df) is None:
        pytest.skip("needs DataFrame.iloc")
    assert by_position(df.cumsum()) == [[1.0, 3.0], [10.0, 30.0]]
    assert by_position(df.cumsum(axis=1)) == [[1.0, 2.0], [11.0, 22.0]]
    assert by_position(df.diff(axis=1)) == [[None, None], [9.0, 18.0]]
    assert by_position(df.shift(1, axis=1)) == [[None, None], [1.0, 2.0]]
    assert list(df.shift(1, axis=1).columns) == ["a", "a"]
