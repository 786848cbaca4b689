# Stack and unstack on frames large enough to fill their labels side by side, and with row
# labels that repeat or compare equal across kinds: the result must match the row-by-row order.
import math
import warnings

import numpy as np
import pytest

import quorvin as qv


def cells(obj):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in obj.to_numpy().tolist()]


def expected_stack(index, columns, data, dropna):
    labels, values = [], []
    for r, row in enumerate(index):
        for c, name in enumerate(columns):
            v = data[name][r]
            if dropna and v is None:
                continue
            labels.append((row, name))
            values.append(v)
    return labels, values


@pytest.mark.parametrize(
    "index",
    [
        list(range(30_000)),
        [i % 7 for i in range(30_000)],
        [["a", "b", 1, 1.0, None][i % 5] for i in range(30_000)],
    ],
    ids=["distinct", "repeated", "mixed-kinds"],
)
@pytest.mark.parametrize("dropna", [True, False])
def test_large_stack_matches_the_row_by_row_order(index, dropna):
    n = len(index)
    data = {
        "x": [float(i) if i % 3 else None for i in range(n)],
        "y": [None if i % 11 == 0 else -float(i) for i in range(n)],
        "z": [0.5 * i for i in range(n)],
    }
    df = qv.DataFrame(data, index=index)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        s = df.stack(dropna=dropna)
    labels, values = expected_stack(index, ["x", "y", "z"], data, dropna)
    assert len(s) == len(labels)
    got = list(s.index)
    assert [r for r, _ in got] == [r for r, _ in labels]
    assert [c for _, c in got] == [c for _, c in labels]
    assert cells(s) == values
    # Label lookups use the codes the stack filled in.
    first = labels[len(labels) // 2]
    assert cells(s.loc[[first]]) == [v for lab, v in zip(labels, values) if lab == first]


def test_stack_drops_rows_whose_cells_are_all_missing():
    df = qv.DataFrame({"a": [None, 1.0, None], "b": [None, None, 2.0]}, index=["p", "q", "r"])
    s = df.stack(future_stack=False)
    assert list(s.index) == [("q", "a"), ("r", "b")]
    assert cells(s) == [1.0, 2.0]


def test_unstack_of_two_levels_from_three():
    k = np.arange(24_000)
    df = qv.DataFrame({"g": (k // 12).tolist(), "h": [["u", "v", "w"][i] for i in k % 3], "j": (k % 4).tolist(),
                       "v": (k * 1.5).tolist()}).set_index(["g", "h", "j"])
    out = df.unstack(level=[1, 2])
    assert out.shape == (2000, 12)
    assert list(out.columns)[:5] == [("v", "u", 0), ("v", "u", 1), ("v", "u", 2), ("v", "u", 3), ("v", "v", 0)]
    # row g=1 holds k = 12..23; cell (h, j) comes from the k with k % 3 == h and k % 4 == j
    row = [1.5 * next(x for x in range(12, 24) if x % 3 == h and x % 4 == j) for h in range(3) for j in range(4)]
    assert cells(out.iloc[1]) == row


def test_unstack_with_mixed_equal_labels_and_holes():
    df = qv.DataFrame({"k": [1, 1.0, 2, "x"], "c": ["a", "b", "a", "b"], "v": [1.0, 2.0, 3.0, 4.0]})
    out = df.set_index(["k", "c"]).unstack()
    assert list(out.index) == [1, 2, "x"]
    assert [[None if math.isnan(v) else v for v in row] for row in out.to_numpy().tolist()] == [
        [1.0, 2.0], [3.0, None], [None, 4.0]]


@pytest.mark.parametrize("dtype", ["int64", "float64"])
def test_plain_columns_interleave_row_major(dtype):
    n = 70_000  # 280 000 cells: filled by row ranges side by side
    a = (np.arange(n * 4).reshape(n, 4) * 3 - 5).astype(dtype)
    df = qv.DataFrame({c: a[:, j].copy() for j, c in enumerate("pqrs")})
    s = df.stack(future_stack=True)
    assert str(s.dtype) == dtype
    assert s.to_numpy().tolist() == a.ravel().tolist()
    assert list(s.index)[:5] == [(0, "p"), (0, "q"), (0, "r"), (0, "s"), (1, "p")]


@pytest.mark.parametrize("keys", [[-3, 7, -3, 7, 0, 0], [-(2**62), 2**62, -(2**62), 2**62, 0, 0]],
                         ids=["narrow", "wide"])
def test_unstack_integer_levels_narrow_and_wide(keys):
    df = qv.DataFrame({"k": keys, "c": [2, 1, 1, 2, 1, 2], "v": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]})
    out = df.set_index(["k", "c"]).unstack()
    assert list(out.index) == sorted(set(keys))
    assert list(out.columns) == [("v", 1), ("v", 2)]
    assert out.to_numpy().tolist() == [[3.0, 1.0], [5.0, 6.0], [2.0, 4.0]]


@pytest.mark.parametrize("sliced", [False, True])
def test_text_columns_interleave_row_major(sliced):
    s = ["a", "bb", "", "dé", "e" * 40]
    u = ["x", "y", "zz", "", "w"]
    df = qv.DataFrame({"s": s, "u": u})
    if sliced:
        df, s, u = df.iloc[1:4], s[1:4], u[1:4]
    out = df.stack(future_stack=True)
    assert out.tolist() == [v for pair in zip(s, u) for v in pair]
    assert repr(out.dtype) == "dtype('O')"
    # a missing text takes the cell-by-cell route and reads the same way
    with_none = qv.DataFrame({"s": s[:-1] + [None], "u": u}).stack(future_stack=True)
    assert with_none.tolist()[:-2] == out.tolist()[:-2] and with_none.tolist()[-2] is None
