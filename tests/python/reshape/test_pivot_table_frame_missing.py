import math
import re

import pytest

import quorvin as qv

NAN = float("nan")


def cells(frame):
    return frame.to_numpy().tolist()


def same(a, b):
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


def data():
    return qv.DataFrame({"a": [1.0, NAN, NAN], "b": [NAN, NAN, 2.0], "c": [NAN, NAN, NAN]})


@pytest.mark.parametrize(
    "kwargs, index, columns",
    [
        (dict(), [], ["a", "b", "c"]),
        (dict(how="all"), [0, 2], ["a", "b", "c"]),
        (dict(how="all", axis=0), [0, 2], ["a", "b", "c"]),
        (dict(how="all", axis=1), [0, 1, 2], ["a", "b"]),
        (dict(how="any", axis="columns"), [0, 1, 2], []),
    ],
)
def test_dropna(kwargs, index, columns):
    out = data().dropna(**kwargs)
    assert list(out.index) == index and list(out.columns) == columns


@pytest.mark.parametrize(
    "method, limit, expected",
    [
        ("ffill", None, [[1.0, NAN, NAN], [1.0, NAN, NAN], [1.0, 2.0, NAN]]),
        ("bfill", None, [[1.0, 2.0, NAN], [NAN, 2.0, NAN], [NAN, 2.0, NAN]]),
        ("backfill", 1, [[1.0, NAN, NAN], [NAN, 2.0, NAN], [NAN, 2.0, NAN]]),
    ],
)
def test_fillna_by_method(method, limit, expected):
    out = data().fillna(method=method, limit=limit)
    assert list(out.index) == [0, 1, 2]
    assert all(same(a, b) for ra, rb in zip(cells(out), expected) for a, b in zip(ra, rb))


def test_fillna_with_a_scalar():
    out = data().fillna(0)
    assert cells(out) == [[1.0, 0.0, 0.0], [0.0, 0.0, 0.0], [0.0, 2.0, 0.0]]


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda df: df.dropna(how="some"), ValueError, "invalid how option: some"),
        (lambda df: df.dropna(thresh=1), NotImplementedError, "DataFrame.dropna(thresh=...)"),
        (lambda df: df.dropna(subset=["a"]), NotImplementedError, "DataFrame.dropna(subset=...)"),
        (lambda df: df.dropna(inplace=True), NotImplementedError, "DataFrame.dropna(inplace=...)"),
        (lambda df: df.dropna(axis=2), ValueError, "No axis named 2"),
        (lambda df: df.fillna(), ValueError, "Must specify a fill 'value' or 'method'."),
        (lambda df: df.fillna(method="near"), ValueError, "Invalid fill method."),
        (lambda df: df.fillna(0, method="ffill"), ValueError, "Cannot specify both 'value' and 'method'."),
        (lambda df: df.fillna({"a": 0}), NotImplementedError, "is not supported by quorvin yet"),
        (lambda df: df.fillna(0, limit=1), NotImplementedError, "DataFrame.fillna(limit=...)"),
    ],
)
def test_refusals(call, error, text):
    with pytest.raises(error, match=re.escape(text)):
        call(data())
