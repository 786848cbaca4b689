import warnings

import numpy as np
import pytest

import quorvin as qv


def rows(obj):
    return list(obj.index)


def cols(df):
    return list(df.columns)

GROUPING_WARNING = "DataFrameGroupBy.apply operated on the grouping columns"


def frame():
    # Groups interleave (k = b, a, b, a) so that row order and group order differ.
    return qv.DataFrame({"k": ["b", "a", "b", "a"], "v": [1, 2, 3, 4], "w": [10.0, 20.0, 30.0, 40.0]})


def quiet_apply(gb, func, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return gb.apply(func, *args, **kwargs)


def test_scalar_results_give_a_series_under_the_group_keys():
    out = frame().groupby("k").apply(lambda g: int(g["v"].sum()), include_groups=False)
    assert isinstance(out, qv.Series)
    assert rows(out) == ["a", "b"]
    assert out.tolist() == [6, 4]
    assert out.name is None


def test_none_for_one_group_gives_nan_and_none_everywhere_an_empty_frame():
    out = frame().groupby("k").apply(lambda g: None if g.name == "a" else 1.5, include_groups=False)
    assert np.isnan(out.tolist()[0]) and out.tolist()[1] == 1.5
    empty = frame().groupby("k").apply(lambda g: None, include_groups=False)
    assert isinstance(empty, qv.DataFrame)
    assert empty.shape == (0, 0)


def test_group_frames_carry_their_key_as_name():
    seen = []
    frame().groupby("k").apply(lambda g: seen.append(g.name), include_groups=False)
    assert seen == ["a", "b"]
    df = qv.DataFrame({"k1": ["x", "x", "y"], "k2": [1, 2, 1], "v": [1, 2, 3]})
    seen.clear()
    df.groupby(["k1", "k2"]).apply(lambda g: seen.append(g.name), include_groups=False)
    assert seen == [("x", 1), ("x", 2), ("y", 1)]


def test_series_over_a_shared_index_give_one_row_per_group():
    out = frame().groupby("k").apply(lambda g: g[["v", "w"]].sum(), include_groups=False)
    assert isinstance(out, qv.DataFrame)
    assert rows(out) == ["a", "b"]
    assert cols(out) == ["v", "w"]
    assert out.to_numpy().tolist() == [[6.0, 60.0], [4.0, 40.0]]


def test_series_over_a_shared_index_with_as_index_false_lead_with_the_key_column():
    out = frame().groupby("k", as_index=False).apply(lambda g: g[["v"]].sum(), include_groups=False)
    assert cols(out) == ["k", "v"]
    assert out["k"].tolist() == ["a", "b"]
    assert out["v"].tolist() == [6, 4]
    assert rows(out) == [0, 1]


def test_series_over_different_indexes_are_glued_under_the_keys():
    out = frame().groupby("k").apply(lambda g: g["v"], include_groups=False)
    assert isinstance(out, qv.Series)
    assert rows(out) == [("a", 1), ("a", 3), ("b", 0), ("b", 2)]
    assert out.tolist() == [2, 4, 1, 3]


def test_frames_under_the_keys_and_back_in_row_order():
    gb = frame().groupby("k")
    under = gb.apply(lambda g: g.iloc[:1], include_groups=False)
    assert rows(under) == [("a", 1), ("b", 0)]
    assert under["v"].tolist() == [2, 1]
    same = frame().groupby("k", group_keys=False).apply(lambda g: g, include_groups=False)
    assert rows(same) == [0, 1, 2, 3]
    assert same["v"].tolist() == [1, 2, 3, 4]
    assert cols(same) == ["v", "w"]


def test_frames_that_change_their_rows_follow_group_order_without_keys():
    out = frame().groupby("k", group_keys=False).apply(lambda g: g.iloc[:1], include_groups=False)
    assert rows(out) == [1, 0]
    assert out["v"].tolist() == [2, 1]


def test_frames_with_as_index_false_are_keyed_by_group_number():
    out = frame().groupby("k", as_index=False).apply(lambda g: g.iloc[:1], include_groups=False)
    assert rows(out) == [(0, 1), (1, 0)]


def test_include_groups_and_the_deprecation_warning():
    gb = frame().groupby("k")
    with pytest.warns(DeprecationWarning, match=GROUPING_WARNING):
        cols = gb.apply(lambda g: len(g.columns))
    assert cols.tolist() == [3, 3]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        cols = gb.apply(lambda g: len(g.columns), include_groups=False)
    assert cols.tolist() == [2, 2]
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        calls = []
        with pytest.raises(DeprecationWarning):
            gb.apply(lambda g: calls.append(1))
        assert calls == []


def test_extra_arguments_reach_the_function():
    out = frame().groupby("k").apply(lambda g, a, b=0: int(g["v"].sum()) * a + b, 10, b=1, include_groups=False)
    assert out.tolist() == [61, 41]


@pytest.mark.parametrize(
    "func",
    [
        lambda g: g if g.name == "a" else 1,
        lambda g: 1 if g.name == "a" else g["v"],
        lambda g: g["v"] if g.name == "a" else 1,
    ],
)
def test_mixed_kinds_are_refused_after_every_group(func):
    calls = []

    def counted(g):
        calls.append(g.name)
        return func(g)

    with pytest.raises(NotImplementedError, match=r"^DataFrameGroupBy.apply of a function returning different kinds"):
        frame().groupby("k").apply(counted, include_groups=False)
    assert calls == ["a", "b"]


def test_scalar_results_with_as_index_false_are_refused():
    with pytest.raises(NotImplementedError) as info:
        frame().groupby("k", as_index=False).apply(lambda g: 1, include_groups=False)
    message = str(info.value)
    assert message.startswith("DataFrameGroupBy.apply(as_index=False) of a function returning scalars")
    assert message.endswith(" is not supported by quorvin yet")


@pytest.mark.parametrize("bad", [1, "yes", None])
def test_include_groups_must_be_a_boolean(bad):
    with pytest.raises(TypeError, match="include_groups"):
        frame().groupby("k").apply(lambda g: 1, include_groups=bad)


def test_include_groups_accepts_numpy_booleans():
    out = frame().groupby("k").apply(lambda g: len(g.columns), include_groups=np.bool_(False))
    assert out.tolist() == [2, 2]


def test_exceptions_of_the_function_propagate_and_stop_the_loop():
    calls = []

    def boom(g):
        calls.append(g.name)
        raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        frame().groupby("k").apply(boom, include_groups=False)
    assert calls == ["a"]


def test_returned_frames_are_copied():
    kept = []

    def keep(g):
        kept.append(g)
        return g

    out = frame().groupby("k", group_keys=False).apply(keep, include_groups=False)
    kept[0]["v"] = [100, 100]
    assert out["v"].tolist() == [1, 2, 3, 4]


def test_results_with_index_depths_that_differ_are_refused_under_keys():
    deep = qv.DataFrame({"p": [0, 2], "q": ["x", "y"], "v": [1, 2]}).set_index(["p", "q"])["v"]

    def shaped(g):
        return g["v"] if g.name == "a" else deep

    with pytest.raises(NotImplementedError, match=r"^concat\(keys=\.\.\.\) of objects whose indexes have different"):
        frame().groupby("k").apply(shaped, include_groups=False)
    out = frame().groupby("k", group_keys=False).apply(shaped, include_groups=False)
    assert out.tolist() == [2, 4, 1, 2]


def test_unused_categories_hand_empty_frames_to_the_function():
    df = qv.DataFrame({"k": ["a", "a"], "v": [1, 2]})
    try:
        df["k"] = df["k"].astype(qv.CategoricalDtype(["a", "z"]))
        gb = df.groupby("k", observed=False)
    except Exception as e:  # categorical keys arrive with another issue
        pytest.skip(f"categorical keys are not available: {e}")
    sizes = gb.apply(lambda g: len(g), include_groups=False)
    assert sizes.tolist() == [2, 0]
