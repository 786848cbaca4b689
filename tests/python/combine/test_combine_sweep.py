"""A robustness sweep of the combining and reshaping entry points, called as a careless or
hostile user would: every entry point over a table of odd frames and a table of odd
arguments. Each call gives a result or raises an ordinary Python exception; the module's
panic exception (a BaseException that is not an Exception), SystemError and a dead
interpreter are faults, and no call may change the frames it was given. The well-formed
calls are checked against hand-computed shapes and values."""
import datetime
import warnings

import numpy as np
import pytest

import quorvin as qv

UTC = datetime.timezone.utc
BIG = 2**63 - 1


# ---- the frames ----

def _unused_categories():
    # Built with every category present, then cut back, so "y" stays unused.
    return qv.DataFrame({"c": qv.Series(["x", "z", "x", "x", "y", "z"]).astype("category"),
                         "v": [1, 2, 3, 4, 5, 6]}).iloc[:3]


def _period():
    stamped = qv.DataFrame({"v": [1.0, 2.0, 3.0]},
                           index=qv.Series(np.array(["2024-01-01", "2024-01-02", "2024-02-03"],
                                                    dtype="datetime64[ns]")))
    periods = stamped.to_period("D")
    return periods.reset_index()


def _multiindex_rows():
    return qv.DataFrame({"a": ["x", "x", "y"], "b": [1, 2, 1], "v": [1.5, 2.5, 3.5],
                         "w": [1, 2, 3]}).set_index(["a", "b"])


def _multiindex_columns():
    return qv.DataFrame({"a": ["x", "x", "y"], "b": [1, 2, 1], "v": [1, 2, 3],
                         "w": [4, 5, 6]}).set_index(["a", "b"]).T


FRAMES = {
    "empty_no_columns": lambda: qv.DataFrame(),
    "empty_with_columns": lambda: qv.DataFrame({"a": qv.Series([], dtype="int64"),
                                                "b": qv.Series([], dtype="float64")}),
    "one_row": lambda: qv.DataFrame({"a": [1], "b": ["x"], "v": [1.5]}),
    "all_nan_column": lambda: qv.DataFrame({"a": [1, 2, 3], "b": [float("nan")] * 3}),
    "int_extremes": lambda: qv.DataFrame({"a": [-BIG - 1, BIG, 0], "b": [BIG, -BIG - 1, 1]}),
    "nullable": lambda: qv.DataFrame({"a": qv.Series([1, None, 3], dtype="Int64"),
                                      "b": qv.Series([True, None, False], dtype="boolean")}),
    "text_none": lambda: qv.DataFrame({"a": ["x", None, "y"], "b": [None, "p", "p"]}),
    "categorical_unused": _unused_categories,
    "datetimes": lambda: qv.DataFrame({
        "a": qv.Series([datetime.datetime(2024, 1, d, tzinfo=UTC) for d in (1, 2, 3)]),
        "b": qv.Series(np.array(["2024-01-01", "NaT", "2024-01-03"], dtype="datetime64[ns]"))}),
    "timedelta": lambda: qv.DataFrame({"a": qv.Series(np.array([1, 2, 3], dtype="timedelta64[ns]")),
                                       "b": [1, 2, 3]}),
    "period": _period,
    "mixed_object": lambda: qv.DataFrame({"a": qv.Series([1, "s", None, b"x"], dtype=object),
                                          "b": [1, 2, 3, 4]}),
    "repeated_labels": lambda: qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=["a", "a", "b"]),
    "integer_labels": lambda: qv.DataFrame([[1, 2, 3], [4, 5, 6]], columns=[0, 1, 2]),
    "tuple_labels": lambda: qv.DataFrame([[1, 2], [3, 4]], columns=[("a", 1), ("b", 2)]),
    "multiindex_rows": _multiindex_rows,
    "multiindex_columns": _multiindex_columns,
    "non_unique_rows": lambda: qv.DataFrame({"a": [1, 2, 3], "b": ["p", "q", "p"]}, index=["x", "x", "y"]),
}


def _labels(df):
    cols = list(df.columns)
    first = cols[0] if cols else "a"
    second = cols[1] if len(cols) > 1 else first
    return first, second


def _gen():
    return (x for x in ["a"])


# Things a user passes where a label, a list of labels or a number belongs.
ODD = {
    "label": lambda c: c,  # the well-formed call, for contrast
    "list": lambda c: [c],
    "dict": lambda c: {c: 1},
    "set": lambda c: {"a"},
    "generator": lambda c: _gen(),
    "none": lambda c: None,
    "nan": lambda c: float("nan"),
    "negative": lambda c: -1,
    "huge": lambda c: 2**70,
    "bool": lambda c: True,
    "missing": lambda c: "no_such_column",
    "empty_list": lambda c: [],
}


# ---- the calls: (name, builder(df, c0, c1, odd_value) -> thunk) ----

def _other(df):
    return df.copy()


def _entries():
    e = []

    def add(name, fn):
        e.append((name, fn))

    # merges
    add("merge_on", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), on=o))
    add("merge_how", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), on=c0, how=o))
    add("merge_left_right_on", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), left_on=c0, right_on=o))
    add("merge_index", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), left_index=o, right_index=True))
    add("merge_suffixes", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), on=c0, suffixes=o))
    add("merge_indicator", lambda df, c0, c1, o: lambda: df.merge(_other(df), on=c0, indicator=o))
    add("merge_validate", lambda df, c0, c1, o: lambda: df.merge(_other(df), on=c0, validate=o))
    add("merge_right_odd", lambda df, c0, c1, o: lambda: qv.merge(df, o))
    add("merge_unknown_kw", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), on=c0, foo=o))
    add("merge_cross", lambda df, c0, c1, o: lambda: qv.merge(df, _other(df), how="cross", on=o))
    add("merge_asof_on", lambda df, c0, c1, o: lambda: qv.merge_asof(df, _other(df), on=o))
    add("merge_asof_by", lambda df, c0, c1, o: lambda: qv.merge_asof(df, _other(df), on=c0, by=o))
    add("merge_asof_tolerance", lambda df, c0, c1, o: lambda: qv.merge_asof(df, _other(df), on=c0, tolerance=o))
    add("merge_asof_direction", lambda df, c0, c1, o: lambda: qv.merge_asof(df, _other(df), on=c0, direction=o))
    add("merge_ordered_on", lambda df, c0, c1, o: lambda: qv.merge_ordered(df, _other(df), on=o))
    add("merge_ordered_fill", lambda df, c0, c1, o: lambda: qv.merge_ordered(df, _other(df), on=c0, fill_method=o))
    add("merge_ordered_group", lambda df, c0, c1, o: lambda: qv.merge_ordered(df, _other(df), on=c0, left_by=o))
    add("join_on", lambda df, c0, c1, o: lambda: df.join(_other(df), on=o, lsuffix="_l", rsuffix="_r"))
    add("join_how", lambda df, c0, c1, o: lambda: df.join(_other(df), how=o, lsuffix="_l", rsuffix="_r"))
    add("join_list", lambda df, c0, c1, o: lambda: df.join([_other(df), o], lsuffix="_l", rsuffix="_r"))
    add("join_other", lambda df, c0, c1, o: lambda: df.join(o))
    # windows and resamplers: constructors only
    add("rolling", lambda df, c0, c1, o: lambda: df.rolling(o))
    add("rolling_on", lambda df, c0, c1, o: lambda: df.rolling(2, on=o))
    add("rolling_min_periods", lambda df, c0, c1, o: lambda: df.rolling(2, min_periods=o))
    add("ewm", lambda df, c0, c1, o: lambda: df.ewm(com=o))
    add("ewm_span", lambda df, c0, c1, o: lambda: df.ewm(span=o, adjust=o))
    add("resample", lambda df, c0, c1, o: lambda: df.resample(o))
    add("resample_on", lambda df, c0, c1, o: lambda: df.resample("D", on=o))
    # concat
    add("concat_objs", lambda df, c0, c1, o: lambda: qv.concat(o))
    add("concat_axis", lambda df, c0, c1, o: lambda: qv.concat([df, _other(df)], axis=o))
    add("concat_join", lambda df, c0, c1, o: lambda: qv.concat([df, _other(df)], join=o))
    add("concat_keys", lambda df, c0, c1, o: lambda: qv.concat([df, _other(df)], keys=o))
    add("concat_mixed", lambda df, c0, c1, o: lambda: qv.concat([df, o]))
    add("concat_ignore", lambda df, c0, c1, o: lambda: qv.concat([df, df], ignore_index=o, sort=o))
    add("concat_verify", lambda df, c0, c1, o: lambda: qv.concat([df, df], axis=1, verify_integrity=o))
    add("concat_dict", lambda df, c0, c1, o: lambda: qv.concat({"x": df, "y": _other(df)}, names=o))
    add("concat_kw", lambda df, c0, c1, o: lambda: qv.concat([df], foo=o))
    # pivot
    add("pivot_index", lambda df, c0, c1, o: lambda: qv.pivot(df, index=o, columns=c0))
    add("pivot_columns", lambda df, c0, c1, o: lambda: df.pivot(columns=o))
    add("pivot_values", lambda df, c0, c1, o: lambda: df.pivot(index=c0, columns=c1, values=o))
    add("pivot_values_tuple", lambda df, c0, c1, o: lambda: df.pivot(columns=c0, values=(c1, o)))
    # melt
    add("melt_id", lambda df, c0, c1, o: lambda: qv.melt(df, id_vars=o))
    add("melt_value", lambda df, c0, c1, o: lambda: df.melt(id_vars=c0, value_vars=o))
    add("melt_names", lambda df, c0, c1, o: lambda: df.melt(var_name=o, value_name=o))
    add("melt_level", lambda df, c0, c1, o: lambda: df.melt(col_level=o))
    add("melt_ignore", lambda df, c0, c1, o: lambda: df.melt(id_vars=[c0], ignore_index=o))
    # dummies
    add("get_dummies_columns", lambda df, c0, c1, o: lambda: qv.get_dummies(df, columns=o))
    add("get_dummies_prefix", lambda df, c0, c1, o: lambda: qv.get_dummies(df, prefix=o, prefix_sep=o))
    add("get_dummies_flags", lambda df, c0, c1, o: lambda: qv.get_dummies(df, dummy_na=o, drop_first=o))
    add("get_dummies_dtype", lambda df, c0, c1, o: lambda: qv.get_dummies(df, dtype=o))
    add("get_dummies_series", lambda df, c0, c1, o: lambda: qv.get_dummies(df.iloc[:, 0] if df.shape[1] else o))
    add("from_dummies", lambda df, c0, c1, o: lambda: qv.from_dummies(df, sep=o))
    add("from_dummies_default", lambda df, c0, c1, o: lambda: qv.from_dummies(df, default_category=o))
    add("from_dummies_of_dummies",
        lambda df, c0, c1, o: lambda: qv.from_dummies(qv.get_dummies(df), sep="_", default_category=o))
    # lreshape and wide_to_long
    add("lreshape", lambda df, c0, c1, o: lambda: qv.lreshape(df, {"n": [c0, c1]}, dropna=o))
    add("lreshape_groups", lambda df, c0, c1, o: lambda: qv.lreshape(df, o))
    add("wide_to_long_stub", lambda df, c0, c1, o: lambda: qv.wide_to_long(df, o, i=c0, j="j"))
    add("wide_to_long_i", lambda df, c0, c1, o: lambda: qv.wide_to_long(df, ["a"], i=o, j="j"))
    add("wide_to_long_sep", lambda df, c0, c1, o: lambda: qv.wide_to_long(df, "a", i=c1, j="j", sep=o, suffix=o))
    # stack, unstack, explode
    add("stack", lambda df, c0, c1, o: lambda: df.stack(o))
    add("stack_dropna", lambda df, c0, c1, o: lambda: df.stack(dropna=o))
    add("stack_future", lambda df, c0, c1, o: lambda: df.stack(future_stack=o))
    add("unstack", lambda df, c0, c1, o: lambda: df.unstack(o))
    add("unstack_fill", lambda df, c0, c1, o: lambda: df.unstack(fill_value=o))
    add("explode", lambda df, c0, c1, o: lambda: df.explode(o))
    add("explode_ignore", lambda df, c0, c1, o: lambda: df.explode(c0, ignore_index=o))
    # groupby
    add("groupby", lambda df, c0, c1, o: lambda: df.groupby(o))
    add("groupby_level", lambda df, c0, c1, o: lambda: df.groupby(level=o))
    add("groupby_flags", lambda df, c0, c1, o: lambda: df.groupby(c0, as_index=o, sort=o, dropna=o))
    add("groupby_sum", lambda df, c0, c1, o: lambda: df.groupby(o).sum())
    add("groupby_list", lambda df, c0, c1, o: lambda: df.groupby([c0, o]).size())
    add("groupby_array", lambda df, c0, c1, o: lambda: df.groupby(np.arange(len(df)) % 2).size())
    add("groupby_callable", lambda df, c0, c1, o: lambda: df.groupby(lambda x: o).size())
    add("groupby_series", lambda df, c0, c1, o: lambda: df.groupby(qv.Series([o] * len(df), dtype=object)).size())
    # apply family
    add("apply", lambda df, c0, c1, o: lambda: df.apply(lambda s: o))
    add("apply_axis", lambda df, c0, c1, o: lambda: df.apply(len, axis=o))
    add("apply_result_type", lambda df, c0, c1, o: lambda: df.apply(lambda r: [1, 2], axis=1, result_type=o))
    add("apply_raw", lambda df, c0, c1, o: lambda: df.apply(lambda a: a, raw=o))
    add("apply_func", lambda df, c0, c1, o: lambda: df.apply(o))
    add("map", lambda df, c0, c1, o: lambda: df.map(lambda x: o))
    add("map_na", lambda df, c0, c1, o: lambda: df.map(repr, na_action=o))
    add("map_func", lambda df, c0, c1, o: lambda: df.map(o))
    add("applymap", lambda df, c0, c1, o: lambda: df.applymap(lambda x: o))
    add("agg", lambda df, c0, c1, o: lambda: df.agg(o))
    add("agg_dict", lambda df, c0, c1, o: lambda: df.agg({c0: o}))
    add("aggregate", lambda df, c0, c1, o: lambda: df.aggregate(["count", o]))
    add("agg_axis", lambda df, c0, c1, o: lambda: df.agg("count", axis=o))
    add("pipe", lambda df, c0, c1, o: lambda: df.pipe(lambda d, x: x, o))
    add("pipe_tuple", lambda df, c0, c1, o: lambda: df.pipe((lambda x, d: d, "d"), o))
    add("pipe_func", lambda df, c0, c1, o: lambda: df.pipe(o))
    # row-index time conversions
    add("tz_localize", lambda df, c0, c1, o: lambda: df.tz_localize(o))
    add("tz_convert", lambda df, c0, c1, o: lambda: df.tz_convert(o))
    add("to_period", lambda df, c0, c1, o: lambda: df.to_period(o))
    add("to_timestamp", lambda df, c0, c1, o: lambda: df.to_timestamp(o))
    add("series_tz_localize", lambda df, c0, c1, o: lambda: df.iloc[:, 0].tz_localize(o) if df.shape[1] else None)
    add("series_to_period", lambda df, c0, c1, o: lambda: df.iloc[:, 0].to_period(o) if df.shape[1] else None)
    add("set_index_time", lambda df, c0, c1, o: lambda: df.set_index(c0).tz_localize(o).tz_convert(o))
    add("set_index_period", lambda df, c0, c1, o: lambda: df.set_index(c0).to_period(o).to_timestamp(o))
    add("series_tz_convert", lambda df, c0, c1, o: lambda: df.iloc[:, 0].tz_convert(o) if df.shape[1] else None)
    add("series_to_timestamp", lambda df, c0, c1, o: lambda: df.iloc[:, 0].to_timestamp(o) if df.shape[1] else None)
    # unknown keywords, on the entries that do not hand keywords on to a callable
    for name, fn in [("merge_asof", lambda df, o: qv.merge_asof(df, df, on="a", bogus=o)),
                     ("merge_ordered", lambda df, o: qv.merge_ordered(df, df, bogus=o)),
                     ("join", lambda df, o: df.join(df, bogus=o)),
                     ("pivot", lambda df, o: df.pivot(columns="a", bogus=o)),
                     ("melt", lambda df, o: qv.melt(df, bogus=o)),
                     ("get_dummies", lambda df, o: qv.get_dummies(df, bogus=o)),
                     ("from_dummies", lambda df, o: qv.from_dummies(df, bogus=o)),
                     ("lreshape", lambda df, o: qv.lreshape(df, {}, bogus=o)),
                     ("wide_to_long", lambda df, o: qv.wide_to_long(df, "a", "b", "j", bogus=o)),
                     ("stack", lambda df, o: df.stack(bogus=o)),
                     ("unstack", lambda df, o: df.unstack(bogus=o)),
                     ("explode", lambda df, o: df.explode("a", bogus=o)),
                     ("groupby", lambda df, o: df.groupby("a", bogus=o)),
                     ("rolling", lambda df, o: df.rolling(2, bogus=o)),
                     ("ewm", lambda df, o: df.ewm(com=1, bogus=o)),
                     ("resample", lambda df, o: df.resample("D", bogus=o)),
                     ("tz_localize", lambda df, o: df.tz_localize("UTC", bogus=o)),
                     ("to_period", lambda df, o: df.to_period("D", bogus=o))]:
        add(f"{name}_unknown_kw", lambda df, c0, c1, o, fn=fn: lambda: fn(df, o))
    # Index members
    add("index_members", lambda df, c0, c1, o: lambda: _index_members(df.index, o))
    add("column_index_members", lambda df, c0, c1, o: lambda: _index_members(df.columns, o))
    return e


def _index_members(ix, o):
    out = [ix.is_unique, ix.names, ix.equals(o), ix.duplicated(), ix.unique()]
    for step in (lambda: ix.intersection(o), lambda: ix.duplicated(keep=o),
                 lambda: ix[o], lambda: ix[ix.duplicated()], lambda: ix.intersection(ix)):
        try:
            out.append(step())
        except Exception:
            pass
        except BaseException as e:
            raise AssertionError(f"index member panicked: {type(e).__name__}: {e}")
    return out


ENTRIES = _entries()


# ---- the runner ----

def _snapshot(df):
    """What a caller can see of a frame: labels, index and every column as printed (the
    printed form carries the dtype and the cells; scalar objects do not all compare)."""
    return (repr(list(df.columns)), repr(df.index), repr(list(df.index.names)),
            [repr(df.iloc[:, j]) for j in range(df.shape[1])])


class Panicked(AssertionError):
    pass


def _run(label, thunk):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = thunk()
            repr(result)
            if hasattr(result, "shape"):
                result.shape
        return result, None
    except SystemError as e:
        raise Panicked(f"{label}: SystemError: {e}")
    except Exception as e:
        return None, e
    except BaseException as e:  # the module's panic
        raise Panicked(f"{label} panicked: {type(e).__name__}: {e}")


@pytest.mark.parametrize("frame_name", list(FRAMES))
def test_every_entry_answers_or_raises_an_ordinary_error(frame_name):
    failures = []
    for entry_name, build in ENTRIES:
        for odd_name, odd in ODD.items():
            df = FRAMES[frame_name]()
            before = _snapshot(df)
            kept = df.copy(deep=True)  # index objects do not pickle, so no copy.deepcopy
            c0, c1 = _labels(df)
            label = f"{frame_name} {entry_name} {odd_name}"
            try:
                _run(label, build(df, c0, c1, odd(c0)))
            except Panicked as e:
                failures.append(str(e))
                continue
            after = _snapshot(df)
            if after != before or not df.equals(kept):
                failures.append(f"{label}: the source frame changed")
    assert not failures, "\n".join(failures[:40])


# ---- well-formed calls against hand-computed answers ----

LEFT = {"k": [1, 1, 2, 3], "x": [10, 11, 12, 13]}
RIGHT = {"k": [1, 1, 2, 4], "y": [20, 21, 22, 24]}


@pytest.mark.parametrize("how, rows", [("inner", 5), ("left", 6), ("right", 6), ("outer", 7), ("cross", 16)])
def test_merge_row_counts(how, rows):
    # k=1 pairs 2x2, k=2 pairs once; 3 is left-only and 4 right-only.
    left, right = qv.DataFrame(LEFT), qv.DataFrame(RIGHT)
    before = (_snapshot(left), _snapshot(right))
    kw = {} if how == "cross" else {"on": "k"}
    r = qv.merge(left, right, how=how, **kw)
    assert len(r) == rows
    assert (_snapshot(left), _snapshot(right)) == before
    if how == "inner":
        assert sorted(zip(r["x"].tolist(), r["y"].tolist())) == [(10, 20), (10, 21), (11, 20), (11, 21), (12, 22)]


def test_merge_of_an_empty_side_keeps_the_columns():
    left = qv.DataFrame({"k": qv.Series([], dtype="int64"), "x": qv.Series([], dtype="float64")})
    r = qv.merge(left, qv.DataFrame(RIGHT), on="k", how="left")
    assert r.shape == (0, 3)
    r = qv.merge(left, qv.DataFrame(RIGHT), on="k", how="outer")
    assert r.shape == (4, 3)


@pytest.mark.parametrize("frames, kw, shape", [
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame(RIGHT)], {}, (8, 3)),
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame(RIGHT)], {"join": "inner"}, (8, 1)),
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame(RIGHT)], {"axis": 1}, (4, 4)),
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame()], {}, (4, 2)),
    (lambda: [qv.DataFrame(LEFT), None, qv.DataFrame(LEFT)], {}, (8, 2)),
    (lambda: [qv.DataFrame(LEFT).iloc[:0], qv.DataFrame(LEFT).iloc[:1]], {}, (1, 2)),
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame(LEFT).iloc[:2]], {"axis": 1}, (4, 4)),
    (lambda: [qv.DataFrame(LEFT), qv.DataFrame(LEFT).iloc[:2]], {"axis": 1, "join": "inner"}, (2, 4)),
])
def test_concat_shapes(frames, kw, shape):
    assert qv.concat(frames(), **kw).shape == shape


def test_melt_stack_and_explode_cell_counts():
    df = qv.DataFrame({"id": [1, 2, 3], "a": [1.0, None, 3.0], "b": [4.0, 5.0, 6.0]})
    m = df.melt(id_vars="id")
    assert m.shape == (6, 3)
    assert m["value"].tolist()[3:] == [4.0, 5.0, 6.0]
    assert df.melt().shape == (9, 2)
    s = df.set_index("id").stack(future_stack=True)
    assert len(s) == 6
    with pytest.warns(FutureWarning):
        assert len(df.set_index("id").stack(dropna=True)) == 5
    lists = qv.DataFrame({"k": [1, 2, 3, 4], "v": qv.Series([[1, 2], [], None, [3, 4, 5]], dtype=object)})
    e = lists.explode("v")
    # An empty list and a missing cell each keep one row.
    assert len(e) == 7
    assert list(e.index) == [0, 0, 1, 2, 3, 3, 3]
    assert len(lists.explode("v", ignore_index=True)) == 7
    assert lists["v"].tolist()[0] == [1, 2]


def test_dummies_sums_and_round_trip():
    df = qv.DataFrame({"t": ["x", None, "y", "x"], "n": [1, 2, 3, 4]})
    d = qv.get_dummies(df)
    assert list(d.columns) == ["n", "t_x", "t_y"]
    assert [int(sum(d[c].tolist())) for c in ["t_x", "t_y"]] == [2, 1]
    d = qv.get_dummies(df, dummy_na=True)
    assert sum(int(sum(d[c].tolist())) for c in d.columns if c != "n") == 4
    back = qv.from_dummies(qv.get_dummies(df[["t"]]).iloc[[0, 2, 3]], sep="_")
    assert back["t"].tolist() == ["x", "y", "x"]


def test_unstack_and_pivot_cells():
    df = qv.DataFrame({"r": ["a", "a", "b"], "c": ["p", "q", "p"], "v": [1, 2, 3]})
    p = df.pivot(index="r", columns="c", values="v")
    assert p.shape == (2, 2)
    assert p.loc["b", "q"] != p.loc["b", "q"]  # the missing pair is NaN
    u = df.set_index(["r", "c"]).unstack()
    assert u.shape == (2, 2)
    assert u.iloc[0].tolist() == [1, 2]
    assert len(df.set_index(["r", "c"]).stack(future_stack=True)) == 3


def test_groupby_key_forms_count_rows():
    df = qv.DataFrame({"k": [1, 2, 1, None], "v": [1, 2, 3, 4]})
    assert df.groupby("k").size().tolist() == [2, 1]
    assert df.groupby("k", dropna=False).size().tolist() == [2, 1, 1]
    assert df.groupby(np.array([0, 0, 1, 1])).sum()["v"].tolist() == [3, 7]
    assert df.groupby(lambda i: i % 2).sum()["v"].tolist() == [4, 6]
    assert df.groupby(qv.Series(["a", "b", "a", "b"])).sum()["v"].tolist() == [4, 6]
    assert df.groupby(["k", np.array([0, 0, 1, 1])]).size().tolist() == [1, 1, 1]


def test_apply_map_agg_shapes():
    df = qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]}, index=["x", "y", "z"])
    assert df.apply(sum).tolist() == [6, 15.0]
    r = df.apply(lambda r: [r["a"], r["b"]], axis=1, result_type="expand")
    assert r.shape == (3, 2) and list(r.index) == ["x", "y", "z"]
    assert df.map(lambda x: x * 2).iloc[2].tolist() == [6, 12.0]
    assert df.agg(["sum", "min"]).shape == (2, 2)
    assert df.pipe(lambda d: d.shape) == (3, 2)


# ---- shapes every frame of the table must give back ----

def _rows_cols(df):
    return df.shape[0], df.shape[1]


SHAPES = {
    "concat_rows": (lambda df: qv.concat([df, df]), lambda r, c: (2 * r, c)),
    "concat_columns": (lambda df: qv.concat([df, df], axis=1), lambda r, c: (r, 2 * c)),
    "concat_ignore_index": (lambda df: qv.concat([df, df], ignore_index=True), lambda r, c: (2 * r, c)),
    "merge_cross": (lambda df: qv.merge(df, df, how="cross"), lambda r, c: (r * r, 2 * c)),
    "melt": (lambda df: df.melt(), lambda r, c: (r * c, 2)),
    "stack": (lambda df: df.stack(future_stack=True), lambda r, c: (r * c,)),
    "explode": (lambda df: df.explode(list(df.columns)[0]), lambda r, c: (r, c)),
    "group_sizes": (lambda df: (int(sum(df.groupby(np.arange(len(df)) % 2).size().tolist())),),
                    lambda r, c: (r,)),
    "apply_rows": (lambda df: df.apply(lambda row: 1, axis=1), lambda r, c: (r,)),
    "map": (lambda df: df.map(lambda x: 0), lambda r, c: (r, c)),
    "pipe": (lambda df: df.pipe(lambda d: d), lambda r, c: (r, c)),
}


# Two column levels: melt gives a column per level; stack moves the inner level (1, 2) to the
# rows under the outer labels x and y.
SHAPE_OVERRIDES = {("multiindex_columns", "melt"): (6, 3), ("multiindex_columns", "stack"): (4, 2)}


@pytest.mark.parametrize("call", list(SHAPES))
@pytest.mark.parametrize("frame_name", [f for f in FRAMES if f != "empty_no_columns"])
def test_well_formed_calls_give_the_hand_computed_shape(frame_name, call):
    df = FRAMES[frame_name]()
    make, want = SHAPES[call]
    result, error = _run(f"{frame_name} {call}", lambda: make(df))
    if error is not None:
        # A refusal must be a deliberate one, never an engine text about a wrong shape.
        assert isinstance(error, (NotImplementedError, TypeError, ValueError, KeyError)), repr(error)
        return
    got = result if isinstance(result, tuple) else result.shape
    expected = SHAPE_OVERRIDES.get((frame_name, call)) or want(*_rows_cols(df))
    assert got == expected, f"{frame_name} {call}: {got}"


@pytest.mark.parametrize("frame_name", ["text_none", "categorical_unused", "mixed_object", "nullable"])
def test_dummy_sums_count_the_present_cells(frame_name):
    df = FRAMES[frame_name]()
    d = qv.get_dummies(df, columns=[df.columns[0]], dtype="int64")
    dummies = [c for c in d.columns if str(c).startswith(str(df.columns[0]) + "_")]
    present = sum(1 for x in df.iloc[:, 0].tolist() if x is not None and x == x and repr(x) != "<NA>"
                  and "NAType" not in type(x).__name__)
    assert sum(sum(d[c].tolist()) for c in dummies) == present


@pytest.mark.parametrize("frame_name", list(FRAMES))
def test_index_members_keep_the_axis_kind(frame_name):
    df = FRAMES[frame_name]()
    for ix in (df.index, df.columns):
        labels = list(ix)
        distinct = []
        for x in labels:
            if x not in distinct:
                distinct.append(x)
        unique = ix.unique()
        assert list(unique) == distinct
        assert ix.is_unique == (len(distinct) == len(labels))
        assert [bool(b) for b in ix.duplicated()] == [x in labels[:i] for i, x in enumerate(labels)]
        assert list(ix.intersection(ix)) == distinct
        assert list(ix[ix.duplicated()]) == [x for i, x in enumerate(labels) if x in labels[:i]]
        assert ix.equals(ix)
        if type(ix).__name__ == "MultiIndex":
            assert type(unique).__name__ == "MultiIndex"
            assert list(unique.names) == list(ix.names)


# ---- two frames of the table against each other ----

PAIR_CALLS = {
    "merge_inner": lambda a, b: qv.merge(a, b, on="a"),
    "merge_outer": lambda a, b: qv.merge(a, b, on="a", how="outer"),
    "merge_ordered": lambda a, b: qv.merge_ordered(a, b, on="a"),
    "merge_asof": lambda a, b: qv.merge_asof(a, b, on="a"),
    "join": lambda a, b: a.join(b, lsuffix="_l", rsuffix="_r"),
    "concat_rows": lambda a, b: qv.concat([a, b]),
    "concat_inner": lambda a, b: qv.concat([a, b], join="inner"),
    "concat_columns": lambda a, b: qv.concat([a, b], axis=1),
}


@pytest.mark.parametrize("left_name", list(FRAMES))
def test_pairs_of_frames_combine_or_refuse(left_name):
    failures = []
    for right_name in FRAMES:
        for call_name, call in PAIR_CALLS.items():
            a, b = FRAMES[left_name](), FRAMES[right_name]()
            before = (_snapshot(a), _snapshot(b))
            label = f"{left_name} with {right_name}: {call_name}"
            try:
                result, _ = _run(label, lambda: call(a, b))
            except Panicked as e:
                failures.append(str(e))
                continue
            if (_snapshot(a), _snapshot(b)) != before:
                failures.append(f"{label}: a source frame changed")
            if result is None:
                continue
            if call_name == "concat_rows":
                if len(result) != len(a) + len(b):
                    failures.append(f"{label}: {len(result)} rows")
            if call_name in ("merge_asof", "join") and len(result) != len(a) and a.index.is_unique:
                failures.append(f"{label}: {len(result)} rows for {len(a)} left rows")
    assert not failures, "\n".join(failures[:40])


# ---- user code that changes the source frame while a call runs ----

def _changing(df):
    def change(*_):
        df["zz"] = list(range(len(df)))
        return 1
    return change


CHANGING_CALLS = {
    "map": lambda df, f: df.map(lambda x: f()),
    "apply": lambda df, f: df.apply(lambda s: f()),
    "apply_rows": lambda df, f: df.apply(lambda r: f(), axis=1),
    "agg": lambda df, f: df.agg(lambda s: f()),
    "pipe": lambda df, f: df.pipe(lambda d: f()),
    "groupby_callable": lambda df, f: df.groupby(lambda i: f()).size(),
    "groupby_apply": lambda df, f: df.groupby(np.zeros(len(df))).apply(lambda g: f()),
    "concat_generator": lambda df, f: qv.concat(x for x in [df, f() and df]),
}


@pytest.mark.parametrize("call", list(CHANGING_CALLS))
@pytest.mark.parametrize("frame_name", ["one_row", "text_none", "multiindex_rows", "non_unique_rows"])
def test_callbacks_may_change_the_source_frame(frame_name, call):
    df = FRAMES[frame_name]()
    _run(f"{frame_name} {call}", lambda: CHANGING_CALLS[call](df, _changing(df)))
