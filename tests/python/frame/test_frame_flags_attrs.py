"""Flags, DataFrame.flags, set_flags and attrs."""
import numpy as np
import pytest

import quorvin as qv


def test_flags_object():
    f = qv.Flags()
    assert f.allows_duplicate_labels is True and f["allows_duplicate_labels"] is True
    assert repr(f) == "<Flags(allows_duplicate_labels=True)>"
    g = qv.Flags("anything", allows_duplicate_labels=np.bool_(False))
    assert repr(g) == "<Flags(allows_duplicate_labels=False)>"
    g["allows_duplicate_labels"] = True
    assert g == f and not (g != f)
    g.allows_duplicate_labels = False
    assert g != f
    assert (f == 1) is False and f != "x"
    with pytest.raises(TypeError):
        f < g


@pytest.mark.parametrize(
    "action, kind, text",
    [
        (lambda f: f["other"], KeyError, "'other'"),
        (lambda f: f.__setitem__("other", True), KeyError, "'other'"),
        (lambda f: f[1], TypeError, "key"),
        (lambda f: f.__setitem__("allows_duplicate_labels", 1), TypeError, "value"),
        (lambda f: setattr(f, "allows_duplicate_labels", None), TypeError, "allows_duplicate_labels"),
        (lambda f: f.__delitem__("allows_duplicate_labels"), NotImplementedError, "can't delete item"),
        (lambda f: qv.Flags(allows_duplicate_labels=1), TypeError, "allows_duplicate_labels"),
        (lambda f: qv.Flags(True, True), TypeError, "positional"),
    ],
)
def test_flags_refusals(action, kind, text):
    with pytest.raises(kind) as info:
        action(qv.Flags())
    assert text in str(info.value)


def test_flags_is_a_detached_snapshot():
    df = qv.DataFrame({"a": [1, 2]})
    f = df.flags
    f.allows_duplicate_labels = False
    assert df.flags.allows_duplicate_labels is True
    assert df.flags is not df.flags


def test_set_flags():
    df = qv.DataFrame({"a": [1, 2]})
    off = df.set_flags(allows_duplicate_labels=False)
    assert off.flags.allows_duplicate_labels is False and df.flags.allows_duplicate_labels is True
    assert off.set_flags().flags.allows_duplicate_labels is False  # None keeps the value
    assert off.set_flags(allows_duplicate_labels=None).flags.allows_duplicate_labels is False
    assert off.set_flags(copy=True, allows_duplicate_labels=True).flags.allows_duplicate_labels is True
    assert off.copy().flags.allows_duplicate_labels is False
    assert df.set_flags() is not df and df.set_flags().equals(df)


@pytest.mark.parametrize(
    "frame",
    [
        lambda: qv.DataFrame({"a": [1, 2]}, index=["x", "x"]),
        lambda: qv.DataFrame(np.array([[1, 2]]), columns=["a", "a"]),
        lambda: qv.DataFrame(np.array([[1, 2]]), columns=qv.MultiIndex.from_tuples([("a", 1), ("a", 1)])),
    ],
)
def test_set_flags_refuses_duplicates(frame):
    try:
        df = frame()
    except AttributeError:
        pytest.skip("MultiIndex.from_tuples is not available in this build")
    with pytest.raises(qv.errors.DuplicateLabelError, match="^set_flags: duplicate labels are present$") as info:
        df.set_flags(allows_duplicate_labels=False)
    assert isinstance(info.value, ValueError)
    assert df.set_flags(allows_duplicate_labels=True).flags.allows_duplicate_labels is True


@pytest.mark.parametrize("kwargs, name", [({"copy": None}, "copy"), ({"allows_duplicate_labels": 1}, "allows_duplicate_labels")])
def test_set_flags_argument_types(kwargs, name):
    with pytest.raises(TypeError, match=name):
        qv.DataFrame({"a": [1]}).set_flags(**kwargs)
    with pytest.raises(TypeError):
        qv.DataFrame({"a": [1]}).set_flags(False)  # keyword-only


def test_attrs():
    df = qv.DataFrame({"a": [1]})
    first = df.attrs
    assert first == {} and df.attrs is first
    df.attrs["unit"] = "m"
    assert df.attrs == {"unit": "m"}
    given = {"a": 1}
    df.attrs = given
    given["b"] = 2
    assert df.attrs == {"a": 1}
    df.attrs = [("k", "v")]
    assert df.attrs == {"k": "v"}
    with pytest.raises((TypeError, ValueError)):
        df.attrs = 5
    assert df.attrs == {"k": "v"}
    for result in (df.copy(), df.astype("float64"), df.set_flags(), df.select_dtypes("number")):
        assert result.attrs == {}
