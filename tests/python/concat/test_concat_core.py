import inspect

import pytest

import quorvin as qv


def frame(data, index=None):
    return qv.DataFrame(data, index=index)


def cells(df):
    return {c: df[c].tolist() for c in df.columns}


@pytest.fixture
def ab():
    return frame({"x": [1, 2], "y": [3, 4]}), frame({"y": [5], "z": [0.5]})


def test_signature_is_the_documented_one():
    assert str(inspect.signature(qv.concat)) == (
        "(objs, *, axis=None, join='outer', ignore_index=False, keys=None, sort=False, copy=None, **kwargs)"
    )


def test_rows_outer_and_inner(ab):
    a, b = ab
    out = qv.concat([a, b])
    assert list(out.columns) == ["x", "y", "z"]
    assert list(out.index) == [0, 1, 0]
    got = cells(out)
    assert got["x"][:2] == [1.0, 2.0] and got["x"][2] != got["x"][2]
    assert got["y"] == [3, 4, 5]
    inner = qv.concat([a, b], join="inner")
    assert list(inner.columns) == ["y"]
    assert cells(inner) == {"y": [3, 4, 5]}


def test_side_by_side_aligns_rows():
    a = frame({"a": [1, 2]})
    b = frame({"b": [10, 20]}, index=[1, 2])
    out = qv.concat([a, b], axis=1)
    assert list(out.index) == [0, 1, 2]
    assert list(out.columns) == ["a", "b"]
    assert out["b"].tolist()[1:] == [10.0, 20.0]
    inner = qv.concat([a, b], axis="columns", join="inner")
    assert list(inner.index) == [1]
    assert cells(inner) == {"a": [2], "b": [10]}


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda a: qv.concat([]), ValueError, "No objects to concatenate"),
        (lambda a: qv.concat([None, None]), ValueError, "No objects to concatenate"),
        (lambda a: qv.concat([a], foo=1), NotImplementedError, "concat(foo=...) is not supported by quorvin yet"),
        (lambda a: qv.concat({"k": a}, keys=["k"]), NotImplementedError,
         "concat of a mapping with keys= (selecting from it) is not supported by quorvin yet"),
        (lambda a: qv.concat([a, a], names=["n"]), NotImplementedError,
         "concat(names=...) without keys= is not supported by quorvin yet"),
        (lambda a: qv.concat([a, a], axis="cols"), ValueError, "No axis named cols for object type DataFrame"),
        (lambda a: qv.concat([a, a], axis=2), ValueError, "unsupported concat axis 2; expected 0 or 1"),
        (lambda a: qv.concat([a, a], join="left"), ValueError,
         "Only can inner (intersect) or outer (union) join the other axis"),
        (lambda a: qv.concat([a, a], keys=["k"]), NotImplementedError,
         "concat with keys= of a different length than objs (dizuro truncates, deprecated) "
         "is not supported by quorvin yet"),
        (lambda a: qv.concat([a, 1]), TypeError,
         "cannot concatenate object of type 'int'; only Series and DataFrame objs are valid"),
        (lambda a: qv.concat([a, a], keys=["p", "q"], names=["n"], axis=1), NotImplementedError,
         "concat(names=..., axis=1) is not supported by quorvin yet"),
        (lambda a: qv.concat([a, a], keys=["p", "q"], names=["n"]), NotImplementedError,
         "concat(names=...) naming other than every key and index level is not supported by quorvin yet"),
        (lambda a: qv.concat([a, a], keys=["p", "q"], names=["n", "m", "o"]), NotImplementedError,
         "concat(names=...) naming other than every key and index level is not supported by quorvin yet"),
    ],
)
def test_refusals(call, exc, text):
    a = frame({"x": [1, 2]})
    with pytest.raises(exc) as info:
        call(a)
    assert str(info.value) == text


def test_checks_run_in_order():
    a = frame({"x": [1]})
    # An extra keyword is reported before a bad join, a bad axis string before a bad join.
    with pytest.raises(NotImplementedError, match=r"concat\(foo=\.\.\.\)"):
        qv.concat([a], join="left", foo=1)
    with pytest.raises(ValueError, match="No axis named"):
        qv.concat([a], axis="cols", join="left")


@pytest.mark.parametrize("name, value", [("join", 1), ("ignore_index", "yes"), ("sort", "x")])
def test_argument_types(name, value):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        qv.concat([frame({"x": [1]})], **{name: value})


def test_missing_objs():
    with pytest.raises(TypeError, match="objs"):
        qv.concat()


def test_keys_give_keyed_row_labels_with_shared_index_name():
    s1 = qv.Series([1, 2])
    s2 = qv.Series([3, 4])
    out = qv.concat([s1, s2], keys=["a", "b"])
    assert list(out.index) == [("a", 0), ("a", 1), ("b", 0), ("b", 1)]
    assert out.index.names == [None, None]
    assert out.tolist() == [1, 2, 3, 4]
    named = qv.concat([s1, s2], keys=["a", "b"], names=["k", "i"])
    assert named.index.names == ["k", "i"]


def test_keys_on_tables_and_dropped_entries():
    a = frame({"x": [1, 2]})
    out = qv.concat([a, None, a], keys=["a", "b", "c"])
    assert list(out.index) == [("a", 0), ("a", 1), ("c", 0), ("c", 1)]
    assert out["x"].tolist() == [1, 2, 1, 2]


def test_keys_refuse_differing_index_levels():
    a = frame({"x": [1, 2]})
    keyed = qv.concat([a, a], keys=["p", "q"])
    with pytest.raises(NotImplementedError, match="different numbers of levels"):
        qv.concat([keyed, a], keys=["r", "s"])


def test_keys_side_by_side_give_key_column_pairs():
    a = frame({"a": [1], "b": [2]})
    out = qv.concat([a, a], axis=1, keys=["x", "y"])
    assert list(out.columns) == [("x", "a"), ("x", "b"), ("y", "a"), ("y", "b")]
    keyed = qv.concat([a, a], axis=1, keys=["p", "q"])
    with pytest.raises(NotImplementedError, match="columns have different numbers of levels"):
        qv.concat([keyed, a], axis=1, keys=["r", "s"])


def test_mapping_keys_are_its_keys():
    out = qv.concat({"x": qv.Series([1]), "y": qv.Series([2])})
    assert list(out.index) == [("x", 0), ("y", 0)]


def test_series_among_tables():
    a = frame({"x": [1]})
    rows = qv.concat([qv.Series([7]), a])
    assert list(rows.columns) == [0, "x"]
    side = qv.concat([qv.Series([7]), a, qv.Series([8])], axis=1)
    assert list(side.columns) == [0, "x", 1]


def test_unnamed_series_side_by_side_get_integer_columns():
    s = qv.Series([1, 2])
    assert list(qv.concat([s, s, s], axis=1).columns) == [0, 1, 2]
    named = qv.Series([5, 6], name="v")
    assert list(qv.concat([s, named, s], axis=1).columns) == [0, "v", 1]


def test_ignore_index():
    a = frame({"x": [1, 2]}, index=[5, 6])
    assert list(qv.concat([a, a], ignore_index=True).index) == [0, 1, 2, 3]
    assert list(qv.concat([a, a], ignore_index=True, axis=1).columns) == [0, 1]
    # Keys are dropped with ignore_index.
    assert list(qv.concat([a, a], ignore_index=True, keys=["p", "q"]).index) == [0, 1, 2, 3]


def test_same_object_inner_is_outer():
    a = frame({"x": [1, 2]})
    out = qv.concat([a, a], join="inner")
    assert cells(out) == {"x": [1, 2, 1, 2]}


def test_generator_is_read_once():
    a = frame({"x": [1]})
    out = qv.concat(x for x in [a, a])
    assert out["x"].tolist() == [1, 1]


def test_verify_integrity():
    a = frame({"x": [1, 2]}, index=[3, 4])
    b = frame({"x": [5]}, index=[3])
    with pytest.raises(ValueError) as info:
        qv.concat([a, b], verify_integrity=True)
    assert str(info.value) == "Indexes have overlapping values: Index([3], dtype='int64')"
    assert qv.concat([a, b], verify_integrity=False)["x"].tolist() == [1, 2, 5]
    with pytest.raises(ValueError, match="Indexes have overlapping values"):
        qv.concat([a, a], axis=1, verify_integrity=True)


def test_sort():
    a = frame({"y": [1], "x": [2]}, index=[2])
    b = frame({"z": [3]}, index=[1])
    assert list(qv.concat([a, b], sort=True).columns) == ["x", "y", "z"]
    assert list(qv.concat([a, b], axis=1, sort=True).index) == [1, 2]
    s = qv.concat([qv.Series([1], index=[2]), qv.Series([2], index=[1])], sort=True)
    assert list(s.index) == [2, 1]


def test_copy_and_none_arguments_change_nothing():
    a = frame({"x": [1]})
    for extra in ({"copy": True}, {"copy": False}, {"names": None}, {"join": None, "ignore_index": None,
                                                                      "sort": None, "axis": None, "keys": None}):
        assert cells(qv.concat([a, a], **extra)) == {"x": [1, 1]}


def test_arguments_are_not_changed():
    a = frame({"x": [1, 2]})
    qv.concat([a, frame({"y": [3]})])
    assert list(a.columns) == ["x"]
    assert cells(a) == {"x": [1, 2]}


def test_no_private_names_survive():
    a = frame({"x": [1]})
    out = qv.concat([qv.Series([1]), a], keys=["p", "q"])
    for label in list(out.columns) + list(out.index.names):
        assert not str(label).startswith("__qv_") and not str(label).startswith("\x01")


def test_hierarchical_columns_stay_hierarchical():
    a = frame({"a": [1], "b": [2]})
    keyed = qv.concat([a, a], axis=1, keys=["x", "y"])
    pairs = [("x", "a"), ("x", "b"), ("y", "a"), ("y", "b")]
    assert list(qv.concat([keyed, keyed]).columns) == pairs
    assert list(qv.concat([keyed, keyed], axis=1).columns) == pairs + pairs
    assert list(qv.concat([keyed, keyed], axis=1, keys=["p", "q"]).columns) == [
        (k,) + p for k in ("p", "q") for p in pairs
    ]
