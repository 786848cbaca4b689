import datetime
import math
import re

import numpy as np
import pytest

import quorvin as qv


def floats(s):
    return [float(v) for v in s.tolist()]


# ---- rank ----


@pytest.mark.parametrize(
    "kwargs, want",
    [
        ({}, [2.5, 1.0, 2.5, 4.0]),
        ({"method": "min"}, [2.0, 1.0, 2.0, 4.0]),
        ({"method": "max"}, [3.0, 1.0, 3.0, 4.0]),
        ({"method": "first"}, [2.0, 1.0, 3.0, 4.0]),
        ({"method": "dense"}, [2.0, 1.0, 2.0, 3.0]),
        ({"ascending": None}, [2.5, 4.0, 2.5, 1.0]),
        ({"ascending": 0}, [2.5, 4.0, 2.5, 1.0]),
        ({"pct": 1}, [0.625, 0.25, 0.625, 1.0]),
        ({"numeric_only": "yes"}, [2.5, 1.0, 2.5, 4.0]),
        (None, [2.0, 1.0, 2.0, 4.0]),  # method as the second positional argument
    ],
)
def test_series_rank_options(kwargs, want):
    s = qv.Series([2, 1, 2, 9], index=["a", "b", "c", "d"], name="n")
    got = s.rank(0, "min") if kwargs is None else s.rank(**kwargs)
    assert floats(got) == want
    assert list(got.index) == ["a", "b", "c", "d"] and got.name == "n"
    assert str(got.dtype) == "float64"


@pytest.mark.parametrize(
    "args, kwargs, exc, message",
    [
        (("min",), {}, ValueError, "No axis named min for object type Series"),
        ((1,), {}, ValueError, "No axis named 1 for object type Series"),
        (("columns",), {}, ValueError, "No axis named columns for object type Series"),
        ((), {"na_option": None}, ValueError, "na_option must be one of 'keep', 'top', or 'bottom'"),
        # na_option is checked before method.
        ((), {"na_option": "bogus", "method": "bogus"}, ValueError,
         "na_option must be one of 'keep', 'top', or 'bottom'"),
        ((), {"method": "average "}, KeyError, "average "),
        ((), {"method": 3}, TypeError, "method"),
        ((), {"foo": 1}, TypeError, "foo"),
    ],
)
def test_series_rank_refusals(args, kwargs, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        qv.Series([1, 2]).rank(*args, **kwargs)


def test_series_rank_method_none_is_key_error_of_none():
    with pytest.raises(KeyError) as info:
        qv.Series([1, 2]).rank(method=None)
    assert info.value.args == (None,)


def test_truth_test_errors_propagate():
    class Bad:
        def __bool__(self):
            raise RuntimeError("no truth")

    with pytest.raises(RuntimeError, match="no truth"):
        qv.Series([1, 2]).rank(ascending=Bad())


@pytest.mark.parametrize(
    "series, allowed",
    [
        (qv.Series([3, 1, 2]), True),
        (qv.Series([3.0, 1, 2]), True),
        (qv.Series([True, False]), True),
        (qv.Series([True, None, False]), False),
        (qv.Series([3, None, 2], dtype="Int64"), False),
        (qv.Series(["a", "b"]), False),
    ],
)
def test_series_rank_numeric_only(series, allowed):
    if allowed:
        assert len(series.rank(numeric_only=True)) == len(series)
    else:
        with pytest.raises(TypeError, match=re.escape(
                "Series.rank does not allow numeric_only=True with non-numeric dtype.")):
            series.rank(numeric_only=True)
    assert len(series.rank()) == len(series)


def test_frame_rank_axes():
    df = qv.DataFrame({"a": [3, 1], "b": [1, 2], "c": [2, 3]})
    assert df.rank().to_numpy().tolist() == [[2.0, 1.0, 1.0], [1.0, 2.0, 2.0]]
    assert df.rank(axis="columns").to_numpy().tolist() == [[3.0, 1.0, 2.0], [1.0, 2.0, 3.0]]
    with pytest.raises(ValueError, match=re.escape("No axis named 2 for object type DataFrame")):
        df.rank(axis=2)


def test_frame_rank_numeric_only_keeps_nullable_columns():
    df = qv.DataFrame({
        "i": [3, 1, 2],
        "s": ["x", "y", "z"],
        "f": qv.Series([1.5, None, 0.5], dtype="Float64"),
        "b": [True, False, True],
        "n": np.array([3, 2, 1], dtype=np.int8),
        "m": [True, None, False],
    })
    got = df.rank(numeric_only=True)
    # Nullable columns stay; a bool column holding a missing value and text do not.
    assert list(got.columns) == ["i", "f", "b", "n"]
    assert got["f"].tolist()[0] == 2.0 and math.isnan(got["f"].tolist()[1])
    assert got["b"].tolist() == [2.5, 1.0, 2.5]
    with pytest.raises(ValueError, match=re.escape("na_option must be one of 'keep', 'top', or 'bottom'")):
        df.rank(na_option="all")


# ---- mode ----


def test_series_mode_keeps_nullable_dtype_and_range_index():
    got = qv.Series([1, 1, 2, None], dtype="Int64").mode()
    assert got.tolist() == [1]
    assert type(got.dtype).__name__ == "Int64Dtype"
    two = qv.Series([1, 2, 2, 3, 3]).mode()
    assert two.tolist() == [2, 3]
    assert type(two.index).__name__ == "RangeIndex" and list(two.index) == [0, 1]


def test_series_mode_keeps_the_zone():
    utc = datetime.timezone.utc
    s = qv.Series([datetime.datetime(2020, 1, 1, tzinfo=utc)] * 2 + [datetime.datetime(2020, 1, 2, tzinfo=utc)])
    got = s.mode()
    assert type(got.dtype).__name__ == "DatetimeTZDtype"
    assert "2020-01-01 00:00:00+00:00" in str(got) and "datetime64[ns, UTC]" in str(got)


@pytest.mark.parametrize("dropna, want", [(True, [2.0]), (False, [math.nan])])
def test_series_mode_dropna(dropna, want):
    got = floats(qv.Series([2.0, None, None, 2.0, None]).mode(dropna=dropna))
    assert len(got) == 1 and (got == want or (math.isnan(got[0]) and math.isnan(want[0])))


@pytest.mark.parametrize("call", [lambda s: s.mode(dropna=None), lambda s: s.mode(dropna=1), lambda s: s.mode(x=1)])
def test_series_mode_argument_conversion(call):
    with pytest.raises(TypeError):
        call(qv.Series([1, 2]))


def test_frame_mode():
    df = qv.DataFrame({"a": [1, 1, 2], "b": [5, 6, 6], "s": ["x", "y", "x"]})
    got = df.mode()
    assert got.to_numpy().tolist() == [[1, 6, "x"]]
    assert list(df.mode(numeric_only=True).columns) == ["a", "b"]
    rows = qv.DataFrame({"a": [1, 2], "b": [1, 3], "c": [4, 3]}).mode(axis="columns")
    assert rows.to_numpy().tolist() == [[1], [3]]
    with pytest.raises(ValueError, match=re.escape("No axis named 2 for object type DataFrame")):
        df.mode(axis=2)
    for kwargs in ({"numeric_only": None}, {"dropna": 0}):
        with pytest.raises(TypeError):
            df.mode(**kwargs)
