import math
import warnings

import numpy as np
import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"k": ["a", "a", "b", "b", "b"], "x": [1.0, 3.0, 2.0, 4.0, 9.0], "y": [1, 2, 3, 5, 4]})


def quiet(f):
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        result = f()
    return result, [(w.category, str(w.message)) for w in record]


def same(got, want):
    """Element-wise equality where NaN equals NaN."""
    assert len(got) == len(want), (got, want)
    for g, w in zip(got, want):
        if isinstance(w, float) and math.isnan(w):
            assert isinstance(g, float) and math.isnan(g), (got, want)
        elif isinstance(w, float):
            assert g == pytest.approx(w), (got, want)
        else:
            assert g == w, (got, want)


def column(df, name):
    return df[name].tolist()


def dtype_of(df, name):
    return str(df[name].dtype)


NOT_SUPPORTED = " is not supported by quorvin yet"
ARG_NA = ("The behavior of DataFrameGroupBy.{} with all-NA values, or any-NA and skipna=False, is deprecated. "
          "In a future version this will raise ValueError")


# ---- refusals and argument errors ----


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda g: g.var(ddof=-1), NotImplementedError, "DataFrameGroupBy.var(ddof=-1)" + NOT_SUPPORTED),
        (lambda g: g.std(ddof=-2), NotImplementedError, "DataFrameGroupBy.std(ddof=-2)" + NOT_SUPPORTED),
        (lambda g: g.sem(-1), NotImplementedError, "DataFrameGroupBy.sem(ddof=-1)" + NOT_SUPPORTED),
        (lambda g: g.var(engine="numba"), NotImplementedError, "DataFrameGroupBy.var(engine='numba')" + NOT_SUPPORTED),
        # The engine is checked before the ddof.
        (lambda g: g.std(engine="numba", ddof=-1), NotImplementedError,
         "DataFrameGroupBy.std(engine='numba')" + NOT_SUPPORTED),
        (lambda g: g.idxmax(axis=1), NotImplementedError, "DataFrameGroupBy.idxmax(axis=...)" + NOT_SUPPORTED),
        (lambda g: g.idxmin(axis=3), NotImplementedError, "DataFrameGroupBy.idxmin(axis=...)" + NOT_SUPPORTED),
        (lambda g: g.quantile(numeric_only=True), NotImplementedError,
         "DataFrameGroupBy.quantile(numeric_only=...)" + NOT_SUPPORTED),
        (lambda g: g.corr("spearman", 3), NotImplementedError, "DataFrameGroupBy.corr(min_periods=...)" + NOT_SUPPORTED),
        # The method text is compared exactly.
        (lambda g: g.corr("Pearson", 3), NotImplementedError, "DataFrameGroupBy.corr(min_periods=...)" + NOT_SUPPORTED),
        (lambda g: g.kurtosis(numeric_only=True), TypeError,
         "kurtosis() got an unexpected keyword argument 'numeric_only'"),
        (lambda g: g.count(dropna=True), TypeError, "count() got an unexpected keyword argument 'dropna'"),
        (lambda g: g.ohlc(1), TypeError, None),
        (lambda g: g.var(ddof="1"), TypeError, "ddof"),
        (lambda g: g.quantile([0.25, 0.75]), TypeError, "'q'"),
        (lambda g: g.quantile(0.5, "linear", None), TypeError, "numeric_only"),
        (lambda g: g.corr(numeric_only=None), TypeError, "numeric_only"),
        (lambda g: g.corrwith(qv.Series([1.0, 2.0])), TypeError, "other"),
        (lambda g: g.corrwith(), TypeError, "other"),
        (lambda g: g.idxmax(skipna="yes"), TypeError, "skipna"),
    ],
)
def test_refusals_and_argument_errors(call, exc, message):
    g = frame().groupby("k")
    with pytest.raises(exc) as info:
        call(g)
    if message is not None:
        assert message in str(info.value)
        if exc is NotImplementedError:
            assert str(info.value) == message


@pytest.mark.parametrize("call", [lambda g: g.corr(min_periods=-1), lambda g: g.cov(ddof=-1),
                                  lambda g: g.cov(min_periods=-2)])
def test_negative_counts_fail_conversion(call):
    with pytest.raises((TypeError, OverflowError)):
        call(frame().groupby("k"))


# ---- skew's axis ----

AXIS_DEPRECATED = ("The 'axis' keyword in DataFrameGroupBy.skew is deprecated and will be removed in a future "
                   "version. Call without passing 'axis' instead.")
AXIS_ONE = ("DataFrameGroupBy.skew with axis=1 is deprecated and will be removed in a future version. "
            "Operate on the un-grouped DataFrame instead")


@pytest.mark.parametrize(
    "axis, exc, message, warned",
    [
        (2, ValueError, "No axis named 2 for object type DataFrame", []),
        ("bogus", ValueError, "No axis named bogus for object type DataFrame", []),
        (-1, ValueError, "No axis named -1 for object type DataFrame", []),
        (1, NotImplementedError, "DataFrameGroupBy.skew(axis=1)" + NOT_SUPPORTED, [AXIS_ONE]),
        ("columns", NotImplementedError, "DataFrameGroupBy.skew(axis=1)" + NOT_SUPPORTED, [AXIS_ONE]),
    ],
)
def test_skew_axis_refusals(axis, exc, message, warned):
    g = frame().groupby("k")
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        with pytest.raises(exc) as info:
            g.skew(axis=axis)
    assert str(info.value) == message
    assert [str(w.message) for w in record] == warned
    assert all(w.category is FutureWarning for w in record)


@pytest.mark.parametrize("axis, warned", [(0, []), ("index", [AXIS_DEPRECATED]), ("rows", [AXIS_DEPRECATED])])
def test_skew_axis_zero(axis, warned):
    g = frame().groupby("k")
    result, record = quiet(lambda: g.skew(axis=axis))
    assert [m for _, m in record] == warned
    same(column(result, "x"), column(g.skew(), "x"))


def test_skew_axis_warning_as_error_ends_the_call():
    g = frame().groupby("k")
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning, match="The 'axis' keyword in DataFrameGroupBy.skew"):
            g.skew(axis="index")


# ---- moments ----


def test_moments_values():
    g = frame().groupby("k")
    x_a, x_b = [1.0, 3.0], [2.0, 4.0, 9.0]
    assert list(g.var().columns) == ["x", "y"]
    assert list(g.var().index) == ["a", "b"]
    same(column(g.var(), "x"), [float(np.var(x_a, ddof=1)), float(np.var(x_b, ddof=1))])
    same(column(g.var(ddof=0), "x"), [float(np.var(x_a)), float(np.var(x_b))])
    same(column(g.std(), "x"), [float(np.std(x_a, ddof=1)), float(np.std(x_b, ddof=1))])
    same(column(g.std(0), "x"), [float(np.std(x_a)), float(np.std(x_b))])
    same(column(g.sem(), "x"), [float(np.std(x_a, ddof=1) / np.sqrt(2)), float(np.std(x_b, ddof=1) / np.sqrt(3))])
    same(column(g.sem(ddof=0), "x"), [float(np.std(x_a) / np.sqrt(2)), float(np.std(x_b) / np.sqrt(3))])
    same(column(g.var(engine="cython", engine_kwargs={"x": 1}), "x"), column(g.var(), "x"))


def test_skew_and_kurt():
    df = qv.DataFrame({"k": ["a"] * 5 + ["b"] * 5,
                       "x": [1.0, 2.0, 4.0, 8.0, 16.0, 3.0, 1.0, 4.0, 1.0, 5.0]})
    g = df.groupby("k")
    a = np.array([1.0, 2.0, 4.0, 8.0, 16.0])
    n = len(a)
    m2 = ((a - a.mean()) ** 2).sum()
    m3 = ((a - a.mean()) ** 3).sum()
    skew = n * np.sqrt(n - 1) / (n - 2) * m3 / m2 ** 1.5
    assert column(g.skew(), "x")[0] == pytest.approx(skew)
    kurt, kurtosis = g.kurt(), g.kurtosis()
    same(column(kurt, "x"), column(kurtosis, "x"))
    assert list(kurt.index) == ["a", "b"]


def test_skew_skipna_false_blanks_groups_with_missing():
    df = qv.DataFrame({"k": ["a"] * 4 + ["b"] * 4, "x": [1.0, 2.0, 7.0, 3.0, 1.0, np.nan, 5.0, 2.0]})
    g = df.groupby("k")
    kept, blanked = column(g.skew(skipna=False), "x")
    assert kept == pytest.approx(column(g.skew(), "x")[0])
    assert math.isnan(blanked)


@pytest.mark.parametrize("method", ["std", "sem", "skew"])
def test_text_columns_raise_value_error(method):
    df = qv.DataFrame({"k": ["a", "a", "b"], "s": ["p", "q", "r"], "x": [1.0, 2.0, 3.0]})
    with pytest.raises(ValueError, match="could not convert string to float"):
        getattr(df.groupby("k"), method)()


@pytest.mark.parametrize("method", ["var", "std", "sem", "skew"])
def test_numeric_only_leaves_text_out(method):
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "s": ["p", "q", "r", "t"], "x": [1.0, 2.0, 3.0, 5.0]})
    result = getattr(df.groupby("k"), method)(numeric_only=True)
    assert list(result.columns) == ["x"]
    assert list(result.index) == ["a", "b"]


def test_moments_keep_key_columns_with_as_index_false():
    result = frame().groupby("k", as_index=False).std()
    assert list(result.columns) == ["k", "x", "y"]
    assert column(result, "k") == ["a", "b"]
    assert list(result.index) == [0, 1]


# ---- count and nunique ----


@pytest.mark.parametrize(
    "values, dropna, counts, uniques",
    [
        ([1.0, 1.0, np.nan, 2.0], True, [2, 1], [1, 1]),
        ([1.0, 1.0, np.nan, 2.0], False, [2, 1], [1, 2]),
        ([np.nan, np.nan, np.nan, np.nan], True, [0, 0], [0, 0]),
        ([np.nan, np.nan, np.nan, np.nan], False, [0, 0], [1, 1]),
        (["p", "q", None, "p"], True, [2, 1], [2, 1]),
        (["p", "q", None, "p"], False, [2, 1], [2, 2]),
    ],
)
def test_count_and_nunique(values, dropna, counts, uniques):
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "v": values})
    g = df.groupby("k")
    counted = g.count()
    assert column(counted, "v") == counts and dtype_of(counted, "v") == "int64"
    unique = g.nunique(dropna=dropna)
    assert column(unique, "v") == uniques and dtype_of(unique, "v") == "int64"


def test_nunique_counts_missing_as_one_value():
    df = qv.DataFrame({"k": ["a", "a", "a"], "v": [1.0, 1.0, np.nan]})
    assert column(df.groupby("k").nunique(dropna=False), "v") == [2]
    assert column(df.groupby("k").nunique(), "v") == [1]


def test_count_of_empty_frame_is_int64():
    df = qv.DataFrame({"k": np.array([], dtype=object), "v": np.array([], dtype="float64")})
    result = df.groupby("k").count()
    assert len(result) == 0 and dtype_of(result, "v") == "int64"


# ---- any and all ----


@pytest.mark.parametrize(
    "values, skipna, any_, all_",
    [
        ([0, 0, 1, 2], True, [False, True], [False, True]),
        ([True, False, True, True], True, [True, True], [False, True]),
        ([0.0, np.nan, 1.0, 2.0], True, [False, True], [False, True]),
    ],
)
def test_any_all(values, skipna, any_, all_):
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "v": values})
    g = df.groupby("k")
    assert column(g.any(skipna=skipna), "v") == any_
    assert column(g.all(skipna), "v") == all_


@pytest.mark.parametrize("method", ["any", "all"])
def test_skipna_false_over_nullable_column_refused(method):
    df = qv.DataFrame({"k": ["a", "a", "b"], "v": qv.Series([1, None, 0], dtype="Int64")})
    g = df.groupby("k")
    with pytest.raises(NotImplementedError) as info:
        getattr(g, method)(skipna=False)
    assert str(info.value) == (f"DataFrameGroupBy.{method}(skipna=False) over a nullable column "
                               f"(dizuro answers <NA>)" + NOT_SUPPORTED)
    assert len(getattr(g, method)()) == 2


def test_nullable_key_column_is_not_refused():
    df = qv.DataFrame({"k": qv.Series([1, 1, 2], dtype="Int64"), "v": [True, False, True]})
    assert column(df.groupby("k").all(skipna=False), "v") == [False, True]


# ---- idxmax and idxmin ----


def test_idxmax_idxmin_labels():
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "v": [1, 3, 5, 2]}, index=["r0", "r1", "r2", "r3"])
    g = df.groupby("k")
    assert column(g.idxmax(), "v") == ["r1", "r2"]
    assert column(g.idxmin(), "v") == ["r0", "r3"]


@pytest.mark.parametrize("kwargs", [{}, {"axis": None}, {"axis": 0}, {"skipna": None}, {"numeric_only": None}])
def test_idxmax_none_keywords_act_as_defaults(kwargs):
    g = qv.DataFrame({"k": ["a", "a", "b", "b"], "v": [1, 3, 5, 2]}).groupby("k")
    assert column(g.idxmax(**kwargs), "v") == [1, 2]


@pytest.mark.parametrize("name, want", [("idxmax", [1.0, float("nan")]), ("idxmin", [0.0, float("nan")])])
def test_skipna_false_masks_groups_with_missing(name, want):
    df = qv.DataFrame({"k": ["a", "a", "b", "b"], "v": [1.0, 3.0, np.nan, 2.0], "w": [4, 3, 2, 1]})
    g = df.groupby("k")
    result, record = quiet(lambda: getattr(g, name)(skipna=False))
    same(column(result, "v"), want)
    assert dtype_of(result, "v") == "float64"
    # A column without missing values keeps its integer labels.
    assert dtype_of(result, "w") == "int64"
    assert record == [(FutureWarning, ARG_NA.format(name))]


def test_skipna_false_without_missing_values_is_silent():
    g = qv.DataFrame({"k": ["a", "a", "b"], "v": [1.0, 3.0, 2.0]}).groupby("k")
    result, record = quiet(lambda: g.idxmax(skipna=False))
    assert column(result, "v") == [1, 2] and record == []


def test_skipna_false_warning_as_error():
    g = qv.DataFrame({"k": ["a", "a", "b"], "v": [1.0, np.nan, 2.0]}).groupby("k")
    with warnings.catch_warnings():
        warnings.simplefilter("error", FutureWarning)
        with pytest.raises(FutureWarning, match="DataFrameGroupBy.idxmin"):
            g.idxmin(skipna=False)


def test_idxmax_numeric_only_leaves_text_and_missing_bool_out():
    df = qv.DataFrame({"k": ["a", "a", "b"], "s": ["p", "q", "r"], "b": [True, None, False], "v": [1.0, 2.0, 3.0]})
    result = df.groupby("k").idxmax(numeric_only=True)
    assert list(result.columns) == ["v"]
    assert column(result, "v") == [1, 2]


# ---- ohlc ----


def test_ohlc_column_order_and_values():
    df = qv.DataFrame({"k": ["a", "a", "a", "b"], "a": [3.0, 5.0, 1.0, 7.0], "b": [2, 9, 4, 6]})
    result = df.groupby("k").ohlc()
    flat = [c if isinstance(c, str) else "_".join(c) for c in result.columns]
    assert flat == ["a_open", "a_high", "a_low", "a_close", "b_open", "b_high", "b_low", "b_close"]
    assert [result[c].tolist() for c in result.columns][:4] == [[3.0, 7.0], [5.0, 7.0], [1.0, 7.0], [1.0, 7.0]]


# ---- quantile ----

INTERPOLATION = ("quantile: interpolation must be one of 'linear', 'lower', 'higher', 'nearest', 'midpoint', "
                 "got {}")


def test_quantile_linear_road():
    g = frame().groupby("k")
    result = g.quantile()
    same(column(result, "x"), [2.0, 4.0])
    same(column(result, "y"), [1.5, 4.0])
    same(column(g.quantile(0.5, None), "x"), column(result, "x"))
    same(column(g.quantile(0.5, "linear", False), "x"), column(result, "x"))
    same(column(g.quantile(1), "x"), [3.0, 9.0])


@pytest.mark.parametrize("q, text", [(1.5, "1.5"), (-0.25, "-0.25"), (float("nan"), "NaN")])
def test_quantile_out_of_range(q, text):
    with pytest.raises(ValueError, match="quantile must be between 0 and 1, got "):
        frame().groupby("k").quantile(q)


@pytest.mark.parametrize("interpolation", ["cubic", "Linear", ""])
def test_quantile_unknown_interpolation_refused_without_numeric_columns(interpolation):
    # Refused even where no column would reach the per-column quantile.
    df = qv.DataFrame({"k": ["a", "b"], "s": ["p", "q"]})
    with pytest.raises(ValueError) as info:
        df.groupby("k").quantile(0.5, interpolation)
    assert str(info.value) == INTERPOLATION.format(interpolation)


def test_quantile_other_road_without_numeric_columns():
    df = qv.DataFrame({"k": ["a", "b"], "s": ["p", "q"]})
    result = df.groupby("k").quantile(0.5, "nearest")
    assert list(result.columns) == []


def test_quantile_other_road_per_column():
    df = qv.DataFrame({"k": ["a", "a", "a", "b"], "i": [1, 2, 7, 4], "s": ["p", "q", "r", "t"],
                       "f": qv.Series([1.0, 2.0, 3.0, 4.0], dtype="Float64")})
    g = df.groupby("k")
    if not hasattr(g["i"], "quantile"):
        pytest.skip("the other road calls SeriesGroupBy.quantile per column, which its own issue builds")
    result = g.quantile(0.5, "nearest")
    # Only the plain int64 and float64 columns go through the per-column quantile.
    assert list(result.columns) == ["i"]
    assert column(result, "i") == g["i"].quantile(0.5, interpolation="nearest").tolist()


# ---- corr, cov, corrwith ----


def pairs_frame():
    return qv.DataFrame({"g": ["p", "p", "p", "q", "q", "q"],
                         "a": [1.0, 2.0, 3.0, 4.0, 1.0, 0.0],
                         "b": [2.0, 4.0, 7.0, 1.0, 2.0, 5.0]})


def test_corr_shape():
    result = pairs_frame().groupby("g").corr()
    assert list(result.columns) == ["a", "b"]
    assert list(result.index) == [("p", "a"), ("p", "b"), ("q", "a"), ("q", "b")]
    a = column(result, "a")
    assert a[0] == pytest.approx(1.0) and a[1] == pytest.approx(float(np.corrcoef([1, 2, 3], [2, 4, 7])[0, 1]))


@pytest.mark.parametrize("call", [lambda g: g.corr(None), lambda g: g.corr("pearson", 1, False),
                                  lambda g: g.corr(min_periods=None), lambda g: g.corr("pearson", 2)])
def test_corr_defaults(call):
    g = pairs_frame().groupby("g")
    same(column(call(g), "b"), column(g.corr(), "b"))


def test_corr_minimum_below_three_is_not_passed_on():
    g = pairs_frame().groupby("g")
    same(column(g.corr("spearman", 2), "a"), column(g.corr("spearman"), "a"))
    same(column(g.corr("kendall", 0), "b"), column(g.corr("kendall"), "b"))


def test_corr_minimum_three_for_pearson_runs():
    g = pairs_frame().groupby("g")
    same(column(g.corr("pearson", 3), "a"), column(g.corr(), "a"))
    same(column(g.corr(min_periods=4), "a"), [float("nan")] * 4)


def test_corr_unknown_method_reaches_the_engine():
    with pytest.raises(ValueError, match="unsupported correlation method: 'Pearson'"):
        pairs_frame().groupby("g").corr("Pearson")


def test_cov_shape_and_ddof():
    g = pairs_frame().groupby("g")
    result = g.cov()
    assert list(result.index) == [("p", "a"), ("p", "b"), ("q", "a"), ("q", "b")]
    assert column(result, "a")[0] == pytest.approx(1.0)
    assert column(g.cov(ddof=0), "a")[0] == pytest.approx(2.0 / 3.0)
    same(column(g.cov(ddof=None), "a"), column(g.cov(), "a"))


def test_corr_text_column_is_value_error():
    df = qv.DataFrame({"g": ["p", "p"], "a": [1.0, 2.0], "s": ["x", "y"]})
    with pytest.raises(ValueError):
        df.groupby("g").corr()


def test_corrwith_one_row_per_group():
    g = pairs_frame().groupby("g")
    other = qv.DataFrame({"a": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "b": [6.0, 5.0, 4.0, 3.0, 2.0, 1.0]})
    result = g.corrwith(other)
    assert list(result.index) == ["p", "q"]
    assert column(result, "a")[0] == pytest.approx(1.0)


# ---- unused categories ----


def unused_category_groupby():
    df = qv.DataFrame({"k": ["a", "a", "b", "c"], "v": [1.0, 2.0, 3.0, 4.0], "w": [1, 0, 1, 1]})
    g = df.astype({"k": "category"}).iloc[:3].groupby("k", observed=False)
    if list(g.count().index) != ["a", "b", "c"]:
        pytest.skip("DataFrame.groupby(observed=False) does not list unused categories yet")
    return g


UNUSED = "DataFrameGroupBy.{} with observed=False over unused categories"


@pytest.mark.parametrize(
    "call, label",
    [
        (lambda g: g.skew(), "skew"),
        (lambda g: g.kurt(), "kurt"),
        (lambda g: g.kurtosis(), "kurt"),
        (lambda g: g.idxmax(), "idxmax"),
        (lambda g: g.ohlc(), "ohlc"),
        # Refused before the numeric_only and min_periods checks.
        (lambda g: g.quantile(numeric_only=True), "quantile"),
        (lambda g: g.corr("spearman", 3), "corr"),
        (lambda g: g.cov(), "cov"),
        (lambda g: g.corrwith(qv.DataFrame({"v": [1.0]})), "corrwith"),
    ],
)
def test_unused_categories_refused(call, label):
    g = unused_category_groupby()
    with pytest.raises(NotImplementedError) as info:
        call(g)
    assert str(info.value).startswith(UNUSED.format(label))
    assert str(info.value).endswith(NOT_SUPPORTED)


def test_unused_categories_filled():
    g = unused_category_groupby()
    assert column(g.count(), "v") == [2, 1, 0]
    assert column(g.nunique(), "v") == [2, 1, 0]
    assert column(g.any(), "w") == [True, True, False]
    assert column(g.all(), "w") == [False, True, True]
    same(column(g.var(), "v")[2:], [float("nan")])
    same(column(g.std(), "v")[2:], [float("nan")])
