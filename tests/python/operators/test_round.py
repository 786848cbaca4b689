import numpy as np
import pytest

import quorvin as qv


def vals(s):
    return [None if v is None or v != v else v for v in s.to_numpy(dtype=object).tolist()]


# ---- Series.round ----


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda s: s.round(), [0.0, 2.0, 2.0, -2.0, 123.0]),
        (lambda s: s.round(1), [0.2, 1.5, 2.5, -2.5, 123.5]),
        (lambda s: s.round(decimals=1), [0.2, 1.5, 2.5, -2.5, 123.5]),
        (lambda s: s.round(-1), [0.0, 0.0, 0.0, -0.0, 120.0]),
        (lambda s: round(s), [0.0, 2.0, 2.0, -2.0, 123.0]),
        (lambda s: round(s, 1), [0.2, 1.5, 2.5, -2.5, 123.5]),
    ],
)
def test_series_round_half_to_even(call, expected):
    s = qv.Series([0.25, 1.5, 2.5, -2.5, 123.456], name="x")
    got = call(s)
    assert vals(got) == expected
    assert got.name == "x"


@pytest.mark.parametrize(
    "data, dtype, decimals, expected",
    [
        ([1.26, None], "Float64", 1, [1.3, None]),
        ([15, None], "Int64", -1, [20, None]),
    ],
)
def test_series_round_keeps_nullable_dtypes(data, dtype, decimals, expected):
    got = qv.Series(data, dtype=dtype).round(decimals)
    assert type(got.dtype).__name__ == dtype + "Dtype"
    assert vals(got) == expected


def test_series_round_leaves_text_unchanged():
    assert vals(qv.Series(["a", "b"]).round(2)) == ["a", "b"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: s.round(1, foo=2), r"round\(\) got an unexpected keyword argument 'foo'"),
        (lambda s: s.round("x"), "argument 'decimals'"),
        (lambda s: s.round(1.5), "argument 'decimals'"),
        (lambda s: s.round(2**40), "argument 'decimals'"),
    ],
)
def test_series_round_argument_errors(call, message):
    s = qv.Series([1.25])
    with pytest.raises(TypeError, match=message):
        call(s)
    assert vals(s) == [1.25]


# ---- DataFrame.round ----


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1.26, 2.35], "b": [3.456, -4.5], "t": ["x", "y"]})


@pytest.mark.parametrize(
    "decimals, a, b",
    [
        (None, [1.0, 2.0], [3.0, -4.0]),
        (2, [1.26, 2.35], [3.46, -4.5]),
        (True, [1.3, 2.4], [3.5, -4.5]),
        (np.int64(1), [1.3, 2.4], [3.5, -4.5]),
        ({"a": 1}, [1.3, 2.4], [3.456, -4.5]),
        ({"a": 1, "zz": 0}, [1.3, 2.4], [3.456, -4.5]),
        ({"a": 0, "b": 1}, [1.0, 2.0], [3.5, -4.5]),
        # per-column counts from a Series: floats truncate, NaN counts as 0
        (qv.Series([1.7, np.nan], index=["a", "b"]), [1.3, 2.4], [3.0, -4.0]),
        # a missing object value skips its column
        (qv.Series([None, 1], index=["a", "b"], dtype=object), [1.26, 2.35], [3.5, -4.5]),
        (qv.Series([0], index=["b"]), [1.26, 2.35], [3.0, -4.0]),
    ],
)
def test_frame_round(df, decimals, a, b):
    got = df.round() if decimals is None else df.round(decimals)
    assert list(got.columns) == ["a", "b", "t"]
    assert got["a"].tolist() == a
    assert got["b"].tolist() == b
    assert got["t"].tolist() == ["x", "y"]


def test_frame_round_negative_count_and_integer_column_labels():
    assert qv.DataFrame({"a": [123.0]}).round(-1)["a"].tolist() == [120.0]
    got = qv.DataFrame({1: [1.26], 2: [2.26]}).round({1: 1})
    assert got[1].tolist() == [1.3] and got[2].tolist() == [2.26]
    got = qv.DataFrame({1: [1.26], 2: [2.26]}).round(qv.Series([1], index=[1]))
    assert got[1].tolist() == [1.3] and got[2].tolist() == [2.26]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda f: f.round(2.0), TypeError, "^decimals must be an integer, dict, or Series$"),
        (lambda f: f.round([1]), TypeError, "^decimals must be an integer, dict, or Series$"),
        (lambda f: f.round(2**40), TypeError, "^decimals must be an integer, dict, or Series$"),
        (lambda f: f.round({5: 1}), TypeError, "'int' object cannot be converted"),
        (lambda f: f.round({"a": 1.5}), TypeError, "'float' object cannot be interpreted as an integer"),
        (lambda f: f.round({"a": 2**40}), OverflowError, "too large"),
        (lambda f: f.round(1, foo=1), TypeError, r"round\(\) got an unexpected keyword argument 'foo'"),
    ],
)
def test_frame_round_errors(df, call, error, message):
    with pytest.raises(error, match=message):
        call(df)
    assert df["a"].tolist() == [1.26, 2.35]
