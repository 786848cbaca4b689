import warnings

import numpy as np
import pytest

import quorvin as qv


def _frame():
    return qv.DataFrame({"k": [1, 1, 2], "v": [1.0, 2.0, 3.0]}, index=["a", "b", "c"]).rename_axis("i")


def _sums(result):
    return dict(zip(list(result.index), list(result["v"])))


@pytest.mark.parametrize("kwargs", [{}, {"by": None}, {"by": None, "level": None}, {"level": None}])
def test_neither_by_nor_level(kwargs):
    with pytest.raises(TypeError, match="^You have to supply one of 'by' and 'level'$"):
        _frame().groupby(**kwargs)


@pytest.mark.parametrize("axis, refused", [(0, False), ("index", False), ("rows", False), (None, False),
                                           (1, True), ("columns", True)])
def test_axis(axis, refused):
    if refused:
        with pytest.raises(NotImplementedError,
                           match=r"^DataFrame.groupby\(axis=...\) is not supported by quorvin yet$"):
            _frame().groupby("k", axis=axis)
    else:
        assert _sums(_frame().groupby("k", axis=axis).sum()) == {1: 3.0, 2: 3.0}


def test_bad_axis_and_flag_kinds():
    with pytest.raises(ValueError, match="No axis named 5 for object type DataFrame"):
        _frame().groupby("k", axis=5)
    for flag in ("as_index", "sort", "group_keys", "dropna", "observed"):
        with pytest.raises(TypeError, match=f"argument '{flag}'"):
            _frame().groupby("k", **{flag: "yes"})


def test_dict_key_groups_by_row_label_and_misses_fall_out():
    df = _frame()
    assert _sums(df.groupby({"a": "x", "b": "y", "c": "x"}).sum()) == {"x": 4.0, "y": 2.0}
    # "b" has no entry: a missing key, dropped under dropna.
    assert _sums(df.groupby({"a": "x", "c": "x"}).sum()) == {"x": 4.0}


@pytest.mark.parametrize("key, expected", [
    (np.array([0, 0, 1]), {0: 3.0, 1: 3.0}),
    ([np.array([0, 0, 1])], {0: 3.0, 1: 3.0}),
    (lambda label: label < "c", {False: 3.0, True: 3.0}),
    # aligned by row label, not by position
    (qv.Series([5, 5, 6], index=["c", "b", "a"], name="s"), {5: 5.0, 6: 1.0}),
])
def test_keys_that_are_not_columns(key, expected):
    out = _frame().groupby(key).sum()
    assert _sums(out) == expected
    assert list(out.columns) == ["k", "v"]
    # private key columns never show: neither as columns nor as the index name
    assert "__qv_" not in repr(out)
    assert out.index.name in (None, "s")


def test_series_key_shows_its_name():
    out = _frame().groupby(qv.Series([5, 5, 6], index=["a", "b", "c"], name="s")).sum()
    assert out.index.name == "s"


def test_array_key_of_another_length():
    with pytest.raises(ValueError, match=r"^Length of grouper \(2\) and axis \(3\) must be same length$"):
        _frame().groupby(np.array([1, 2]))


def test_unnamed_keys_show_no_name():
    df = qv.DataFrame({"k": [1, 1, 2], "v": [1.0, 2.0, 3.0]})
    assert df.groupby(np.array([0, 0, 1])).sum().index.name is None
    assert df.groupby(level=0).sum().index.name is None
    assert "__qv_" not in repr(df.groupby(["k", np.array([0, 0, 1])]).sum())


def test_level_keys():
    df = _frame()
    for level in (0, -1, "i", [0]):
        out = df.groupby(level=level).sum()
        assert _sums(out) == {"a": 1.0, "b": 2.0, "c": 3.0}
        assert out.index.name == "i"
    with pytest.raises(IndexError, match="Too many levels"):
        df.groupby(level=1)


def test_grouper_forms():
    df = _frame()
    assert _sums(df.groupby(qv.Grouper(key="k")).sum()) == _sums(df.groupby("k").sum())
    assert _sums(df.groupby(qv.Grouper(level="i")).sum()) == {"a": 1.0, "b": 2.0, "c": 3.0}
    for grouper, text in [
        (qv.Grouper(), "this dizuro.Grouper form"),
        (qv.Grouper(key="k", level="i"), "this dizuro.Grouper form"),
        (qv.Grouper(level="i", freq="D"), r"groupby\(Grouper\(level=..., freq=...\)\)"),
    ]:
        with pytest.raises(NotImplementedError, match=f"^{text} is not supported by quorvin yet$"):
            df.groupby(grouper)


@pytest.mark.parametrize("by, level", [("k", 0), (qv.Grouper(key="k"), 0), (["k"], "i")])
def test_both_by_and_level(by, level):
    with pytest.raises(NotImplementedError,
                       match="^DataFrame.groupby with both by and level is not supported by quorvin yet$"):
        _frame().groupby(by, level=level)


def test_grouper_with_freq_in_a_list_floors_a_copy():
    times = np.array(["2020-01-01T10:00", "2020-01-01T10:40", "2020-01-01T11:30", "NaT"], dtype="datetime64[ns]")
    df = qv.DataFrame({"t": times, "g": [1, 1, 1, 1], "v": [1, 2, 3, 4]})
    out = df.groupby(["g", qv.Grouper(key="t", freq="h")]).sum()
    assert list(out["v"]) == [3, 3]
    text = repr(out)
    assert "2020-01-01 10:00:00" in text and "2020-01-01 11:00:00" in text and "10:40" not in text
    # the caller's column is untouched
    assert df["t"].to_numpy()[1] == np.datetime64("2020-01-01T10:40")


@pytest.mark.parametrize("grouper, error, text", [
    (qv.Grouper(level="i"), NotImplementedError,
     "groupby with a dizuro.Grouper(level=...) among several keys is not supported by quorvin yet"),
    (qv.Grouper(freq="h"), NotImplementedError,
     "groupby with a dizuro.Grouper(level=...) among several keys is not supported by quorvin yet"),
    (qv.Grouper(key="k", freq="h"), NotImplementedError,
     "a dizuro.Grouper(freq=...) among several keys over other than naive datetimes is not supported by quorvin yet"),
    (qv.Grouper(key="zz", freq="h"), KeyError, "zz"),
])
def test_grouper_refusals_inside_a_list(grouper, error, text):
    with pytest.raises(error) as info:
        _frame().groupby(["k", grouper])
    assert info.value.args == (text,)


def test_as_index_false():
    df = _frame()
    out = df.groupby("k", as_index=False).sum()
    assert list(out.columns) == ["k", "v"]
    with pytest.raises(NotImplementedError, match=r"^DataFrame.groupby\(as_index=False\) over keys that are not"):
        df.groupby(qv.Series([1, 1, 2], index=["a", "b", "c"]), as_index=False)


def test_tuple_key_on_column_multiindex():
    df = qv.DataFrame({("a", "k"): [1, 1, 2], ("b", "v"): [10.0, 20.0, 30.0]})
    out = df.groupby(("a", "k")).sum()
    assert list(out.iloc[:, 0]) == [30.0, 30.0]


def test_unhashable_key_and_repeated_key_column():
    df = qv.DataFrame({"k": [[1], [2]], "v": [1, 2]})
    with pytest.raises(TypeError, match="^unhashable type: 'list'$"):
        df.groupby("k")
    dup = qv.DataFrame([[1, 2, 3]], columns=["a", "a", "b"])
    with pytest.raises(ValueError, match="^Grouper for 'a' not 1-dimensional$"):
        dup.groupby("a")


def test_private_key_name_stays_out_of_the_way_of_a_user_column():
    df = qv.DataFrame({"__qv_groupby_key_0__": [1, 2, 3], "v": [1.0, 2.0, 3.0]})
    out = df.groupby(np.array([0, 0, 1])).sum()
    assert list(out["__qv_groupby_key_0__"]) == [3, 3]


def test_categorical_key_warns_once_unless_observed():
    df = qv.DataFrame({"k": qv.Series(["x", "y", "x"], dtype="category"), "v": [1, 2, 3]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        df.groupby("k")
    assert [str(w.message)[:29] for w in caught] == ["The default of observed=False"]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        df.groupby("k", observed=True)


@pytest.mark.parametrize("grouper", [qv.Grouper(freq="D"), qv.Grouper(key="t", freq="D")])
def test_frequency_grouper_gives_a_resampler(grouper):
    times = np.array(["2020-01-01", "2020-01-02"], dtype="datetime64[ns]")
    df = qv.DataFrame({"t": times, "v": [1, 2]}, index=times)
    out = df.groupby(grouper)
    assert type(out).__name__ == "Resampler"
    assert list(df.columns) == ["t", "v"]


def test_levels_of_a_row_multiindex():
    df = qv.DataFrame({"a": [1, 1, 2], "b": ["x", "y", "x"], "v": [1.0, 2.0, 3.0]}).set_index(["a", "b"])
    out = df.groupby(level="b").sum()
    assert list(out.index) == ["x", "y"] and list(out["v"]) == [4.0, 2.0] and out.index.name == "b"
    assert list(df.groupby(level=[0, 1]).sum()["v"]) == [1.0, 2.0, 3.0]
    with pytest.raises(KeyError, match="Level zz not found"):
        df.groupby(level="zz")
    with pytest.raises(NotImplementedError, match=r"as_index=False\) over keys that are not columns"):
        df.groupby(level=0, as_index=False)
