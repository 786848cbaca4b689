import re

import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def sample():
    return qv.DataFrame({"k": ["x", "y", "z"], "n": [1, 2, 3], "v": [1.5, 2.5, 3.5]})


def three_levels():
    return qv.DataFrame(
        {"a": ["p", "q"], "b": [1, 2], "c": [True, False], "v": [10, 20]}
    ).set_index(["a", "b", "c"])


def test_set_index_from_columns_and_arrays():
    df = sample()
    one = df.set_index("k")
    assert list(one.index) == ["x", "y", "z"] and list(one.columns) == ["n", "v"]
    assert one.index.name == "k"
    kept = df.set_index("k", drop=False)
    assert list(kept.columns) == ["k", "n", "v"]
    two = df.set_index(["k", "n"])
    assert list(two.index) == [("x", 1), ("y", 2), ("z", 3)]
    assert list(two.columns) == ["v"]
    arr = df.set_index([[7, 8, 9]])
    assert list(arr.index) == [7, 8, 9] and list(arr.columns) == ["k", "n", "v"]
    appended = df.set_index("k").set_index("n", append=True)
    assert list(appended.index) == [("x", 1), ("y", 2), ("z", 3)]


def test_set_index_in_place_and_integrity():
    df = qv.DataFrame({"k": ["a", "b", "a", "c", "b", "a"], "v": range(6)})
    with pytest.raises(ValueError, match=re.escape("Index has duplicate keys: ")):
        df.set_index("k", verify_integrity=True, inplace=True)
    assert list(df.columns) == ["k", "v"]
    assert df.set_index("k", inplace=True) is None
    assert list(df.index) == ["a", "b", "a", "c", "b", "a"]
    with pytest.raises(KeyError, match="None of"):
        sample().set_index("zz")
    with pytest.raises(TypeError, match="drop"):
        sample().set_index("k", drop=1)


def test_reset_index_flat_and_multi():
    df = sample().set_index("k")
    back = df.reset_index()
    assert list(back.columns) == ["k", "n", "v"] and list(back.index) == [0, 1, 2]
    assert cells(back)[0] == ["x", 1, 1.5]
    assert list(df.reset_index(drop=True).columns) == ["n", "v"]
    unnamed = qv.DataFrame({"v": [1, 2]}, index=[5, 6]).reset_index()
    assert list(unnamed.columns) == ["index", "v"] and cells(unnamed) == [[5, 1], [6, 2]]
    clash = qv.DataFrame({"index": [1, 2]}, index=[5, 6]).reset_index()
    assert list(clash.columns) == ["level_0", "index"]
    multi = three_levels()
    assert list(multi.reset_index().columns) == ["a", "b", "c", "v"]
    part = multi.reset_index(level="b")
    assert list(part.columns) == ["b", "v"] and list(part.index) == [("p", True), ("q", False)]
    renamed = sample().set_index("k").reset_index(names="key")
    assert list(renamed.columns) == ["key", "n", "v"]


@pytest.mark.parametrize(
    "kwargs, first",
    [({}, ("r", "")), ({"col_level": 1}, ("", "r")), ({"col_fill": "f"}, ("r", "f")), ({"col_fill": None}, ("r", "r"))],
)
def test_reset_index_under_multiindex_columns(kwargs, first):
    df = qv.DataFrame({("a", "x"): [1, 2], ("b", "y"): [3, 4]}, index=[5, 6]).rename_axis("r")
    out = df.reset_index(**kwargs)
    assert list(out.columns) == [first, ("a", "x"), ("b", "y")]
    assert cells(out) == [[5, 1, 3], [6, 2, 4]]


def test_reset_index_in_place_and_refusals():
    df = sample().set_index("k")
    assert df.reset_index(inplace=True) is None
    assert list(df.columns) == ["k", "n", "v"]
    dup = qv.DataFrame({"k": [1]}, index=[0]).rename_axis("k")
    with pytest.raises(ValueError, match="cannot insert k, already exists"):
        dup.reset_index()
    assert list(dup.reset_index(allow_duplicates=True).columns) == ["k", "k"]
    with pytest.raises(TypeError, match="inplace"):
        df.reset_index(inplace="yes")


def test_rename_axis():
    df = sample()
    assert df.rename_axis("rows").index.name == "rows"
    assert df.rename_axis("cols", axis=1).columns.name == "cols"
    assert df.rename_axis(index="r", columns="c").index.name == "r"
    named = df.rename_axis("rows")
    assert named.rename_axis(None).index.name is None
    assert named.rename_axis(index=str.upper).index.name == "ROWS"
    assert named.rename_axis(index={"rows": "R"}).index.name == "R"
    assert df.rename_axis("x", inplace=True) is None and df.index.name == "x"
    with pytest.raises(TypeError, match="copy"):
        df.rename_axis("y", copy=1)
    with pytest.raises(TypeError, match="Cannot specify both 'mapper' and any of 'index' or 'columns'"):
        df.rename_axis("y", index="z")


def test_swaplevel():
    df = three_levels()
    swapped = df.swaplevel()
    assert list(swapped.index) == [("p", True, 1), ("q", False, 2)]
    assert list(swapped.reset_index().columns) == ["a", "c", "b", "v"]
    assert list(df.swaplevel(0, "c").index) == [(True, 1, "p"), (False, 2, "q")]
    with pytest.raises(TypeError, match=re.escape("Can only swap levels on a hierarchical axis.")):
        sample().swaplevel()
    with pytest.raises(TypeError, match=re.escape("Can only swap levels on a hierarchical axis.")):
        df.swaplevel(axis="columns")
    with pytest.raises(IndexError, match="Too many levels: Index has only 3 levels, not 6"):
        df.swaplevel(0, 5)


def test_reorder_levels():
    df = three_levels()
    out = df.reorder_levels(["c", "a", "b"])
    assert list(out.index) == [(True, "p", 1), (False, "q", 2)]
    assert list(out.reset_index().columns) == ["c", "a", "b", "v"]
    with pytest.raises(ValueError, match="reorder_levels: order length must match nlevels"):
        df.reorder_levels(["c", "a"])
    with pytest.raises(KeyError, match="Level zz not found"):
        df.reorder_levels(["c", "a", "zz"])
    with pytest.raises(TypeError, match=re.escape("Can only reorder levels on a hierarchical axis.")):
        sample().reorder_levels([0])
    with pytest.raises(TypeError):
        df.reorder_levels(5)


@pytest.mark.parametrize(
    "axis, index, columns",
    [
        (None, [0, 1, 2], ["p_k", "p_n", "p_v"]),
        (1, [0, 1, 2], ["p_k", "p_n", "p_v"]),
        ("columns", [0, 1, 2], ["p_k", "p_n", "p_v"]),
        (0, ["p_0", "p_1", "p_2"], ["k", "n", "v"]),
        ("rows", ["p_0", "p_1", "p_2"], ["k", "n", "v"]),
        ("index", ["p_0", "p_1", "p_2"], ["k", "n", "v"]),
    ],
)
def test_add_prefix_axes(axis, index, columns):
    out = sample().add_prefix("p_", axis=axis)
    assert list(out.index) == index and list(out.columns) == columns
    assert cells(out) == cells(sample())


def test_add_suffix():
    out = sample().add_suffix("_s")
    assert list(out.columns) == ["k_s", "n_s", "v_s"]
    assert list(sample().add_suffix("_s", axis=0).index) == ["0_s", "1_s", "2_s"]


@pytest.mark.parametrize(
    "axis, message",
    [
        (2, "No axis named 2 for object type DataFrame"),
        (-1, "No axis named -1 for object type DataFrame"),
        (1.5, "axis must be 0, 1, 'index', or 'columns'"),
        ("cols", "No axis named cols for object type DataFrame"),
    ],
)
def test_add_prefix_refusals(axis, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        sample().add_prefix("p_", axis=axis)


def test_add_prefix_argument_kind():
    with pytest.raises(TypeError, match="prefix"):
        sample().add_prefix(1)
