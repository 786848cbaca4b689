import math

import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


def same(a, b):
    return all(
        (math.isnan(x) and math.isnan(y)) or x == y for row_a, row_b in zip(a, b) for x, y in zip(row_a, row_b)
    ) and len(a) == len(b)


@pytest.fixture
def mixed():
    # An integer column, a float column with a missing value, another integer column.
    return qv.DataFrame({"a": [1, 2, 3], "g": [1.0, None, 3.0], "c": [7, 8, 9]})


@pytest.mark.parametrize(
    "op, expected, kinds",
    [
        (lambda f: f + 1, [[2, 2.0, 8], [3, math.nan, 9], [4, 4.0, 10]], ["int64", "float64", "int64"]),
        (lambda f: 2 - f, [[1, 1.0, -5], [0, math.nan, -6], [-1, -1.0, -7]], ["int64", "float64", "int64"]),
        (lambda f: f - 2, [[-1, -1.0, 5], [0, math.nan, 6], [1, 1.0, 7]], ["int64", "float64", "int64"]),
        (lambda f: f / 2, [[0.5, 0.5, 3.5], [1.0, math.nan, 4.0], [1.5, 1.5, 4.5]], ["float64"] * 3),
        (lambda f: f * 0.5, [[0.5, 0.5, 3.5], [1.0, math.nan, 4.0], [1.5, 1.5, 4.5]], ["float64"] * 3),
        # A missing value raised to the power 0 is 1, like every other value.
        (lambda f: f ** 0.0, [[1.0, 1.0, 1.0]] * 3, ["float64"] * 3),
        (lambda f: 1.0 ** f, [[1.0, 1.0, 1.0]] * 3, ["float64"] * 3),
        (lambda f: 2.0 ** f, [[2.0, 2.0, 128.0], [4.0, math.nan, 256.0], [8.0, 8.0, 512.0]], ["float64"] * 3),
        (lambda f: f // 0.0, [[math.inf] * 3, [math.inf, math.nan, math.inf], [math.inf] * 3], ["float64"] * 3),
        (lambda f: f % 0.0, [[math.nan] * 3] * 3, ["float64"] * 3),
        (lambda f: -7.0 % f, [[0.0, 0.0, 0.0], [1.0, math.nan, 1.0], [2.0, 2.0, 2.0]], ["float64"] * 3),
    ],
)
def test_each_column_keeps_its_own_route(mixed, op, expected, kinds):
    result = op(mixed)
    assert same(cells(result), expected), cells(result)
    assert dtypes(result) == kinds
    assert list(result.columns) == ["a", "g", "c"]
    assert same(cells(mixed), [[1, 1.0, 7], [2, math.nan, 8], [3, 3.0, 9]])


def test_repeated_labels_keep_their_own_route():
    frame = qv.DataFrame([[1, 1.5], [2, 2.5]], columns=["p", "p"])
    result = 10 - frame
    assert cells(result) == [[9, 8.5], [8, 7.5]]
    assert dtypes(result) == ["int64", "float64"]


def test_large_frames_give_the_results_of_small_ones():
    rng = np.random.default_rng(5)
    values = rng.normal(size=(20000, 4)) * 100
    values[::7, 1] = np.nan
    frame = qv.DataFrame(values, columns=["w", "x", "y", "z"])
    for op in (lambda f: f % 3.5, lambda f: 3.5 - f, lambda f: f / 0.25, lambda f: f ** 2.0):
        whole = op(frame).to_numpy()
        head = op(qv.DataFrame(values[:10], columns=["w", "x", "y", "z"])).to_numpy()
        np.testing.assert_array_equal(whole[:10], head)
