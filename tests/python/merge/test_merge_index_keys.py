import numpy as np
import pytest

import quorvin as qv
from quorvin.errors import MergeError


def named(values, name, **columns):
    return qv.DataFrame({name: values, **columns}).set_index(name)


@pytest.mark.parametrize("how, name", [("left", "a"), ("outer", None), ("right", "b"), ("inner", None)])
def test_index_on_index_result_name(how, name):
    left = named([1, 2, 3], "a", v=[1, 2, 3])
    right = named([2, 3, 4], "b", w=[1, 2, 3])
    out = qv.merge(left, right, left_index=True, right_index=True, how=how)
    assert out.index.name == name
    assert list(out.columns) == ["v", "w"]


def test_index_on_index_keeps_equal_range_and_empty_side_name():
    left = qv.DataFrame({"v": [1, 2, 3]})
    right = qv.DataFrame({"w": [4, 5, 6]})
    out = qv.merge(left, right, left_index=True, right_index=True)
    assert type(out.index).__name__ == "RangeIndex"
    assert [list(r) for r in out.itertuples()] == [[0, 1, 4], [1, 2, 5], [2, 3, 6]]
    empty = named([], "b", w=[])
    kept = qv.merge(named([1, 2], "a", v=[1, 2]), empty, left_index=True, right_index=True, how="outer")
    assert kept.index.name == "a" and len(kept) == 2


def test_index_against_int_column_fills_the_key_and_keeps_int64():
    left = qv.DataFrame({"v": [1.0, 2.0, 3.0]}, index=[1, 2, 3])
    right = qv.DataFrame({"k": [1, 5], "w": [7, 8]}, index=["p", "q"])
    out = qv.merge(left, right, left_index=True, right_on="k", how="left")
    assert list(out.columns) == ["v", "k", "w"]
    assert list(out["k"]) == [1, 2, 3]
    assert out["k"].dtype == np.dtype("int64")
    labels = list(out.index)
    assert labels[0] == "p" and all(x != x for x in labels[1:])
    # The mirror route: left key column against the right index.
    mirror = qv.merge(right, left, left_on="k", right_index=True, how="outer")
    assert list(mirror["k"]) == [1, 2, 3, 5]


def test_index_against_column_refusals():
    left = qv.DataFrame({"v": [1.0]}, index=[1])
    right = qv.DataFrame({"k": [1], "j": [2]})
    with pytest.raises(NotImplementedError,
                       match="merge of an index with several column keys is not supported by quorvin yet"):
        qv.merge(left, right, left_index=True, right_on=["k", "j"])
    clash = qv.DataFrame({"k": [1], "v": [1.0]}, index=[1])
    with pytest.raises(NotImplementedError,
                       match="merge of an index with a column key is not supported by quorvin yet"):
        qv.merge(clash, right, left_index=True, right_on="k")


def test_private_names_never_survive():
    left = qv.DataFrame({"__qv_merge_row_label__": [1, 2]}, index=[1, 2])
    right = qv.DataFrame({"k": [2, 9]}, index=[5, 6])
    out = qv.merge(left, right, left_index=True, right_on="k", how="inner")
    assert list(out.columns) == ["__qv_merge_row_label__", "k"]
    assert list(out["__qv_merge_row_label__"]) == [2]
    assert list(out.index) == [5]


def test_filled_keys_out_of_int64_range_stay_floats():
    right = qv.DataFrame({"k": [5], "w": [1]})
    integral = qv.merge(qv.DataFrame({"v": [1, 2]}, index=[3.0, 2.0]), right, left_index=True, right_on="k",
                        how="left")
    assert list(integral["k"]) == [3, 2] and integral["k"].dtype == np.dtype("int64")
    # 1e19 is past the int64 range: it keeps its value instead of saturating.
    huge = qv.merge(qv.DataFrame({"v": [1, 2]}, index=[1e19, 2.0]), right, left_index=True, right_on="k",
                    how="left")
    assert list(huge["k"]) == [1e19, 2.0]
