import warnings

import numpy as np
import pytest

import quorvin as q

POSITIONAL = (
    "Series.__setitem__ treating keys as positions is deprecated. In a future version, integer keys will "
    "always be treated as labels (consistent with DataFrame behavior). To set a value by position, use "
    "`ser.iloc[pos] = value`"
)


def text_series():
    return q.Series([1, 2, 3], index=["a", "b", "c"])


def values(s):
    return s.to_numpy().tolist()


@pytest.mark.parametrize(
    "index, key, expected",
    [
        (["a", "b", "c"], slice(1, 3), [1, 0, 0]),
        ([10, 20, 30], slice(1, 3), [1, 0, 0]),  # integer slices select by position on any index
        ([10, 20, 30], slice(None, None, -2), [0, 2, 0]),
        (["a", "b", "c"], slice(np.int64(0), 1), [0, 2, 3]),
        (["a", "b", "c"], slice("b", "c"), [1, 0, 0]),
        (["a", "b", "c"], "b", [1, 0, 3]),
        (["a", "b", "c"], ["a", "c"], [0, 2, 0]),
        (["a", "b", "c"], [True, False, True], [0, 2, 0]),
        (["a", "b", "c"], np.array([False, True, False]), [1, 0, 3]),
        ([10, 20, 30], 10, [0, 2, 3]),
        ([10, 20, 30], [10, 10], [0, 2, 3]),
        ([1.0, 2.0, 3.0], [1, 3], [0, 2, 0]),  # integers as float labels
        (["a", 1.0, "c"], 1, [1, 0, 3]),  # 1 equals the label 1.0: no position fallback
    ],
)
def test_keys_select_rows_without_warning(index, key, expected):
    s = q.Series([1, 2, 3], index=index)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        s[key] = 0
    assert values(s) == expected


@pytest.mark.parametrize(
    "key, expected",
    [(1, [1, 5, 3]), (-1, [1, 2, 5]), ([0, 2], [5, 2, 5]), ([2, -3], [5, 2, 5]), (np.array([0, 2]), [5, 2, 5])],
)
def test_integer_keys_fall_back_to_positions_with_warning(key, expected):
    s = text_series()
    with pytest.warns(FutureWarning) as record:
        s[key] = 5
    assert [str(w.message) for w in record] == [POSITIONAL]
    assert values(s) == expected


@pytest.mark.parametrize("key, bad", [(3, 3), (-4, -4), ([0, 3], 3)])
def test_positions_out_of_range_raise_after_warning(key, bad):
    s = text_series()
    with pytest.warns(FutureWarning):
        with pytest.raises(IndexError) as err:
            s[key] = 5
    assert str(err.value) == f"index {bad} is out of bounds for axis 0 with size 3"
    assert values(s) == [1, 2, 3]


def test_huge_negative_position_raises_instead_of_wrapping():
    s = text_series()
    with pytest.warns(FutureWarning):
        with pytest.raises(IndexError, match="out of bounds"):
            s[-(2**63)] = 5


def test_warning_turned_into_error_changes_nothing():
    s = text_series()
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning):
            s[1] = 9
    assert values(s) == [1, 2, 3]


def test_missing_integer_labels_are_named():
    s = q.Series([1, 2], index=[10, 20])
    with pytest.raises(KeyError) as err:
        s[[7, 10, 9]] = 0
    assert err.value.args[0] == "[7 9] not in index"
    assert values(s) == [1, 2]


def test_bool_key_never_falls_back_to_positions():
    s = text_series()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        s[True] = 0
    assert list(s.index) == ["a", "b", "c", True]
    assert values(s)[:3] == [1, 2, 3]


def test_new_label_enlarges_and_keeps_identity():
    s = text_series()
    before = id(s)
    s["new"] = 7
    assert id(s) == before
    assert list(s.index) == ["a", "b", "c", "new"]
    assert values(s) == [1, 2, 3, 7]
    s["d"] = 1.5
    assert str(s.dtype) == "float64"


def test_values_widen_the_dtype():
    s = text_series()
    s["a"] = 0.5
    assert str(s.dtype) == "float64"
    assert values(s) == [0.5, 2.0, 3.0]


@pytest.mark.parametrize(
    "key, value, exc, message",
    [
        (slice("a", "c", 2), 0, NotImplementedError, "loc label slices with a step is not supported by quorvin yet"),
        (["a", "c"], [1], ValueError, "Must have equal len keys and value when setting with an iterable"),
        ([True, False], 0, IndexError, "Boolean index has wrong length: 2 instead of 3"),
        (["a", "zz"], 0, KeyError, "zz"),
    ],
)
def test_failed_assignment_leaves_series_unchanged(key, value, exc, message):
    s = text_series()
    with pytest.raises(exc, match=message):
        s[key] = value
    assert values(s) == [1, 2, 3]
    assert list(s.index) == ["a", "b", "c"]


def test_list_value_and_series_value():
    s = text_series()
    s[["c", "a"]] = [30, 10]
    assert values(s) == [10, 2, 30]
    s[s.to_numpy() > 5] = q.Series([7, 8, 9], index=["a", "b", "c"])
    assert values(s) == [7, 2, 9]


def test_copies_do_not_see_the_change():
    s = text_series()
    other = q.Series(s)
    s["a"] = 100
    assert values(other) == [1, 2, 3]


def test_delete_is_refused():
    s = text_series()
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del s["a"]
    assert values(s) == [1, 2, 3]


def test_value_reading_the_series_being_changed_is_refused():
    s = text_series()
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        s[["a", "b", "c"]] = s
    assert values(s) == [1, 2, 3]
    s["a"] = 0  # the borrow was released
    assert values(s) == [0, 2, 3]


@pytest.mark.parametrize(
    "data, dtype, key, value, dtype_after, expected",
    [
        # a written column is rebuilt without its narrow width, in or out of the width's range
        ([1, 2, 3], "int8", 0, 5, "int64", [5, 2, 3]),
        ([1, 2, 3], "int8", 0, 300, "int64", [300, 2, 3]),  # widened, not wrapped
        ([1, 2], "int64", 0, None, "float64", [None, 2.0]),
        ([1, 2], "int64", "z", None, "float64", [1.0, 2.0, None]),
        ([1.0, 2.0], "float32", 0, 0.5, "float32", [0.5, 2.0]),
    ],
)
def test_assignment_keeps_or_widens_the_dtype(data, dtype, key, value, dtype_after, expected):
    s = q.Series(data, dtype=dtype)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        s[key] = value
    assert str(s.dtype) == dtype_after
    got = values(s)
    assert [None if isinstance(v, float) and np.isnan(v) else v for v in got] == expected


def test_string_dtype_survives_assignment():
    s = q.Series(["x", "y"], dtype="string")
    s[0] = "z"
    s[1] = None
    assert type(s.dtype).__name__ == "StringDtype"
    assert values(s)[0] == "z"
    assert values(s)[1] is q.NA


def test_categorical_assignment():
    c = q.Series(["x", "y"], dtype="category")
    with pytest.raises(TypeError, match=r"Cannot setitem on a Categorical with a new category \(zz\), set the categories first"):
        c[0] = "zz"
    assert c.tolist() == ["x", "y"]
    c[0] = "y"
    assert c.tolist() == ["y", "y"]
    assert type(c.dtype).__name__ == "CategoricalDtype"


def test_boolean_series_mask_with_other_labels_selects_by_label():
    s = text_series()
    s[q.Series([True, False, True], index=["a", "b", "c"])] = 0
    assert values(s) == [0, 2, 0]
    s[q.Series([True, False, False], index=["c", "b", "a"])] = 9
    assert values(s) == [0, 2, 9]
