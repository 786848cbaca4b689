import math

import pytest

import quorvin as qv

needs_concat_and_agg = pytest.mark.skipif(
    not (hasattr(qv, "concat") and hasattr(qv.DataFrame, "agg")), reason="needs quorvin.concat and DataFrame.agg")


def cells(frame):
    return frame.to_numpy().tolist()


ROWS, COLS = ["a", "a", "b", "b", "b"], ["x", "y", "x", "x", "y"]  # counts [[1, 1], [2, 1]]


@pytest.mark.parametrize(
    "normalize, expected",
    [
        ("all", [[0.2, 0.2], [0.4, 0.2]]),
        (True, [[0.2, 0.2], [0.4, 0.2]]),
        ("index", [[0.5, 0.5], [2 / 3, 1 / 3]]),
        ("columns", [[1 / 3, 0.5], [2 / 3, 0.5]]),
        (False, [[1, 1], [2, 1]]),
    ],
)
def test_shares(normalize, expected):
    out = qv.crosstab(ROWS, COLS, normalize=normalize)
    assert all(math.isclose(a, b) for ra, rb in zip(cells(out), expected) for a, b in zip(ra, rb))
    assert list(out.index) == ["a", "b"] and list(out.columns) == ["x", "y"]


def test_a_row_of_zeros_shows_zeros_not_nan():
    # Row "b" sums to 0: 0 / 0 is shown as 0.
    out = qv.crosstab(["a", "b"], ["x", "y"], values=[1.0, 0.0], aggfunc="sum", normalize="index")
    assert cells(out) == [[1.0, 0.0], [0.0, 0.0]]


@needs_concat_and_agg
@pytest.mark.parametrize(
    "normalize, expected, index, columns",
    [
        ("index", [[0.5, 0.5], [2 / 3, 1 / 3], [0.6, 0.4]], ["a", "b", "All"], ["x", "y"]),
        ("columns", [[1 / 3, 0.5, 0.4], [2 / 3, 0.5, 0.6]], ["a", "b"], ["x", "y", "All"]),
        ("all", [[0.2, 0.2, 0.4], [0.4, 0.2, 0.6], [0.6, 0.4, 1.0]], ["a", "b", "All"], ["x", "y", "All"]),
    ],
)
def test_shares_with_margins(normalize, expected, index, columns):
    out = qv.crosstab(ROWS, COLS, margins=True, normalize=normalize)
    assert list(out.index) == index and list(out.columns) == columns
    assert all(math.isclose(a, b) for ra, rb in zip(cells(out), expected) for a, b in zip(ra, rb))
