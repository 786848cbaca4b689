import numpy as np
import pytest

import quorvin as qv
from quorvin.errors import MergeError


def private_names(df):
    """Column labels and index names that look private."""
    names = [str(c) for c in df.columns]
    names.append(str(df.index.name))
    return [n for n in names if n.startswith("__qv_") or n.startswith("\x01")]


def left_right():
    left = qv.DataFrame({"k": [1, 2, 3], "v": [1.0, 2.0, 3.0]})
    right = qv.DataFrame({"k": [2, 3, 4], "w": ["x", "y", "z"]})
    return left, right


def rows(df):
    return [list(r) for r in df.itertuples()]


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda l, r: qv.merge(l, [1, 2]), TypeError,
         "Can only merge Series or DataFrame objects, a <class 'list'> was passed"),
        (lambda l, r: qv.merge(l, qv.Series([1, 2])), ValueError, "Cannot merge a Series without a name"),
        (lambda l, r: qv.merge(qv.Series([1, 2]), r), ValueError, "Cannot merge a Series without a name"),
        (lambda l, r: qv.merge(l, r, how="Inner"), ValueError,
         "unknown how=\"Inner\"'; expected inner/left/right/outer/cross"),
        (lambda l, r: qv.merge(l, r, how=1), TypeError, "argument 'how'"),
        (lambda l, r: qv.merge(l, r, sort=1), TypeError, "argument 'sort'"),
        (lambda l, r: qv.merge(l, r, left_index=1), TypeError, "argument 'left_index'"),
        (lambda l, r: qv.merge(l, r, validate=1), TypeError, "argument 'validate'"),
        (lambda l, r: qv.merge(l, r, indicator=1), TypeError, "argument 'indicator'"),
        (lambda l, r: qv.merge(l, r, suffixes=["_a", "_b"]), TypeError, "argument 'suffixes'"),
        (lambda l, r: qv.merge(l, r, on="k", left_on="k"), MergeError,
         'Can only pass argument "on" OR "left_on" and "right_on", not a combination of both.'),
        (lambda l, r: qv.merge(l, r, left_on="k"), MergeError,
         'Can only pass argument "on" OR "left_on" and "right_on", not a combination of both.'),
        (lambda l, r: qv.merge(l, qv.DataFrame({"z": [1]})), MergeError,
         "No common columns to perform merge on. Merge options: left_on=None, right_on=None, "
         "left_index=False, right_index=False"),
        (lambda l, r: qv.merge(l, r, left_index=True), NotImplementedError,
         "merge with left_index/right_index mixed with column keys is not supported by quorvin yet"),
        (lambda l, r: qv.merge(l, r, on=1), TypeError, "merge keys must be a column name or a list of column names"),
        (lambda l, r: qv.merge(l, r, how="a\0b"), ValueError, "unknown how=\"a\\0b\"'"),
        # Key names that do not encode raise the encoder's error, never a crash.
        (lambda l, r: qv.merge(l, r, on="\ud800"), UnicodeEncodeError, "surrogates not allowed"),
        (lambda l, r: qv.merge(l, r, on=["k", "\ud800"]), UnicodeEncodeError, "surrogates not allowed"),
        (lambda l, r: qv.merge_ordered(l, r, on="\ud800"), UnicodeEncodeError, "surrogates not allowed"),
        (lambda l, r: qv.merge_asof(l, r, on="k", by="\ud800"), UnicodeEncodeError, "surrogates not allowed"),
        (lambda l, r: qv.merge(l, r, foo=1), TypeError, "unexpected keyword argument 'foo'"),
    ],
)
def test_argument_refusals(call, exc, message):
    left, right = left_right()
    with pytest.raises(exc) as info:
        call(left, right)
    assert message in str(info.value)


def test_errors_come_in_argument_order():
    left, right = left_right()
    # A bad how is reported before a bad validate, and a bad validate before the keys.
    with pytest.raises(ValueError, match="unknown how"):
        qv.merge(left, right, how="x", validate="x", on=5)
    with pytest.raises(ValueError, match="is not a valid argument"):
        qv.merge(left, right, validate="x", on=5)


def test_validate_message_lists_every_value():
    left, right = left_right()
    with pytest.raises(ValueError) as info:
        qv.merge(left, right, validate="1-1")
    assert str(info.value) == (
        '"1-1" is not a valid argument. Valid arguments are:\n- "1:1"\n- "1:m"\n- "m:1"\n- "m:m"\n'
        '- "one_to_one"\n- "one_to_many"\n- "many_to_one"\n- "many_to_many"'
    )


def test_module_function_and_method_agree_and_copy_is_ignored():
    left, right = left_right()
    expected = [[0, 2, 2.0, "x"], [1, 3, 3.0, "y"]]
    assert rows(qv.merge(left, right)) == expected
    assert rows(left.merge(right, on="k")) == expected
    for copy in (True, False, "anything"):
        assert rows(qv.merge(left, right, copy=copy)) == expected
    assert rows(qv.merge(left, right, sort=np.bool_(True))) == expected
    # The inputs are unchanged.
    assert list(left.columns) == ["k", "v"] and len(left) == 3


def test_kinds_indicator_and_suffixes():
    left, right = left_right()
    out = qv.merge(left, right, how="outer", indicator=True)
    assert list(out.columns) == ["k", "v", "w", "_merge"]
    assert list(out["_merge"]) == ["left_only", "both", "both", "right_only"]
    assert "_merge" not in qv.merge(left, right, indicator=False).columns
    assert list(qv.merge(left, right, indicator="src").columns) == ["k", "v", "w", "src"]
    both = qv.DataFrame({"k": [2], "v": [9.0]})
    assert list(qv.merge(left, both, on="k", suffixes=("_l", None)).columns) == ["k", "v_l", "v"]
    assert list(qv.merge(left, both, on=("k",)).columns) == ["k", "v_x", "v_y"]
    cross = qv.merge(left, qv.DataFrame({"z": [7, 8]}), how="cross")
    assert len(cross) == 6 and list(cross.columns) == ["k", "v", "z"]


def test_named_series_merges_as_its_one_column_table():
    left, _ = left_right()
    out = qv.merge(left, qv.Series([2, 3], name="k"))
    assert rows(out) == [[0, 2, 2.0], [1, 3, 3.0]]


def test_on_naming_both_indexes_merges_index_on_index():
    x = qv.DataFrame({"v": [1, 2]}, index=[1, 2]).rename_axis("id")
    y = qv.DataFrame({"w": [3, 4]}, index=[2, 3]).rename_axis("id")
    by_index = qv.merge(x, y, on="id")
    assert list(by_index.columns) == ["v", "w"]
    assert list(by_index.index) == [2] and by_index.index.name == "id"
    # A one-item list resets both indexes into columns instead.
    by_column = qv.merge(x, y, on=["id"])
    assert list(by_column.columns) == ["id", "v", "w"]
    assert list(by_column.index) == [0]
    # Against a table with a column of that name, only the named index becomes a column.
    z = qv.DataFrame({"id": [2, 3], "w": [3, 4]})
    mixed = qv.merge(x, z, on="id")
    assert rows(mixed) == [[0, 2, 2, 3]]


def test_int_column_labels_survive_and_private_names_do_not_replace_user_columns():
    left = qv.DataFrame({"k": [1, 2], 1: [5, 6]})
    right = qv.DataFrame({"k": [1, 2], "z": [7, 8]})
    assert list(qv.merge(left, right).columns) == ["k", 1, "z"]
    user = qv.DataFrame({"__qv_merge_index_key__": [1, 2]}, index=[1, 2])
    other = qv.DataFrame({"w": [3, 4]}, index=[2, 3])
    out = qv.merge(user, other, left_index=True, right_index=True, how="outer")
    assert list(out.columns) == ["__qv_merge_index_key__", "w"]
    assert list(out["__qv_merge_index_key__"])[:2] == [1.0, 2.0]


def test_key_naming_an_index_level_is_promoted():
    left = qv.DataFrame({"a": [1, 2], "b": [10, 20], "v": [1, 2]}).set_index(["a", "b"])
    right = qv.DataFrame({"c": [1, 2], "w": [5, 6]})
    out = qv.merge(left, right, left_on="a", right_on="c")
    assert "a" not in out.columns and list(out["w"]) == [5, 6]
    same = qv.merge(left, qv.DataFrame({"a": [1, 2], "w": [5, 6]}), left_on="a", right_on="a")
    assert "a" in same.columns
    assert not private_names(out)


def test_private_key_name_is_free_in_both_tables():
    # Each side holds a different spelling the private name would take.
    left = qv.DataFrame({"__qv_merge_index_key__": [1, 2]}, index=[1, 2])
    right = qv.DataFrame({"__qv_merge_index_key___": [3, 4]}, index=[2, 3])
    out = qv.merge(left, right, left_index=True, right_index=True, how="inner")
    assert list(out.columns) == ["__qv_merge_index_key__", "__qv_merge_index_key___"]
    assert rows(out) == [[2, 2, 3]]
