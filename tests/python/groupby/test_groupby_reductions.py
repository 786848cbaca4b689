import datetime
import math
import re

import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame(
        {
            "k": ["a", "a", "b", "b", "b"],
            "i": [1, 2, 3, 4, 5],
            "f": [1.5, float("nan"), 2.0, 3.0, float("nan")],
            "s": ["x", "y", "p", "q", "r"],
        }
    )


def column(df, name):
    # NaN reads as None so that lists compare.
    return [None if isinstance(v, float) and math.isnan(v) else v for v in df[name].tolist()]


EXTENSION_DTYPES = {"Int64Dtype": "Int64", "Float64Dtype": "Float64", "BooleanDtype": "boolean", "StringDtype": "string"}


def dtype_name(t):
    return EXTENSION_DTYPES.get(type(t).__name__, str(t))


def dtypes(df):
    return {name: dtype_name(t) for name, t in df.dtypes.items()}


# ---- signatures ----


@pytest.mark.parametrize(
    "name, signature",
    [
        ("sum", "sum($self, numeric_only=False, min_count=0, engine=None, engine_kwargs=None)"),
        ("prod", "prod($self, numeric_only=False, min_count=0)"),
        ("product", "product($self)"),
        ("mean", "mean($self, numeric_only=False, engine=None, engine_kwargs=None)"),
        ("median", "median($self, numeric_only=False)"),
        ("min", "min($self, numeric_only=False, min_count=..., engine=None, engine_kwargs=None)"),
        ("max", "max($self, numeric_only=False, min_count=..., engine=None, engine_kwargs=None)"),
        ("first", "first($self, numeric_only=False, min_count=..., skipna=True)"),
        ("last", "last($self, numeric_only=False, min_count=..., skipna=True)"),
    ],
)
def test_text_signatures(name, signature):
    gb = frame().groupby("k")
    assert name + getattr(gb, name).__text_signature__ == signature


# ---- results ----


def test_sum_per_group_with_keys_in_the_index():
    out = frame().groupby("k").sum()
    assert list(out.index) == ["a", "b"]
    assert out.index.name == "k"
    assert list(out.columns) == ["i", "f", "s"]
    assert column(out, "i") == [3, 12]
    assert column(out, "f") == [1.5, 5.0]
    assert column(out, "s") == ["xy", "pqr"]


@pytest.mark.parametrize(
    "method, i, f",
    [
        ("prod", [2, 60], [1.5, 6.0]),
        ("mean", [1.5, 4.0], [1.5, 2.5]),
        ("median", [1.5, 4.0], [1.5, 2.5]),
        ("min", [1, 3], [1.5, 2.0]),
        ("max", [2, 5], [1.5, 3.0]),
        ("first", [1, 3], [1.5, 2.0]),
        ("last", [2, 5], [1.5, 3.0]),
    ],
)
def test_reductions_by_name(method, i, f):
    out = getattr(frame()[["k", "i", "f"]].groupby("k"), method)()
    assert column(out, "i") == i
    assert column(out, "f") == f


def test_product_equals_prod():
    df = frame()[["k", "i", "f"]]
    a, b = df.groupby("k").product(), df.groupby("k").prod()
    assert column(a, "i") == column(b, "i")
    assert column(a, "f") == column(b, "f")


def test_first_and_last_without_skipna_take_missing_values():
    df = qv.DataFrame({"k": ["a", "a"], "f": [float("nan"), 1.0]})
    assert column(df.groupby("k").first(skipna=False), "f") == [None]
    assert column(df.groupby("k").first(), "f") == [1.0]
    df = qv.DataFrame({"k": ["a", "a"], "f": [1.0, float("nan")]})
    assert column(df.groupby("k").last(skipna=False), "f") == [None]


# ---- min_count ----


@pytest.mark.parametrize("min_count", [0, -3])
def test_min_count_below_one_does_not_mask(min_count):
    plain = frame().groupby("k").sum()
    out = frame().groupby("k").sum(min_count=min_count)
    assert dtypes(out) == dtypes(plain)
    for name in ["i", "f", "s"]:
        assert column(out, name) == column(plain, name)


@pytest.mark.parametrize(
    "data, min_count, expected, dtype",
    [
        # A group whose float column holds only NaN.
        ({"k": ["a", "b"], "v": [float("nan"), 1.0]}, 1, [None, 1.0], "float64"),
        # Every group has enough rows: the integer column stays integer.
        ({"k": ["a", "a", "b"], "v": [1, 2, 3]}, 1, [3, 3], "int64"),
        # One group below the count: the integer column becomes float with NaN.
        ({"k": ["a", "a", "b"], "v": [1, 2, 3]}, 2, [3.0, None], "float64"),
    ],
)
def test_sum_min_count_masks_short_groups(data, min_count, expected, dtype):
    out = qv.DataFrame(data).groupby("k").sum(min_count=min_count)
    assert column(out, "v") == expected
    assert dtype_name(out["v"].dtype) == dtype


@pytest.mark.parametrize(
    "method, masks_text",
    [("max", False), ("min", False), ("first", True), ("last", True), ("sum", True), ("prod", None)],
)
def test_min_count_masking_of_text_columns(method, masks_text):
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": [1, 2, 3], "s": ["x", "y", "z"]})
    if masks_text is None:
        df = df[["k", "v"]]
    out = getattr(df.groupby("k"), method)(min_count=5)
    assert column(out, "v") == [None, None]
    if masks_text is None:
        return
    if masks_text:
        assert column(out, "s") == [None, None]
    else:
        assert column(out, "s") == (["y", "z"] if method == "max" else ["x", "z"])


def test_prod_min_count_masks():
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": [2, 3, 4]})
    out = df.groupby("k").prod(min_count=2)
    assert column(out, "v") == [6.0, None]


# ---- refusals and keywords ----


@pytest.mark.parametrize("method", ["sum", "mean", "min", "max"])
def test_numba_engine_is_refused(method):
    gb = frame()[["k", "i"]].groupby("k")
    with pytest.raises(
        NotImplementedError,
        match=re.escape(f"DataFrameGroupBy.{method}(engine='numba') is not supported by quorvin yet"),
    ):
        getattr(gb, method)(engine="numba")


@pytest.mark.parametrize("method", ["sum", "mean", "min", "max"])
def test_other_engines_change_nothing(method):
    gb = frame()[["k", "i", "f"]].groupby("k")
    out = getattr(gb, method)(engine="cython", engine_kwargs={"nopython": True})
    plain = getattr(gb, method)()
    assert column(out, "i") == column(plain, "i")
    assert column(out, "f") == column(plain, "f")


@pytest.mark.parametrize(
    "method, kwargs, message",
    [
        ("median", {"engine": None}, "median() got an unexpected keyword argument 'engine'"),
        ("product", {"numeric_only": True}, "product() got an unexpected keyword argument 'numeric_only'"),
        ("prod", {"engine": None}, "prod() got an unexpected keyword argument 'engine'"),
        ("first", {"engine": None}, "first() got an unexpected keyword argument 'engine'"),
        ("sum", {"numeric_only": 1}, "numeric_only"),
        ("sum", {"min_count": "1"}, "min_count"),
        ("first", {"skipna": None}, "skipna"),
        ("mean", {"engine": 3}, "engine"),
    ],
)
def test_bad_keywords_raise_type_error(method, kwargs, message):
    gb = frame().groupby("k")
    with pytest.raises(TypeError, match=re.escape(message)):
        getattr(gb, method)(**kwargs)


def test_numpy_bool_reads_as_a_flag():
    out = frame().groupby("k").sum(numeric_only=np.bool_(True))
    assert list(out.columns) == ["i", "f"]


def test_positional_arguments_follow_the_signature():
    out = frame().groupby("k").sum(True, 1)
    assert list(out.columns) == ["i", "f"]


# ---- numeric_only ----


def test_numeric_only_selection():
    df = qv.DataFrame(
        {
            "k": ["a", "a", "b"],
            "i": [1, 2, 3],
            "s": ["x", "y", "z"],
            "t": np.array(["2024-01-01", "2024-01-02", "2024-01-03"], dtype="datetime64[ns]"),
            "b": [True, None, False],
            "bn": qv.Series([True, None, False], dtype="boolean"),
            "ok": [True, False, True],
        }
    )
    out = df.groupby("k").sum(numeric_only=True)
    assert list(out.columns) == ["i", "bn", "ok"]
    assert list(out.index) == ["a", "b"]
    assert column(out, "i") == [3, 3]
    assert column(out, "ok") == [1, 1]


@pytest.mark.parametrize("method", ["mean", "median", "min", "max", "first", "last", "prod"])
def test_numeric_only_drops_text_for_every_member(method):
    out = getattr(frame().groupby("k"), method)(numeric_only=True)
    assert list(out.columns) == ["i", "f"]


def test_mean_over_text_is_an_error():
    with pytest.raises(TypeError):
        frame().groupby("k").mean()


# ---- layout ----


def test_as_index_false_keeps_keys_as_columns():
    out = frame()[["k", "i", "f"]].groupby("k", as_index=False).min()
    assert list(out.columns) == ["k", "i", "f"]
    assert list(out.index) == [0, 1]
    assert column(out, "k") == ["a", "b"]
    assert column(out, "i") == [1, 3]


def test_sort_false_keeps_first_appearance():
    df = qv.DataFrame({"k": ["b", "a", "b"], "v": [1, 2, 3]})
    out = df.groupby("k", sort=False).sum()
    assert list(out.index) == ["b", "a"]
    assert column(out, "v") == [4, 2]


def test_two_keys_give_a_multiindex():
    df = qv.DataFrame({"k1": ["a", "a", "b"], "k2": [1, 2, 1], "v": [1.0, 2.0, 3.0]})
    out = df.groupby(["k1", "k2"]).sum()
    assert list(out.index) == [("a", 1), ("a", 2), ("b", 1)]
    assert column(out, "v") == [1.0, 2.0, 3.0]


def test_dropna_false_keeps_the_missing_key_group():
    df = qv.DataFrame({"k": ["a", None, "a"], "v": [1, 2, 3]})
    assert column(df.groupby("k").sum(), "v") == [4]
    assert column(df.groupby("k", dropna=False).sum(), "v") == [4, 2]


def test_the_groupby_object_is_unchanged_by_calls():
    gb = frame()[["k", "i"]].groupby("k")
    with pytest.raises(NotImplementedError):
        gb.sum(engine="numba")
    assert column(gb.sum(), "i") == [3, 12]
    assert column(gb.max(), "i") == [2, 5]


# ---- result dtypes ----


@pytest.mark.parametrize(
    "dtype, method, expected",
    [
        ("Int64", "sum", "Int64"),
        ("boolean", "sum", "Int64"),
        ("Float64", "sum", "Float64"),
        ("Int64", "mean", "Float64"),
        ("boolean", "mean", "Float64"),
        ("Int64", "min", "Int64"),
        ("Int64", "first", "Int64"),
        ("Float64", "median", "Float64"),
    ],
)
def test_nullable_sources_give_nullable_results(dtype, method, expected):
    values = [True, False, True] if dtype == "boolean" else [1, 2, 3]
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": qv.Series(values, dtype=dtype)})
    out = getattr(df.groupby("k"), method)()
    assert dtype_name(out["v"].dtype) == expected


def test_nullable_sum_with_min_count_stays_nullable():
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": qv.Series([1, 2, 3], dtype="Int64")})
    out = df.groupby("k").sum(min_count=2)
    assert dtype_name(out["v"].dtype) == "Int64"
    assert column(out, "v") == [3, qv.NA]


@pytest.mark.parametrize("method", ["min", "max", "first", "last", "sum"])
def test_string_dtype_is_kept(method):
    df = qv.DataFrame({"k": ["a", "a", "b"], "s": qv.Series(["x", "y", "z"], dtype="string")})
    out = getattr(df.groupby("k"), method)()
    assert dtype_name(out["s"].dtype) == "string"


@pytest.mark.parametrize(
    "dtype, method, values, expected",
    [
        ("int32", "min", [1, 2, 3], "int32"),
        ("int8", "sum", [1, 2, 3], "int8"),
        ("int8", "sum", [100, 100, 3], "int64"),
        ("uint8", "sum", [200, 100, 3], "uint64"),
        ("int16", "mean", [1, 2, 3], "float64"),
        ("float32", "mean", [1, 2, 3], "float32"),
    ],
)
def test_narrow_widths(dtype, method, values, expected):
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": np.array(values, dtype=dtype)})
    out = getattr(df.groupby("k"), method)()
    assert dtype_name(out["v"].dtype) == expected


@pytest.mark.parametrize(
    "method, dtype",
    [("sum", "int64"), ("mean", "float64"), ("min", "int64"), ("median", "float64"), ("first", "int64")],
)
def test_empty_frames_get_the_dtype_of_the_reduction(method, dtype):
    df = qv.DataFrame({"k": ["a"], "v": [1]}).iloc[0:0]
    out = getattr(df.groupby("k"), method)()
    assert len(out) == 0
    assert dtype_name(out["v"].dtype) == dtype


def test_bool_sum_of_empty_frame_is_integer():
    df = qv.DataFrame({"k": ["a"], "v": [True]}).iloc[0:0]
    assert dtype_name(df.groupby("k").sum()["v"].dtype) == "int64"


# ---- unused categories ----


def categorical_frame():
    # Key k is categorical over a, b, c; no row holds b.
    key = qv.Series(["a", "b", "c", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "i": [1, 9, 2, 3], "f": [1.0, 9.0, 2.0, 4.0]})
    return df.iloc[[0, 2, 3]]


def grouped_with_unused(**kwargs):
    return categorical_frame().groupby("k", observed=False, **kwargs)


def test_sum_fills_unused_categories_with_zero():
    out = grouped_with_unused().sum()
    assert list(out.index) == ["a", "b", "c"]
    assert column(out, "i") == [4, 0, 2]
    assert column(out, "f") == [5.0, 0.0, 2.0]
    assert dtype_name(out["i"].dtype) == "int64"


@pytest.mark.parametrize(
    "call, i",
    [
        (lambda gb: gb.sum(min_count=1), [4.0, None, 2.0]),
        (lambda gb: gb.mean(), [2.0, None, 2.0]),
        (lambda gb: gb.prod(), [3, 1, 2]),
        (lambda gb: gb.max(), [3.0, None, 2.0]),
    ],
)
def test_unused_category_fills(call, i):
    out = call(grouped_with_unused())
    assert column(out, "i") == i


def test_unused_categories_with_as_index_false_are_refused():
    gb = grouped_with_unused(as_index=False)
    with pytest.raises(
        NotImplementedError,
        match=re.escape(
            "DataFrameGroupBy.sum(min_count) with as_index=False and observed=False over unused categories "
            "is not supported by quorvin yet"
        ),
    ):
        gb.sum(min_count=1)


def test_unused_categories_follow_observed_groups_without_sort():
    out = grouped_with_unused(sort=False).sum()
    assert list(out.index) == ["a", "c", "b"]


# ---- key metadata ----


def test_time_zone_of_the_key_reaches_the_index():
    utc = datetime.timezone.utc
    key = qv.Series([datetime.datetime(2024, 1, d, tzinfo=utc) for d in (1, 2, 1)])
    df = qv.DataFrame({"k": key, "v": [1, 2, 3]})
    out = df.groupby("k").sum()
    assert column(out, "v") == [4, 2]
    assert "2024-01-01 00:00:00+00:00" in repr(out)


@pytest.mark.parametrize("method", ["sum", "mean", "max", "first"])
def test_categorical_key_gives_a_categorical_index(method):
    df = qv.DataFrame({"k": qv.Series(["b", "c", "b"], dtype="category"), "v": [1, 2, 3]})
    out = getattr(df.groupby("k", observed=False), method)()
    assert type(out.index).__name__ == "CategoricalIndex"
    assert list(out.index) == ["b", "c"]


def test_categorical_key_index_is_flat_with_two_keys_and_absent_without_index():
    df = qv.DataFrame({"k": qv.Series(["b", "c", "b"], dtype="category"), "j": [1, 1, 2], "v": [1, 2, 3]})
    assert type(df.groupby(["k", "j"], observed=True).sum().index).__name__ != "CategoricalIndex"
    assert type(df.groupby("k", as_index=False, observed=False).sum().index).__name__ != "CategoricalIndex"


def test_text_columns_over_unused_categories():
    key = qv.Series(["a", "b", "c", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "s": ["x", "w", "y", "z"]}).iloc[[0, 2, 3]]
    gb = df.groupby("k", observed=False)
    assert column(gb.max(), "s") == ["z", None, "y"]
    assert column(gb.first(), "s") == ["x", None, "y"]


def test_fill_outside_the_table_is_refused():
    key = qv.Series(["a", "b", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "t": np.array([1, 2, 3], dtype="timedelta64[ns]")}).iloc[[0, 2]]
    with pytest.raises(
        NotImplementedError,
        match=re.escape(
            "groupby(observed=False).sum over unused categories (dizuro adds their rows) is not supported by quorvin yet"
        ),
    ):
        df.groupby("k", observed=False).sum()


def test_nullable_columns_over_unused_categories():
    key = qv.Series(["a", "b", "c", "a"]).astype("category")
    df = qv.DataFrame({"k": key, "v": qv.Series([1, 9, 2, 3], dtype="Int64")}).iloc[[0, 2, 3]]
    out = df.groupby("k", observed=False).sum()
    assert column(out, "v") == [4, 0, 2]
    assert dtype_name(out["v"].dtype) == "Int64"
    out = df.groupby("k", observed=False).mean()
    assert column(out, "v") == [2.0, qv.NA, 2.0]
    assert dtype_name(out["v"].dtype) == "Float64"


# ---- repeated column labels ----


@pytest.mark.parametrize("labels", [["k", "a", "a"], ["k", 1, 1]])
def test_repeated_column_labels_come_back(labels):
    df = qv.DataFrame([["x", 1, 10], ["x", 2, 20], ["y", 3, 30]], columns=labels)
    out = df.groupby("k").sum()
    assert list(out.columns) == labels[1:]
    assert out.to_numpy().tolist() == [[3, 30], [3, 30]]


def test_string_sum_with_min_count_keeps_the_string_dtype():
    df = qv.DataFrame({"k": ["a", "a", "b"], "s": qv.Series(["x", "y", "z"], dtype="string")})
    out = df.groupby("k").sum(min_count=2)
    assert dtype_name(out["s"].dtype) == "string"
    assert column(out, "s") == ["xy", qv.NA]
