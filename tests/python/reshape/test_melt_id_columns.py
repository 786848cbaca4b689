# melt repeats its id columns once per value column: plain int64 and float64 ids are copied
# block by block, others (missing cells, texts, bools) gathered; all must read the same.
import math

import pytest

import quorvin as qv


def cells(col):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in col.to_numpy().tolist()]


@pytest.mark.parametrize(
    "ids, dtype",
    [
        ([3, -7, 2**62], "int64"),
        ([0.5, -0.0, 1e300], "float64"),
        ([0.5, None, 2.0], "float64"),
        (["x", "y", None], "object"),
        ([True, False, True], "bool"),
    ],
    ids=["int64", "float64", "float64-missing", "text", "bool"],
)
def test_id_columns_repeat_per_value_column(ids, dtype):
    df = qv.DataFrame({"id": ids, "a": [1.0, 2.0, 3.0], "b": [4.0, 5.0, 6.0]})
    out = df.melt(id_vars=["id"])
    assert list(out.columns) == ["id", "variable", "value"]
    want = [None if isinstance(v, float) and math.isnan(v) else v for v in ids] * 2
    assert cells(out["id"]) == want
    assert str(out["id"].dtype) == dtype
    assert cells(out["variable"]) == ["a"] * 3 + ["b"] * 3
    assert cells(out["value"]) == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]


def test_float_id_keeps_negative_zero():
    out = qv.DataFrame({"id": [-0.0], "a": [1], "b": [2]}).melt(id_vars=["id"])
    assert [math.copysign(1.0, v) for v in out["id"].to_numpy().tolist()] == [-1.0, -1.0]


def test_categorical_id_keeps_its_categories():
    ids = qv.Series(["b", "a", "b"]).astype("category")
    out = qv.DataFrame({"id": ids, "a": [1, 2, 3], "b": [4, 5, 6]}).melt(id_vars=["id"])
    assert "dtype: category" in repr(out["id"]) and "Categories (2, object)" in repr(out["id"])
    assert out["id"].tolist() == ["b", "a", "b"] * 2
