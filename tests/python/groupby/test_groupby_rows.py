import re

import numpy as np
import pytest

import quorvin as qv


def frame():
    # groups: a -> rows 0, 2, 5; b -> rows 1, 4; c -> row 3
    return qv.DataFrame({"k": ["a", "b", "a", "c", "b", "a"], "v": [0, 1, 2, 3, 4, 5]})


def labels(df):
    return list(df.index)


def column(df, name):
    return df[name].to_numpy().tolist()


# head / tail ---------------------------------------------------------------------------

@pytest.mark.parametrize(
    "method, n, rows",
    [
        ("head", None, [0, 1, 2, 3, 4, 5]),
        ("head", 1, [0, 1, 3]),
        ("head", 2, [0, 1, 2, 3, 4]),
        ("head", 0, []),
        ("head", -1, [0, 1, 2]),
        ("head", -3, []),
        ("tail", None, [0, 1, 2, 3, 4, 5]),
        ("tail", 1, [3, 4, 5]),
        ("tail", 2, [1, 2, 3, 4, 5]),
        ("tail", 0, []),
        ("tail", -1, [2, 4, 5]),
    ],
)
def test_head_tail_rows_in_frame_order_with_key_columns(method, n, rows):
    gb = frame().groupby("k")
    out = getattr(gb, method)() if n is None else getattr(gb, method)(n)
    assert list(out.columns) == ["k", "v"]
    assert labels(out) == rows
    assert column(out, "v") == rows


def test_head_caps_at_five_rows_per_group():
    df = qv.DataFrame({"k": ["x"] * 7 + ["y"], "v": list(range(8))})
    out = df.groupby("k").head()
    assert labels(out) == [0, 1, 2, 3, 4, 7]


def test_head_keeps_own_row_labels_and_skips_missing_keys():
    df = qv.DataFrame({"k": ["a", None, "a", "b"], "v": [1, 2, 3, 4]}, index=[10, 20, 30, 40])
    out = df.groupby("k").head(1)
    assert labels(out) == [10, 40]
    assert column(out, "k") == ["a", "b"]


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda gb: gb.head("2"), TypeError, "argument 'n'"),
        (lambda gb: gb.tail(1.5), TypeError, "argument 'n'"),
        (lambda gb: gb.head(n=1, m=2), TypeError, "head() got an unexpected keyword argument 'm'"),
        (lambda gb: gb.tail(1, 2), TypeError, "tail()"),
    ],
)
def test_head_tail_argument_errors(call, exc, text):
    with pytest.raises(exc, match=re.escape(text)):
        call(frame().groupby("k"))


# nth ------------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "n, rows",
    [
        (0, [0, 1, 3]),
        (-1, [3, 4, 5]),
        (2, [5]),
        (-3, [0]),
        ([0, -1], [0, 1, 3, 4, 5]),  # the one-row group c once
        ([1, 0], [0, 1, 2, 3, 4]),
        ([0, 0, 0], [0, 1, 3]),
        ((1,), [2, 4]),
        ([], []),
        (5, []),
        ([-4, 3], []),
        (np.int64(1), [2, 4]),
        (np.array([2, 0]), [0, 1, 3, 5]),
    ],
)
def test_nth_selects_rows_once_in_frame_order(n, rows):
    out = frame().groupby("k").nth(n)
    assert list(out.columns) == ["k", "v"]
    assert labels(out) == rows
    assert column(out, "v") == rows


def test_nth_keeps_row_labels_and_skips_missing_keys():
    df = qv.DataFrame({"k": [None, "a", "b", "a"], "v": [1, 2, 3, 4]}, index=["p", "q", "r", "s"])
    out = df.groupby("k").nth(-1)
    assert labels(out) == ["r", "s"]


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"n": 0, "dropna": "any"}, NotImplementedError,
         "DataFrameGroupBy.nth(dropna=...) is not supported by quorvin yet"),
        ({"n": 0, "dropna": "all"}, NotImplementedError,
         "DataFrameGroupBy.nth(dropna=...) is not supported by quorvin yet"),
        ({"n": 0, "dropna": True}, TypeError, "argument 'dropna'"),
        ({"n": "0"}, TypeError, "Can't extract `str` to `Vec`"),
        ({"n": 1.5}, TypeError, "'float' object cannot be converted to 'Sequence'"),
        ({"n": [0, "a"]}, TypeError, "'str' object cannot be interpreted as an integer"),
        ({"n": slice(0, 2)}, TypeError, "'slice' object cannot be converted to 'Sequence'"),
        ({"n": 0, "other": 1}, TypeError, "nth() got an unexpected keyword argument 'other'"),
        ({}, TypeError, "nth() missing 1 required positional argument: 'n'"),
    ],
)
def test_nth_refusals(kwargs, exc, text):
    with pytest.raises(exc, match=re.escape(text)) as info:
        frame().groupby("k").nth(**kwargs)
    if kwargs.get("n") == "0":
        assert str(info.value) == "Can't extract `str` to `Vec`"


def test_nth_dropna_none_is_accepted():
    assert labels(frame().groupby("k").nth(0, dropna=None)) == [0, 1, 3]


# take -----------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "indices, keys, values",
    [
        ([0], [("a", 0), ("b", 1), ("c", 3)], [0, 1, 3]),
        ([-1], [("a", 5), ("b", 4), ("c", 3)], [5, 4, 3]),
        ([0, 0], [("a", 0), ("a", 0), ("b", 1), ("b", 1), ("c", 3), ("c", 3)], [0, 0, 1, 1, 3, 3]),
        ((0, -1), [("a", 0), ("a", 5), ("b", 1), ("b", 4), ("c", 3), ("c", 3)], [0, 5, 1, 4, 3, 3]),
    ],
)
def test_take_lays_groups_under_their_keys(indices, keys, values):
    out = frame().groupby("k").take(indices)
    assert list(out.columns) == ["v"]
    assert labels(out) == keys
    # the outer level is named after the key, the inner one keeps the rows' unnamed labels
    assert list(out.reset_index().columns) == ["k", "level_1", "v"]
    assert column(out, "v") == values


def test_take_without_index_numbers_the_groups():
    out = frame().groupby("k", as_index=False).take([0])
    assert labels(out) == [(0, 0), (1, 1), (2, 3)]
    assert list(out.reset_index().columns) == ["level_0", "level_1", "v"]
    assert column(out, "v") == [0, 1, 3]


def test_take_without_group_keys_in_group_order():
    out = frame().groupby("k", group_keys=False).take([-1])
    assert labels(out) == [5, 4, 3]
    assert column(out, "v") == [5, 4, 3]


def test_take_of_whole_groups_without_group_keys_restores_row_order():
    df = qv.DataFrame({"k": ["b", "a", "c", "a"], "v": [1, 2, 3, 4]})
    out = df.groupby("k", group_keys=False).take([0])
    # groups a (rows 1, 3) do not give their whole group: group order
    assert labels(out) == [1, 0, 2]
    single = qv.DataFrame({"k": ["b", "a", "c"], "v": [1, 2, 3]})
    out = single.groupby("k", group_keys=False).take([0])
    assert labels(out) == [0, 1, 2]
    assert column(out, "v") == [1, 2, 3]


def test_take_accepts_axis_zero_and_none():
    gb = frame().groupby("k")
    for kwargs in ({"axis": 0}, {"axis": None}, {}):
        assert column(gb.take([0], **kwargs), "v") == [0, 1, 3]


@pytest.mark.parametrize(
    "args, kwargs, exc, text",
    [
        (([1],), {}, IndexError, "indices are out-of-bounds"),  # group c has one row
        (([3],), {}, IndexError, "indices are out-of-bounds"),
        (([-2],), {}, IndexError, "indices are out-of-bounds"),
        (([0],), {"axis": 1}, NotImplementedError,
         "DataFrameGroupBy.take(axis=...) is not supported by quorvin yet"),
        (("0",), {}, TypeError, "argument 'indices': Can't extract `str` to `Vec`"),
        ((0,), {}, TypeError, "argument 'indices'"),
        (([0],), {"axis": -1}, OverflowError, "argument 'axis'"),
        (([0],), {"axis": "x"}, TypeError, "argument 'axis'"),
        (([0],), {"mode": "raise"}, TypeError, "take() got an unexpected keyword argument 'mode'"),
    ],
)
def test_take_refusals(args, kwargs, exc, text):
    with pytest.raises(exc, match=re.escape(text)):
        frame().groupby("k").take(*args, **kwargs)


# sample ---------------------------------------------------------------------------------

def sizes_frame():
    # groups: a -> row 2; b -> rows 1, 4, 6; c -> rows 0, 3, 5, 7, 8
    return qv.DataFrame({"k": ["c", "b", "a", "c", "b", "c", "b", "c", "c"], "v": list(range(9))})


GROUPS = [[2], [1, 4, 6], [0, 3, 5, 7, 8]]


def drawn_by(generator, sizes, replace=False):
    rows = []
    for group, size in zip(GROUPS, sizes):
        picks = generator.choice(len(group), size=size, replace=replace, p=None).tolist()
        rows.extend(group[j] for j in picks)
    return rows


def test_sample_frac_rounds_half_to_even_per_group():
    out = sizes_frame().groupby("k").sample(frac=0.5, random_state=0)
    assert sorted(column(out, "k")) == ["b", "b", "c", "c"]
    assert labels(out) == drawn_by(np.random.RandomState(0), [0, 2, 2])
    assert list(out.columns) == ["k", "v"]


def test_sample_same_seed_same_rows():
    gb = sizes_frame().groupby("k")
    first = labels(gb.sample(n=2, replace=True, random_state=11))
    assert first == labels(gb.sample(n=2, replace=True, random_state=11))
    assert first == drawn_by(np.random.RandomState(11), [2, 2, 2], replace=True)


def test_sample_generator_object_advances_between_calls():
    gb = sizes_frame().groupby("k")
    state = np.random.RandomState(3)
    first = labels(gb.sample(random_state=state))
    second = labels(gb.sample(random_state=state))
    mirror = np.random.RandomState(3)
    assert first == drawn_by(mirror, [1, 1, 1])
    assert second == drawn_by(mirror, [1, 1, 1])


def test_sample_takes_any_generator_with_choice():
    gb = sizes_frame().groupby("k")
    out = labels(gb.sample(n=1, random_state=np.random.default_rng(9)))
    assert out == drawn_by(np.random.default_rng(9), [1, 1, 1])


def test_sample_default_generator_is_numpys_global():
    gb = sizes_frame().groupby("k")
    np.random.seed(5)
    first = labels(gb.sample(n=1))
    np.random.seed(5)
    assert labels(gb.sample(n=1)) == first
    np.random.seed(5)
    assert first == drawn_by(np.random, [1, 1, 1])


def test_sample_rows_come_in_group_order_with_their_labels():
    df = qv.DataFrame({"k": ["z", "y", "x"], "v": [1, 2, 3]}, index=["r0", "r1", "r2"])
    out = df.groupby("k").sample(random_state=1)
    assert labels(out) == ["r2", "r1", "r0"]


def test_sample_with_replacement_may_exceed_the_group():
    out = sizes_frame().groupby("k").sample(n=4, replace=True, random_state=2)
    assert sorted(column(out, "k")) == ["a"] * 4 + ["b"] * 4 + ["c"] * 4


def test_sample_without_replacement_beyond_the_group_is_numpys_error():
    with pytest.raises(ValueError, match="larger sample than population"):
        sizes_frame().groupby("k").sample(n=2, random_state=0)


@pytest.mark.parametrize(
    "weights, rows",
    [
        ([0, 0, 1, 0, 0, 0, 1, 0, 2.5], [2, 6, 8]),
        ([None, 1, 5, float("nan"), 0, 3, 0, 0, 0], [2, 1, 5]),
        (np.array([0, 1, 2, 0, 0, 0, 0, 0, 7.0]), [2, 1, 8]),
    ],
)
def test_sample_weights_pick_the_only_weighted_rows(weights, rows):
    out = sizes_frame().groupby("k").sample(weights=weights, random_state=4)
    assert labels(out) == rows


def test_sample_weights_by_column_name_and_series():
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "w": [0.0, 1.0, 2.0, 0.0]})
    assert labels(df.groupby("k").sample(weights="w", random_state=0)) == [1, 2]
    by_label = qv.Series([1.0, 0.5], index=[0, 3])  # rows 1 and 2 are missing: weight 0
    assert labels(df.groupby("k").sample(weights=by_label, random_state=0)) == [0, 3]


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"frac": 1.5}, ValueError, "Replace has to be set to `True` when upsampling the population `frac` > 1."),
        ({"n": 1, "frac": 0.5}, ValueError, "Please enter a value for `frac` OR `n`, not both"),
        ({"n": -1}, ValueError, "A negative number of rows requested. Please provide `n` >= 0."),
        ({"frac": -0.5}, ValueError, "A negative number of rows requested. Please provide `frac` >= 0."),
        ({"weights": "w"}, KeyError, "String passed to weights not a valid column"),
        ({"weights": [1] * 8 + [-1]}, ValueError, "weight vector many not include negative values"),
        ({"weights": [1] * 8 + [float("inf")]}, ValueError, "weight vector may not include `inf` values"),
        ({"weights": [1, 1, 0, 1, 1, 1, 1, 1, 1]}, ValueError, "Invalid weights: weights sum to zero"),
        ({"weights": [1, 1]}, ValueError, "Weights and axis to be sampled must be of same length"),
        ({"n": 1.5}, TypeError, "argument 'n'"),
        ({"frac": "half"}, TypeError, "argument 'frac'"),
        ({"replace": 1}, TypeError, "argument 'replace'"),
        ({"seed": 1}, TypeError, "sample() got an unexpected keyword argument 'seed'"),
    ],
)
def test_sample_refusals(kwargs, exc, text):
    with pytest.raises(exc, match=re.escape(text)):
        sizes_frame().groupby("k").sample(**kwargs)


def test_sample_frac_above_one_with_replacement():
    out = sizes_frame().groupby("k").sample(frac=1.5, replace=True, random_state=0)
    # 1.5, 4.5 and 7.5 rows round half to even: 2, 4, 8
    assert sorted(column(out, "k")) == ["a"] * 2 + ["b"] * 4 + ["c"] * 8


def test_sample_generator_drawing_outside_the_group_is_refused():
    class Wild:
        def choice(self, population, **kwargs):
            return np.array([population + 1] * kwargs["size"])

    with pytest.raises(IndexError):
        sizes_frame().groupby("k").sample(random_state=Wild())


# groups that hold no rows ------------------------------------------------------------------

def unused_category_groupby():
    # k is categorical over a, b, c; no row holds b
    key = qv.Series(["a", "b", "c", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "v": [0, 1, 2, 3]})
    return df.iloc[[0, 2, 3]].groupby("k", observed=False)


@pytest.mark.parametrize(
    "call, rows",
    [
        (lambda gb: gb.head(1), [0, 2]),
        (lambda gb: gb.tail(1), [2, 3]),
        (lambda gb: gb.nth(-1), [2, 3]),
        (lambda gb: gb.take([0]), [("a", 0), ("c", 2)]),
        (lambda gb: gb.sample(n=1, weights=[0, 1, 1], random_state=0), [3, 2]),
    ],
)
def test_unused_categories_add_no_rows(call, rows):
    assert labels(call(unused_category_groupby())) == rows


@pytest.mark.parametrize(
    "call",
    [
        lambda gb: gb.head(),
        lambda gb: gb.nth([0, 1]),
        lambda gb: gb.take([7]),
        lambda gb: gb.sample(n=3, random_state=0),
    ],
)
def test_rows_of_no_group_are_never_selected(call):
    # every key is missing: no group at all, so nothing is drawn or checked
    df = qv.DataFrame({"k": [None, None], "v": [1, 2]})
    assert len(call(df.groupby("k"))) == 0
