import pytest

import quorvin as q


class Money:
    def __init__(self, v):
        self.v = v

    def __add__(self, other):
        return Money(self.v + (other.v if isinstance(other, Money) else other))

    def __mul__(self, other):
        return Money(self.v * (other.v if isinstance(other, Money) else other))

    def __repr__(self):
        return f"Money({self.v})"


def frame():
    return q.DataFrame({"m": [Money(2), Money(3), None], "n": [1, 2, 3]})


def engine_result():
    return q.Series([0.0, 6.0], index=["m", "n"])


def totals(op="add", axis=0, numeric_only=False, skipna=True, min_count=0, f=None, result=None):
    f = frame() if f is None else f
    result = engine_result() if result is None else result
    return f.object_cell_totals(result, axis, numeric_only, skipna, min_count, op)


@pytest.mark.parametrize("op, value", [("add", 5), ("mul", 6)])
def test_object_columns_fold_their_cells(op, value):
    out = totals(op)
    values = out.to_numpy()
    assert out.dtype == object and list(out.index) == ["m", "n"]
    assert isinstance(values[0], Money) and values[0].v == value
    assert values[1] == 6.0


@pytest.mark.parametrize("min_count, expected", [(2, 5), (3, None)])
def test_min_count_counts_present_cells(min_count, expected):
    got = totals(min_count=min_count).to_numpy()[0]
    assert (got is None) if expected is None else got.v == expected


def test_without_skipna_missing_cells_reach_the_operator():
    with pytest.raises(TypeError, match=r"unsupported operand type\(s\) for \+: 'int' and 'NoneType'"):
        totals(skipna=False)


@pytest.mark.parametrize(
    "kwargs",
    [
        {"axis": 1},
        {"numeric_only": True},
        {"result": q.Series([0.0, 6.0, 1.0], index=["m", "n", "x"])},
        {"f": q.DataFrame({"a": [1, 2], "t": ["x", "y"]})},
    ],
)
def test_result_unchanged(kwargs):
    out = totals(**kwargs)
    assert out.dtype != object and list(out.to_numpy()) == list((kwargs.get("result") or engine_result()).to_numpy())


def test_texts_with_a_missing_cell_fold_through_python():
    f = q.DataFrame({"t": ["a", None, "b"], "n": [1, 2, 3]})
    with pytest.raises(TypeError, match='can only concatenate str \\(not "int"\\) to str'):
        totals(f=f)
    out = totals(f=q.DataFrame({"t": ["a", None, "b"], "n": [1, 2, 3]}), min_count=3)
    assert out.to_numpy()[0] is None


@pytest.mark.parametrize(
    "values, expected",
    [
        ([1, 2.5, None], 3.5),
        ([2 ** 40, 2 ** 40], 2 ** 41),
        ([True, True], 2),
        ([None, None], 0),
    ],
)
def test_number_cells_in_object_columns(values, expected):
    f = q.DataFrame({"o": q.Series(values, dtype=object), "n": [1] * len(values)})
    got = f.object_cell_totals(q.Series([0.0, 1.0], index=["o", "n"]), 0, False, True, 0, "add").to_numpy()[0]
    assert got == expected and type(got) is type(expected)


@pytest.mark.skipif(not hasattr(q.DataFrame, "sum"), reason="DataFrame.sum not built yet")
def test_sum_folds_object_columns():
    out = frame().sum()
    values = out.to_numpy()
    assert isinstance(values[0], Money) and values[0].v == 5 and values[1] == 6
    assert frame().sum(min_count=3).to_numpy()[0] is None
    assert list(frame().sum(numeric_only=True).index) == ["n"]


@pytest.mark.parametrize(
    "args, exc, name",
    [
        (([1], 0, False, True, 0, "add"), TypeError, "result"),
        ((None, 0, False, True, 0, "add"), TypeError, "result"),
        (("series", "0", False, True, 0, "add"), TypeError, "axis"),
        (("series", -1, False, True, 0, "add"), OverflowError, "axis"),
        (("series", 0, 1, True, 0, "add"), TypeError, "numeric_only"),
        (("series", 0, False, None, 0, "add"), TypeError, "skipna"),
        (("series", 0, False, True, 1.5, "add"), TypeError, "min_count"),
        (("series", 0, False, True, -1, "add"), OverflowError, "min_count"),
        (("series", 0, False, True, 0, 3), TypeError, "op"),
        (("series", 0, False, True, 0), TypeError, "op"),
    ],
)
def test_argument_kinds(args, exc, name):
    args = tuple(engine_result() if a == "series" else a for a in args)
    with pytest.raises(exc, match=name):
        frame().object_cell_totals(*args)


class SelfHolding:
    def __add__(self, other):
        out = []
        out.append(out)
        return out


def test_list_totals_become_list_cells():
    f = q.DataFrame({"l": q.Series([[1, 2], [3]], dtype=object), "n": [1, 2]})
    out = f.object_cell_totals(q.Series([0, 3], index=["l", "n"]), 0, False, True, 0, "add").to_numpy()
    assert out[0] == [1, 2, 3] and out[1] == 3
    g = q.DataFrame({"l": q.Series([SelfHolding(), SelfHolding()], dtype=object), "n": [1, 2]})
    with pytest.raises(ValueError, match="cyclic list cells are not supported"):
        g.object_cell_totals(q.Series([0, 3], index=["l", "n"]), 0, False, True, 0, "add")


@pytest.mark.parametrize("axis", [0, 1])
def test_ints_beyond_64_bits_stay_exact(axis):
    # The total 2**63 does not fit 64 bits; the object result holds the int itself.
    frame = q.DataFrame({"a": q.Series([2 ** 62, 2 ** 62], dtype=object)})
    total = frame.sum() if axis == 0 else frame.T.sum(axis=1)
    got = total.iloc[0]
    assert type(got) is int and got == 2 ** 63
    cells = q.Series([2 ** 64, -(2 ** 70), 1], dtype=object)
    assert [type(v) for v in cells] == [int, int, int]
    assert list(cells) == [2 ** 64, -(2 ** 70), 1]
