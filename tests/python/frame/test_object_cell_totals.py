import pytest

import quorvin as q


class Money:
    def __init__(self, v):
        self.v = v

    def __add__(self, other):
        return Money(self.v + other.v)

    def __mul__(self, other):
        return Money(self.v * other.v)


def frame():
    return q.DataFrame({"m": [Money(2), Money(3), None], "n": [1, 2, 3]})


def totals(op="sum", axis=0, numeric_only=False, skipna=True, min_count=0):
    engine_result = q.Series([0.0, 6.0], index=["m", "n"])
    return frame().object_cell_totals(engine_result, axis, numeric_only, skipna, min_count, op).to_numpy()


@pytest.mark.parametrize("op, value", [("sum", 5), ("prod", 6)])
def test_object_columns_fold_their_cells(op, value):
    out = totals(op)
    assert out[0].v == value and out[1] == 6.0


@pytest.mark.parametrize(
    "kwargs",
    [{"skipna": False}, {"min_count": 3}],
)
def test_missing_total(kwargs):
    assert totals(**kwargs)[0] is None


@pytest.mark.parametrize("kwargs", [{"axis": 1}, {"numeric_only": True}])
def test_result_unchanged(kwargs):
    assert list(totals(**kwargs)) == [0.0, 6.0]


@pytest.mark.parametrize(
    "args, name",
    [
        (([1], 0, False, True, 0, "sum"), "result"),
        ((None, "0", False, True, 0, "sum"), "result"),
        (("series", "0", False, True, 0, "sum"), "axis"),
        (("series", 0, 1, True, 0, "sum"), "numeric_only"),
        (("series", 0, False, None, 0, "sum"), "skipna"),
        (("series", 0, False, True, 1.5, "sum"), "min_count"),
        (("series", 0, False, True, 0, 3), "op"),
    ],
)
def test_argument_kinds(args, name):
    s = q.Series([0.0, 6.0], index=["m", "n"])
    args = tuple(s if a == "series" else a for a in args)
    with pytest.raises(TypeError, match=name):
        frame().object_cell_totals(*args)
