import math
import re

import pytest

import quorvin as qv


def left():
    return qv.DataFrame({"a": [1, 2, 3]}, index=["x", "y", "z"])


def right():
    return qv.DataFrame({"a": [4, 5], "b": [10, 20]}, index=["x", "y"])


def levelled():
    return qv.DataFrame({"k": ["x", "x", "y", "q"], "j": [1, 2, 1, 2], "v": [1.0, 2.0, 3.0, 4.0]}).set_index(["k", "j"])


def flat(column="w"):
    return qv.DataFrame({"k": ["x", "y"], column: [10, 20]}).set_index("k")


def rows_of(frame):
    return [tuple(r) for r in frame.index]


def cells(frame, column):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in frame[column].to_numpy().tolist()]


def assert_no_private_names(frame):
    names = [str(c) for c in frame.columns] + [str(frame.index.name)]
    assert not any(n.startswith("__qv_") or n.startswith("\x01") for n in names)


@pytest.mark.parametrize("call, exc, message", [
    (lambda: left().join(right()), ValueError,
     "columns overlap but no suffix specified: Index(['a'], dtype='object')"),
    (lambda: qv.DataFrame({"a": [1], "b": [2], "c": [3]}).join(qv.DataFrame({"c": [1], "b": [2]})), ValueError,
     "columns overlap but no suffix specified: Index(['b', 'c'], dtype='object')"),
    # Names are shown as their repr, quotes and all.
    (lambda: qv.DataFrame({"it's": [1]}).join(qv.DataFrame({"it's": [2]})), ValueError,
     "columns overlap but no suffix specified: Index([\"it's\"], dtype='object')"),
    (lambda: left().join(5), TypeError, "join expects DataFrame or Series"),
    (lambda: left().join({"a": 1}), TypeError, "join expects DataFrame or Series"),
    (lambda: left().join([right()], on="a"), ValueError,
     "Joining multiple DataFrames only supported for joining on index"),
    (lambda: left().join((right(),), rsuffix="_r"), ValueError,
     "Suffixes not supported when joining multiple DataFrames"),
    (lambda: left().join(right(), how=1), TypeError, "argument 'how'"),
    (lambda: left().join(right(), lsuffix="_l", sort="no"), TypeError, "argument 'sort'"),
    (lambda: left().join(right(), lsuffix="_l", validate=1), TypeError, "argument 'validate'"),
    (lambda: flat().join(levelled(), how="cross"), ValueError, "do not recognize join method cross"),
    (lambda: qv.DataFrame({"w": [1]}, index=["x"]).join(levelled()), ValueError,
     "cannot join with no overlapping index names"),
    (lambda: levelled().join(flat().rename_axis("other")), ValueError, "cannot join with no overlapping index names"),
    (lambda: qv.DataFrame({"k": ["x", "x"], "w": [1, 2]}).set_index("k").join(levelled()), NotImplementedError,
     "Index._join_level on non-unique index is not implemented"),
])
def test_join_refusals(call, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        call()


@pytest.mark.parametrize("call, message", [
    (lambda: left().join(right(), on="a", how="right", lsuffix="_l"),
     "DataFrame.join(on=..., how='right') is not supported by quorvin yet"),
    (lambda: left().join(right(), on=["a", "a"], lsuffix="_l"),
     "DataFrame.join(on=[several columns]) against a MultiIndex is not supported by quorvin yet"),
])
def test_join_on_refusals(call, message):
    with pytest.raises(NotImplementedError, match=re.escape(message)):
        call()


LEVEL_ROWS = [("x", 1), ("x", 2), ("y", 1), ("q", 2)]


@pytest.mark.parametrize("caller_flat, how, rows", [
    (True, "left", LEVEL_ROWS[:3]),
    (True, "inner", LEVEL_ROWS[:3]),
    (True, "right", LEVEL_ROWS),
    (True, "outer", LEVEL_ROWS),
    (False, "left", LEVEL_ROWS),
    (False, "outer", LEVEL_ROWS),
    (False, "right", LEVEL_ROWS[:3]),
    (False, "inner", LEVEL_ROWS[:3]),
])
def test_level_join_rows_and_column_order(caller_flat, how, rows):
    out = flat().join(levelled(), how=how) if caller_flat else levelled().join(flat(), how=how)
    assert rows_of(out) == rows
    # The caller's columns come first; the levels keep their names.
    assert list(out.columns) == (["w", "v"] if caller_flat else ["v", "w"])
    assert list(out.reset_index().columns)[:2] == ["k", "j"]
    w = {"x": 10, "y": 20, "q": None}
    assert cells(out, "w") == [w[k] for k, _ in rows]
    assert cells(out, "v") == [{("x", 1): 1.0, ("x", 2): 2.0, ("y", 1): 3.0, ("q", 2): 4.0}[r] for r in rows]
    assert_no_private_names(out)


def test_level_join_suffixes_by_side():
    out = flat("v").join(levelled(), lsuffix="_f", rsuffix="_m")
    assert list(out.columns) == ["v_f", "v_m"]
    assert cells(out, "v_f") == [10, 10, 20]
    out = levelled().join(flat("v"), lsuffix="_m")
    assert list(out.columns) == ["v_m", "v"]
    # The inputs are left as they were.
    assert list(levelled().columns) == ["v"]


def test_level_join_leaves_the_caller_alone():
    caller = flat()
    caller.join(levelled(), how="outer")
    assert list(caller.columns) == ["w"] and list(caller.index) == ["x", "y"]


@pytest.mark.parametrize("how, rows", [("left", ["x", "y", "z"]), ("inner", ["x", "y"]),
                                       ("outer", ["x", "y", "z"]), ("right", ["x", "y"])])
def test_index_join(how, rows):
    out = left().join(right(), how=how, lsuffix="_l", rsuffix="_r")
    assert list(out.index) == rows
    assert list(out.columns) == ["a_l", "a_r", "b"]
    assert_no_private_names(out)


@pytest.mark.parametrize("name, column", [("s", "s"), (None, "")])
def test_series_joins_as_one_column(name, column):
    out = left().join(qv.Series([7, 8], index=["y", "z"], name=name))
    assert list(out.columns) == ["a", column]
    assert cells(out, column) == [None, 7.0, 8.0]


@pytest.mark.parametrize("how, rows", [("left", [10, 11, 12]), ("inner", [10, 12])])
def test_join_on_a_column_keeps_the_caller_rows(how, rows):
    caller = qv.DataFrame({"key": ["x", "q", "y"], "v": [1, 2, 3]}, index=qv.Series([10, 11, 12]).to_numpy())
    caller = caller.rename_axis("rid")
    out = caller.join(right(), on="key", how=how)
    assert list(out.index) == rows
    assert out.index.name == "rid"
    assert list(out.columns) == ["key", "v", "a", "b"]
    assert_no_private_names(out)


def test_join_on_keeps_a_user_column_of_the_private_name():
    caller = qv.DataFrame({"key": ["x", "y"], "__qv_join_caller_row__": [5, 6]})
    out = caller.join(qv.DataFrame({"__qv_join_other_index__": [1, 2]}, index=["x", "y"]), on="key")
    assert cells(out, "__qv_join_caller_row__") == [5, 6]
    assert cells(out, "__qv_join_other_index__") == [1, 2]


def test_list_join_of_unique_indexes_keeps_the_caller_rows():
    third = qv.DataFrame({"c": [1, 2]}, index=["z", "w"])
    out = left().join([qv.DataFrame({"a2": [4, 5], "b": [10, 20]}, index=["x", "y"]), third])
    assert list(out.index) == ["x", "y", "z"]
    assert list(out.columns) == ["a", "a2", "b", "c"]


def test_list_join_with_repeated_labels_chains_index_merges():
    repeated = qv.DataFrame({"c": [1, 2, 3]}, index=["x", "x", "y"])
    out = left().join([repeated], how="inner")
    assert list(out.index) == ["x", "x", "y"]


def test_reindex_rows():
    out = left().reindex(["z", "x", "nope"])
    assert list(out.index) == ["z", "x", "nope"]
    assert cells(out, "a") == [3.0, 1.0, None]
    assert list(left().reindex(index=left().index).index) == ["x", "y", "z"]
    with pytest.raises(NotImplementedError, match=re.escape("DataFrame.reindex(columns=...) is not supported by quorvin yet")):
        left().reindex(columns=["a"])
    with pytest.raises(NotImplementedError, match=re.escape("DataFrame.reindex(fill_value=...) is not supported by quorvin yet")):
        left().reindex(["x"], fill_value=0)
