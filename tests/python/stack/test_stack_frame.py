import math
import warnings

import numpy as np
import pytest

import quorvin as qv

DEPRECATION = "The previous implementation of stack is deprecated"


def values(obj):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in obj.to_numpy().tolist()]


def two_level():
    return qv.DataFrame({("A", "x"): [1, 4], ("A", "y"): [2, 5], ("B", "x"): [3, 6]})


def no_private_names(obj):
    names = [str(c) for c in obj.reset_index().columns]
    assert not any(n.startswith("__qv_") or n.startswith("\x01") for n in names), names


def test_one_level_stack_is_row_major_without_warning():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        s = df.stack()
    assert isinstance(s, qv.Series) and s.name is None
    assert list(s.index) == [(0, "a"), (0, "b"), (1, "a"), (1, "b"), (2, "a"), (2, "b")]
    assert values(s) == [1, 4, 2, 5, 3, 6]
    assert str(s.dtype) == "int64"
    assert list(df.columns) == ["a", "b"]


@pytest.mark.parametrize(
    "kwargs, warns, kept",
    [
        ({}, False, [(0, "a"), (0, "b"), (1, "b")]),
        ({"dropna": True}, True, [(0, "a"), (0, "b"), (1, "b")]),
        ({"dropna": False}, True, [(0, "a"), (0, "b"), (1, "a"), (1, "b")]),
        ({"sort": True}, True, [(0, "a"), (0, "b"), (1, "b")]),
        ({"future_stack": True}, False, [(0, "a"), (0, "b"), (1, "a"), (1, "b")]),
    ],
)
def test_missing_cells_and_the_deprecation_warning(kwargs, warns, kept):
    df = qv.DataFrame({"a": [1.0, np.nan], "b": [3.0, 4.0]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        s = df.stack(**kwargs)
    future = [w for w in caught if issubclass(w.category, FutureWarning) and DEPRECATION in str(w.message)]
    assert bool(future) == warns
    assert list(s.index) == kept


def test_the_warning_as_an_error_builds_nothing():
    df = qv.DataFrame({"a": [1]})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FutureWarning, match="Specify future_stack=True"):
            df.stack(dropna=True)


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"future_stack": True, "dropna": True}, ValueError, "dropna must be unspecified with future_stack=True"),
        ({"future_stack": True, "sort": False}, ValueError, "Cannot specify sort with future_stack=True"),
        ({"future_stack": True, "dropna": False, "sort": True}, ValueError, "dropna must be unspecified"),
        ({"level": 1}, IndexError, r"^Too many levels: Index has only 1 level, not 2$"),
        ({"level": -2}, IndexError, r"^Too many levels: Index has only 1 level, -2 is not a valid level number$"),
        ({"level": "x"}, KeyError, r"Requested level \(x\) does not match index name \(None\)"),
        ({"future_stack": None}, TypeError, "future_stack"),
        ({"dropna": 1}, TypeError, "dropna"),
    ],
)
def test_refusals(kwargs, exc, message):
    with pytest.raises(exc, match=message):
        qv.DataFrame({"a": [1], "b": [2]}).stack(**kwargs)


@pytest.mark.parametrize("level", [0, -1, np.int64(0), True is False])
def test_the_only_level_by_number(level):
    s = qv.DataFrame({"a": [1], "b": [2]}).stack(level=level)
    assert values(s) == [1, 2]


def test_level_by_the_column_axis_name():
    unstacked = qv.DataFrame({"k": ["r", "s"], "c": ["a", "a"], "v": [1, 2]}).set_index(["k", "c"]).unstack()
    flat = unstacked["v_a"].to_frame()
    flat.columns.name = "cols"
    assert values(flat.stack(level="cols")) == [1, 2]
    with pytest.raises(KeyError, match=r"Requested level \(other\) does not match index name \(cols\)"):
        flat.stack(level="other")


def test_integer_column_labels_stay_integers():
    df = qv.DataFrame({1: [10], 2: [20]})
    s = df.stack()
    assert list(s.index) == [(0, 1), (0, 2)]


def test_row_multiindex_gives_three_levels_named_after_rows_and_column_axis():
    df = qv.DataFrame({"k": ["a", "b"], "j": ["x", "y"], "v": [1, 2], "w": [3, 4]}).set_index(["k", "j"])
    s = df.stack()
    assert list(s.index) == [("a", "x", "v"), ("a", "x", "w"), ("b", "y", "v"), ("b", "y", "w")]
    out = s.to_frame().reset_index()
    assert list(out.columns)[:2] == ["k", "j"]


def test_two_level_columns_under_the_previous_implementation():
    df = two_level()
    with pytest.warns(FutureWarning, match="previous implementation of stack"):
        r = df.stack()
    assert isinstance(r, qv.DataFrame)
    assert list(r.columns) == ["A", "B"]
    assert list(r.index) == [(0, "x"), (0, "y"), (1, "x"), (1, "y")]
    assert values(r["A"]) == [1, 2, 4, 5]
    assert values(r["B"]) == [3, None, 6, None]
    assert str(r["B"].dtype) == "float64"
    with pytest.warns(FutureWarning):
        assert list(df.stack(level=1).index) == list(r.index)


def test_previous_implementation_sorts_inner_labels_drops_empty_rows_and_keeps_first_column():
    df = qv.DataFrame({("A", "y"): [1.0, np.nan], ("A", "x"): [2.0, np.nan], ("B", "y"): [5.0, 7.0]})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        r = df.stack()
    assert list(r.index) == [(0, "x"), (0, "y"), (1, "y")]
    assert values(r["A"]) == [2.0, 1.0, None]
    assert values(r["B"]) == [None, 5.0, 7.0]


def test_previous_implementation_names_levels_from_the_column_levels():
    wide = qv.DataFrame({"k": ["a", "b"], "j": ["x", "y"], "v": [1, 2]}).set_index(["k", "j"]).unstack()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        r = wide.stack()
    assert list(r.reset_index().columns) == ["k", "j", "v"]
    assert list(r.index) == [("a", "x"), ("b", "y")]


@pytest.mark.parametrize(
    "kwargs",
    [{"level": 0}, {"dropna": False}, {"sort": False}],
)
def test_previous_implementation_refuses_other_requests(kwargs):
    with pytest.raises(NotImplementedError, match="other than its last of two levels .* is not supported by quorvin yet"):
        two_level().stack(**kwargs)


def test_previous_implementation_refuses_three_levels_and_row_multiindex():
    three = qv.DataFrame({("A", "x", "p"): [1], ("B", "y", "q"): [2]})
    with pytest.raises(NotImplementedError):
        three.stack()
    wide = qv.DataFrame({"k": ["a"], "j": ["x"], "c": ["u"], "v": [1]}).set_index(["k", "j", "c"]).unstack()
    with pytest.raises(NotImplementedError):
        wide.stack()


def test_future_stack_keeps_every_row_in_first_appearance_order():
    df = qv.DataFrame({("A", "y"): [1.0, np.nan], ("A", "x"): [np.nan, np.nan], ("B", "y"): [5.0, np.nan]})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        r = df.stack(future_stack=True)
    assert list(r.index) == [(0, "y"), (0, "x"), (1, "y"), (1, "x")]
    assert values(r["A"]) == [1.0, None, None, None]
    assert values(r["B"]) == [5.0, None, None, None]
    no_private_names(r)


def test_future_stack_of_every_level_gives_a_series():
    s = two_level().stack([0, 1], future_stack=True)
    assert isinstance(s, qv.Series) and s.name is None
    assert list(s.index) == [(0, "A", "x"), (0, "A", "y"), (0, "B", "x"), (1, "A", "x"), (1, "A", "y"), (1, "B", "x")]
    assert values(s) == [1, 2, 3, 4, 5, 6]


def test_future_stack_leaving_two_levels_builds_a_column_multiindex():
    df = qv.DataFrame({("A", "x", "p"): [1, 4], ("A", "y", "q"): [2, 5], ("B", "x", "p"): [3, 6]})
    r = df.stack(0, future_stack=True)
    assert type(r.columns).__name__ == "MultiIndex"
    assert list(r.columns) == [("x", "p"), ("y", "q")]
    assert list(r.index) == [(0, "A"), (0, "B"), (1, "A"), (1, "B")]
    assert values(r["x_p"]) == [1, 3, 4, 6]
    assert values(r["y_q"]) == [2, None, 5, None]
    no_private_names(r)


def test_future_stack_keeps_a_user_column_named_like_the_private_ones():
    df = qv.DataFrame({("__qv_stack_0__", "x", "p"): [1], ("B", "y", "q"): [2]})
    r = df.stack(0, future_stack=True)
    assert list(r.columns) == [("x", "p"), ("y", "q")]
    assert list(r.index) == [(0, "__qv_stack_0__"), (0, "B")]


def test_future_stack_unknown_level_name():
    wide = qv.DataFrame({"k": ["a"], "j": ["x"], "v": [1]}).set_index(["k", "j"]).unstack()
    with pytest.raises(KeyError, match="Level nope not found"):
        wide.stack("nope", future_stack=True)
    r = wide.stack("j", future_stack=True)
    assert list(r.reset_index().columns) == ["k", "j", "v"]


def test_stack_never_changes_the_caller():
    df = two_level()
    df.stack(future_stack=True)
    assert list(df.columns) == [("A", "x"), ("A", "y"), ("B", "x")]
    assert values(df) == [[1, 2, 3], [4, 5, 6]]


def test_frame_without_columns_is_refused():
    with pytest.raises(NotImplementedError, match="^stack of a frame without columns is not supported by quorvin yet$"):
        qv.DataFrame({"a": [1, 2]})[[]].stack()
