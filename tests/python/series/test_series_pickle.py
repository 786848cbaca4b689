import copy
import math
import pickle

import numpy as np
import pytest

import quorvin as q


def payload(s):
    fn, (kind, data) = s.__reduce__()
    assert fn is q._restore and kind == "Series"
    return data


def restored(s):
    fn, args = s.__reduce__()
    return fn(*args)


def index_pickles(s):
    try:
        pickle.dumps(s.index)
    except TypeError:
        return False
    return True


def test_payload_items():
    s = q.Series([1, None, 3], dtype="Int64", index=["a", "b", "c"], name=0)
    values, index, dtype, name = payload(s)
    assert values[0] == 1 and values[1] is q.NA and values[2] == 3
    assert list(index) == ["a", "b", "c"]
    assert dtype == "Int64"
    assert name == 0 and type(name) is int
    assert payload(q.Series([1.5]))[2:] == (None, None)


@pytest.mark.parametrize(
    "make, dtype_item",
    [
        (lambda: q.Series([1, None, 3], dtype="Int64", name=0), "Int64"),
        (lambda: q.Series([True, None], dtype="boolean"), "boolean"),
        (lambda: q.Series(["a", None], dtype="string"), "string"),
        (lambda: q.Series(["a", "b"]), None),
        (lambda: q.Series([1, 2], dtype="int32"), "int32"),
        (lambda: q.Series([1.5, math.nan], index=["x", "y"], name="n"), None),
        (lambda: q.Series(["a", "b", "a"], dtype="category"), ("category", ["a", "b"], False)),
        (lambda: q.Series(np.array(["2020-01-01"], dtype="datetime64[ns]"), dtype="datetime64[ns, UTC]"), None),
    ],
)
def test_restore_gives_equal_series(make, dtype_item):
    s = make()
    assert payload(s)[2] == dtype_item
    r = restored(s)
    assert r.equals(s)
    assert type(r.dtype) is type(s.dtype) and payload(r)[2] == dtype_item
    assert r.name == s.name and type(r.name) is type(s.name)
    assert list(r.index) == list(s.index)
    if index_pickles(s):
        p = pickle.loads(pickle.dumps(s))
        assert p.equals(s) and type(p.dtype) is type(s.dtype)


def test_nullable_int_keeps_its_dtype():
    r = restored(q.Series([1, None], dtype="Int64"))
    assert r.tolist()[1] is q.NA
    assert payload(r)[2] == "Int64"


def test_categories_keep_order_unused_and_ordered_flag():
    base = q.Series([0, 1])
    r = q._restore("Series", (["a", "b"], base.index, ("category", ["c", "b", "a"], True), "v"))
    assert r.tolist() == ["a", "b"] and r.name == "v"
    assert payload(r)[2] == ("category", ["c", "b", "a"], True)


def test_deep_copy_is_equal_and_independent():
    s = q.Series([1, 2], name="a")
    if not index_pickles(s):
        pytest.skip("index objects do not pickle yet")
    d = copy.deepcopy(s)
    assert d.equals(s) and d is not s
    d.name = "b"
    assert s.name == "a"


@pytest.mark.parametrize(
    "bad, message",
    [
        ((1, 2), "tuple of 4 items"),
        (("x", None, None, None), "values that are not a list"),
        (([1], None, ("other", [], False), None), "unknown dtype tuple"),
        (([1], None, 5, None), "neither None, a str nor a category tuple"),
    ],
)
def test_bad_payloads_are_type_errors(bad, message):
    with pytest.raises(TypeError, match=message):
        q._restore("Series", bad)
