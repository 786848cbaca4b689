"""DataFrame.select_dtypes: the selector vocabulary, include/exclude and the refusals."""
import numpy as np
import pytest

import quorvin as qv


@pytest.fixture(scope="module")
def mixed():
    df = qv.DataFrame({
        "i": [1, 2], "f": [1.5, 2.0], "b": [True, False], "o": ["x", 1], "s": ["x", "y"],
        "dt": [1, 2], "td": [1, 2], "i8": np.array([1, 2], dtype="int8"), "c": ["u", "v"], "z": [1, 2],
        "n": [1, None],
    })
    return df.astype({"s": "string", "dt": "datetime64[ns]", "td": "timedelta64[ns]", "c": "category",
                      "z": "datetime64[ns, UTC]", "n": "Int64"})


@pytest.mark.parametrize(
    "include, exclude, want",
    [
        ("number", None, ["i", "f", "td", "i8", "n"]),
        ("int8", None, ["i8"]),
        ("Int8", None, ["i8"]),
        ("int64", None, ["i", "n"]),
        (int, None, ["i", "n"]),
        (["bool"], None, ["b"]),
        ("object", None, ["o"]),
        (object, None, ["o"]),
        ("string", None, ["s"]),
        ("category", None, ["c"]),
        ("datetime", None, ["dt"]),
        ("datetime64[ns, UTC]", None, ["z"]),
        (np.timedelta64, None, ["td"]),
        ("integer", None, ["i", "td", "i8", "n"]),
        ("floating", None, ["f"]),
        ("complex", None, []),
        ([np.number], ["timedelta"], ["i", "f", "i8", "n"]),
        (None, ["number", "object"], ["b", "s", "dt", "c", "z"]),
        ({"bool", "category"}, None, ["b", "c"]),
    ],
)
def test_vocabulary(mixed, include, exclude, want):
    assert list(mixed.select_dtypes(include=include, exclude=exclude).columns) == want


def test_nothing_kept_keeps_the_row_index():
    df = qv.DataFrame({"a": [1, 2]}, index=["x", "y"])
    out = df.select_dtypes(include="bool")
    assert list(out.columns) == [] and list(out.index) == ["x", "y"]


def test_namesakes_are_judged_by_their_own_dtype():
    df = qv.DataFrame(np.array([[1, 2], [3, 4]]), columns=["a", "a"]).astype({"a": "int8"})
    assert list(df.select_dtypes(include="int8").columns) == ["a", "a"]
    mixed = qv.DataFrame({"a": [1], "b": ["x"]}).astype({"b": "category"})
    assert list(mixed.select_dtypes(exclude="category").columns) == ["a"]


@pytest.mark.parametrize(
    "include, exclude, kind, text",
    [
        ([], None, ValueError, "at least one of include or exclude must be nonempty"),
        (None, None, ValueError, "at least one of include or exclude must be nonempty"),
        ("str", None, TypeError, "string dtypes are not allowed, use 'object' instead"),
        (str, None, TypeError, "string dtypes are not allowed, use 'object' instead"),
        ("U", None, TypeError, "string dtypes are not allowed, use 'object' instead"),
        ("zz", None, TypeError, "data type 'zz' not understood"),
        ("int64", np.int64, ValueError, "include and exclude overlap on frozenset({<class 'numpy.int64'>})"),
        ("int64", "int", ValueError, "include and exclude overlap on frozenset()"),
        ("category", "category", ValueError,
         "include and exclude overlap on frozenset({<class 'dizuro.core.dtypes.dtypes.CategoricalDtypeType'>})"),
        ("string", ["string"], ValueError, "include and exclude overlap on frozenset({<class 'str'>})"),
    ],
)
def test_refusals(include, exclude, kind, text):
    df = qv.DataFrame({"a": [1]})
    with pytest.raises(kind) as info:
        df.select_dtypes(include=include, exclude=exclude)
    assert str(info.value) == text
