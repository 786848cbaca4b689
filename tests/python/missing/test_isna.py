import inspect
import math

import numpy as np
import pytest

import quorvin as q

NAN = math.nan


def _dates(*texts):
    return np.array(texts, dtype="datetime64[ns]")


SERIES_CASES = [
    ("float NaN, inf present", lambda: q.Series([1.0, NAN, math.inf, -math.inf]), [False, True, False, False]),
    ("float from numpy", lambda: q.Series(np.array([NAN, 2.0, NAN])), [True, False, True]),
    ("float NaN from arithmetic", lambda: q.Series([0.0, 1.0, -1.0]) / 0.0, [True, False, False]),
    ("object None, NaN, empty text, False", lambda: q.Series([None, "", NAN, False, 0]), [True, False, True, False, False]),
    ("datetime NaT", lambda: q.Series(_dates("2020-01-01", "NaT", "2020-01-03")), [False, True, False]),
    ("timedelta NaT", lambda: q.Series(np.array([1, "NaT"], dtype="timedelta64[ns]")), [False, True]),
    ("nullable ints", lambda: q.Series([1, None, 3], dtype="Int64"), [False, True, False]),
    ("nullable floats", lambda: q.Series([1.5, None], dtype="Float64"), [False, True]),
    ("nullable booleans", lambda: q.Series([True, None, False], dtype="boolean"), [False, True, False]),
    ("plain text", lambda: q.Series(["a", "", "c"]), [False, False, False]),
    ("string dtype", lambda: q.Series(["a", None], dtype="string"), [False, True]),
    ("category", lambda: q.Series(["a", None, "b"], dtype="category"), [False, True, False]),
    ("ints without missing", lambda: q.Series([1, 2, 3]), [False, False, False]),
    ("all missing", lambda: q.Series([NAN] * 70), [True] * 70),
    ("past one bitmap word", lambda: q.Series([NAN if i % 3 == 0 else 1.0 for i in range(130)]),
     [i % 3 == 0 for i in range(130)]),
]


@pytest.mark.parametrize("make, isna", [c[1:] for c in SERIES_CASES], ids=[c[0] for c in SERIES_CASES])
def test_series_masks(make, isna):
    s = make()
    before = str(s)
    for method, expected in [("isna", isna), ("isnull", isna),
                             ("notna", [not x for x in isna]), ("notnull", [not x for x in isna])]:
        r = getattr(s, method)()
        assert type(r) is q.Series
        assert str(r.dtype) == "bool"
        assert r.tolist() == expected, method
    assert str(s) == before


def test_series_keeps_index_and_name_and_empty_series():
    s = q.Series([1.0, NAN], index=["x", "y"], name="v")
    r = s.isna()
    assert r.name == "v" and r.index.equals(s.index) and list(r.index) == ["x", "y"]
    e = q.Series([], dtype="float64", name="e")
    for r in (e.isna(), e.notna()):
        assert len(r) == 0 and str(r.dtype) == "bool" and r.name == "e"
        assert type(r.index) is type(e.index) and r.index.equals(e.index)


def test_frame_masks_by_column_kind():
    df = q.DataFrame({
        "f": [1.0, NAN, 3.0],
        "o": ["x", None, "z"],
        "d": _dates("NaT", "2020-01-02", "2020-01-03"),
        "i": q.Series([None, 2, 3], dtype="Int64", index=[10, 20, 30]),
        "n": [1, 2, 3],
    }, index=[10, 20, 30])
    r = df.isna()
    assert type(r) is q.DataFrame
    assert list(r.columns) == ["f", "o", "d", "i", "n"]
    assert list(r.index) == [10, 20, 30]
    assert all(str(t) == "bool" for t in r.dtypes)
    assert [r[c].tolist() for c in r.columns] == [
        [False, True, False], [False, True, False], [True, False, False], [True, False, False], [False] * 3]
    for alias, base in [(df.isnull(), r), (df.notnull(), df.notna())]:
        assert [alias[c].tolist() for c in alias.columns] == [base[c].tolist() for c in base.columns]
    assert [df.notna()[c].tolist() for c in df.columns] == [[not x for x in r[c].tolist()] for c in r.columns]


def test_frame_keeps_axes():
    cols = q.DataFrame({("a", "x"): [1.0, None], ("a", "y"): [None, 2.0]}, index=["r1", "r2"])
    r = cols.isna()
    assert r.columns.equals(cols.columns) and list(r.columns) == [("a", "x"), ("a", "y")]
    assert list(r.index) == ["r1", "r2"]
    assert r[("a", "x")].tolist() == [False, True]

    rows = q.DataFrame({"k1": [1, 1], "k2": ["p", "q"], "v": [1.0, None]}).set_index(["k1", "k2"])
    r = rows.notna()
    assert r.index.equals(rows.index) and list(r.index.names) == ["k1", "k2"]
    assert r["v"].tolist() == [True, False]

    ranged = q.DataFrame(np.array([[1.0, NAN], [NAN, 2.0]]))
    r = ranged.isna()
    assert type(r.columns) is type(ranged.columns) and r.columns.equals(ranged.columns)
    assert type(r.index) is type(ranged.index)
    # The transpose keeps its columns lazily; its mask reads them the same way.
    t = ranged.T.isna()
    assert [t[c].tolist() for c in t.columns] == [[False, True], [True, False]]

    named = q.DataFrame({"a": [1.0]})
    named.columns.name = "cols"
    assert named.isna().columns.name == "cols"

    dup = q.DataFrame([[1, None, 3.0]], columns=["a", "a", "b"])
    r = dup.isna()
    assert list(r.columns) == ["a", "a", "b"]
    assert [r.iloc[0, j] for j in range(3)] == [False, True, False]

    strict = q.DataFrame({"a": [1.0]}).set_flags(allows_duplicate_labels=False)
    assert strict.isna().flags.allows_duplicate_labels is False

    empty = q.DataFrame(index=[1, 2])
    r = empty.isna()
    assert r.shape == (2, 0) and list(r.index) == [1, 2]


@pytest.mark.parametrize("make", [lambda: q.Series([1.0, NAN]), lambda: q.DataFrame({"a": [1.0, NAN]})])
def test_each_call_gives_a_new_object(make):
    obj = make()
    for method in ("isna", "isnull", "notna", "notnull"):
        a = getattr(obj, method)()
        b = getattr(obj, method)()
        assert a is not b and a is not obj and b is not obj


@pytest.mark.parametrize("cls", [q.Series, q.DataFrame])
@pytest.mark.parametrize("method", ["isna", "isnull", "notna", "notnull"])
def test_signature_and_no_arguments(cls, method):
    fn = getattr(cls, method)
    assert fn.__text_signature__ == "($self)"
    assert str(inspect.signature(fn)) == "(self, /)"
    obj = cls([1.0])
    with pytest.raises(TypeError):
        getattr(obj, method)(1)
    with pytest.raises(TypeError):
        getattr(obj, method)(skipna=True)
    with pytest.raises(TypeError):
        fn(q.DataFrame() if cls is q.Series else q.Series([1.0]))
