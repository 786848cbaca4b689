# pivot keys read straight from int64 and float64 columns must give the labels, order and
# cells of the same keys held as objects.
import math

import pytest

import quorvin as qv


def table(obj):
    rows = [[None if isinstance(v, float) and math.isnan(v) else v for v in r] for r in obj.to_numpy().tolist()]
    return list(obj.index), list(obj.columns), rows


CASES = {
    "int64": ([3, -1, 3, 2**62, -1, 0], [1, 1, 0, 0, 0, 1]),
    "float64": ([0.5, -0.0, 0.5, 0.0, float("nan"), -2.0], [1, 1, 0, 0, 0, 1]),
    "float64 columns": ([1, 1, 2, 2, 3, 3], [0.0, -1.5, -0.0, -1.5, 2.5, 0.0]),
    "int64 columns": ([1, 1, 2, 2, 3, 3], [10, -10, -10, 10, 10, 5]),
}


@pytest.mark.parametrize("case", list(CASES), ids=list(CASES))
def test_typed_keys_match_object_keys(case):
    idx, col = CASES[case]
    vals = [float(i) for i in range(len(idx))]
    typed = qv.DataFrame({"i": idx, "c": col, "v": vals})
    boxed = qv.DataFrame({"i": idx, "c": col, "v": vals}).astype({"i": object, "c": object})
    got = typed.pivot(index="i", columns="c", values="v")
    want = boxed.pivot(index="i", columns="c", values="v")
    gi, gc, gr = table(got)
    wi, wc, wr = table(want)
    assert [str(x) for x in gi] == [str(x) for x in wi]
    assert [str(x) for x in gc] == [str(x) for x in wc]
    assert gr == wr


def test_typed_keys_still_refuse_duplicates():
    df = qv.DataFrame({"i": [1.0, 1.0, 2.0], "c": [0, 0, 1], "v": [1.0, 2.0, 3.0]})
    with pytest.raises(ValueError, match="duplicate entries"):
        df.pivot(index="i", columns="c", values="v")


def test_float_column_keys_with_nan_sort_last_as_one_label():
    df = qv.DataFrame({"i": [1, 1, 2, 2], "c": [float("nan"), -0.0, float("nan"), 0.0], "v": [1.0, 2.0, 3.0, 4.0]})
    got = df.pivot(index="i", columns="c", values="v")
    index, columns, rows = table(got)
    assert index == [1, 2]
    assert columns[0] == 0.0 and math.copysign(1.0, columns[0]) == 1.0 and math.isnan(columns[1])
    assert rows == [[2.0, 1.0], [4.0, 3.0]]
