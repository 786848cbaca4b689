import math
import sys

import pytest

import quorvin as q


def columns(df):
    return list(df.columns)


def cells(df, name):
    return list(df[name])


def same(a, b):
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


NAN = float("nan")

COUNTIES = [
    {"state": "FL", "info": {"governor": "G"}, "counties": [{"name": "A"}, {"name": "B"}]},
    {"state": "OH", "counties": [{"name": "C"}]},
]


# ---- flatten mode ----


@pytest.mark.parametrize(
    "data, kwargs, expected",
    [
        ({"a": {"b": 1, "c": {"d": 2}}}, {}, {"a.b": [1], "a.c.d": [2]}),
        ({"a": {"b": 1, "c": {"d": 2}}}, {"sep": "_"}, {"a_b": [1], "a_c_d": [2]}),
        ({"a": 1, "b": {"c": 2, "d": {"e": 3}}}, {"max_level": 1}, {"a": [1], "b.c": [2], "b.d": [{"e": 3}]}),
        ({"a": 1, "b": {"c": 2, "d": {"e": 3}}}, {"max_level": 0}, {"a": [1], "b": [{"c": 2, "d": {"e": 3}}]}),
        ([{"a": 1}, {"b": 2}], {}, {"a": [1.0, NAN], "b": [NAN, 2.0]}),
        ([{"a": 1}, 5], {}, {"a": [1.0, NAN]}),
        ({"": {"x": 1}}, {}, {"x": [1]}),
        ({"a": {"": {"x": 1}}}, {}, {"a..x": [1]}),
        # The first pair of a name wins within a row.
        ({"a.b": 1, "a": {"b": 2}}, {}, {"a.b": [1]}),
        ({"a": [1, 2], "b": None}, {}, {"a": [[1, 2]], "b": [None]}),
    ],
)
def test_flatten_mode(data, kwargs, expected):
    df = q.json_normalize(data, **kwargs)
    assert columns(df) == list(expected)
    assert list(df.index) == list(range(len(next(iter(expected.values())))))
    for name, values in expected.items():
        got = cells(df, name)
        assert len(got) == len(values) and all(same(g, v) for g, v in zip(got, values)), (name, got)


def test_flatten_mode_missing_values_make_integers_float():
    df = q.json_normalize([{"a": 1}, {"b": 2}])
    assert str(df["a"].dtype) == "float64" and str(df["b"].dtype) == "float64"
    assert str(q.json_normalize([{"a": 1}, {"a": 2}])["a"].dtype) == "int64"


@pytest.mark.parametrize("data, shape", [(5, (0, 0)), ([], (0, 0)), ({"a": {}}, (1, 0)), ("text", (0, 0))])
def test_flatten_mode_without_columns(data, shape):
    assert q.json_normalize(data).shape == shape


def test_flatten_mode_ignores_meta_and_prefixes():
    df = q.json_normalize({"a": 1}, meta=["zzz"], meta_prefix="m_", record_prefix="r_")
    assert columns(df) == ["a"]


# ---- record mode ----


def test_record_mode_repeats_meta_on_every_record():
    df = q.json_normalize(COUNTIES, "counties", ["state"])
    assert columns(df) == ["name", "state"]
    assert cells(df, "name") == ["A", "B", "C"]
    assert cells(df, "state") == ["FL", "FL", "OH"]
    assert list(df.index) == [0, 1, 2]


def test_record_mode_prefixes():
    df = q.json_normalize(COUNTIES, record_path=["counties"], meta="state", meta_prefix="meta_", record_prefix="rec_")
    assert columns(df) == ["rec_name", "meta_state"]
    assert cells(df, "meta_state") == ["FL", "FL", "OH"]


def test_record_mode_nested_meta_and_errors():
    with pytest.raises(KeyError) as info:
        q.json_normalize(COUNTIES, "counties", [["info", "governor"]])
    assert info.value.args == (
        "Key 'info' not found. To replace missing values of 'info' with np.nan, pass in errors='ignore'",
    )
    df = q.json_normalize(COUNTIES, "counties", [["info", "governor"]], errors="ignore")
    assert columns(df) == ["name", "info.governor"]
    got = cells(df, "info.governor")
    assert got[:2] == ["G", "G"] and math.isnan(got[2])


def test_record_mode_meta_from_outer_levels():
    data = [
        {"country": "US", "states": [{"state": "FL", "cities": [{"n": 1}, {"n": 2}]}, {"state": "OH", "cities": [{"n": 3}]}]},
        {"country": "CA", "states": [{"state": "ON", "cities": []}, {"state": "QC", "cities": [{"n": 4}]}]},
    ]
    df = q.json_normalize(data, ["states", "cities"], ["country", ["states", "state"]])
    assert columns(df) == ["n", "country", "states.state"]
    assert cells(df, "n") == [1, 2, 3, 4]
    assert cells(df, "country") == ["US", "US", "US", "CA"]
    assert cells(df, "states.state") == ["FL", "FL", "OH", "QC"]


def test_record_mode_holders_without_records():
    data = [
        {"state": "FL", "counties": None},
        {"state": "TX", "counties": NAN},
        {"state": "OH", "counties": [{"name": "C"}]},
    ]
    df = q.json_normalize(data, "counties", ["state"])
    assert cells(df, "name") == ["C"] and cells(df, "state") == ["OH"]


def test_record_mode_flattens_records_later_name_wins():
    df = q.json_normalize([{"r": [{"a.b": 1, "a": {"b": 2}, "c": {"d": 3}}]}], "r")
    assert columns(df) == ["a.b", "c.d"]
    assert cells(df, "a.b") == [2]


def test_record_mode_dict_data_and_plain_records():
    df = q.json_normalize({"k": "x", "vals": [1, 2, 3]}, "vals", "k")
    assert columns(df) == [0, "k"]
    assert cells(df, 0) == [1, 2, 3] and cells(df, "k") == ["x", "x", "x"]


@pytest.mark.parametrize(
    "data, args, kwargs, exc, text",
    [
        ([{"state": "FL", "counties": 5}], ("counties", ["state"]), {}, TypeError,
         "{'state': 'FL', 'counties': 5} has non list value 5 for path counties. Must be list or null."),
        ([{"state": "FL"}], ("counties", ["state"]), {}, KeyError,
         "Key 'counties' not found. If specifying a record_path, all elements of data should have the path."),
        ([{"name": "x", "c": [{"name": "A"}]}], ("c", ["name"]), {}, ValueError,
         "Conflicting metadata name name, need distinguishing prefix "),
        ({"a": 1}, (), {"errors": "Raise"}, ValueError, "errors must be 'raise' or 'ignore', got 'Raise'"),
        (COUNTIES, ("counties",), {"errors": "Raise"}, ValueError, "errors must be 'raise' or 'ignore', got 'Raise'"),
    ],
)
def test_record_mode_errors(data, args, kwargs, exc, text):
    with pytest.raises(exc) as info:
        q.json_normalize(data, *args, **kwargs)
    assert info.value.args == (text,)


def test_inner_path_key_is_a_plain_key_error():
    with pytest.raises(KeyError) as info:
        q.json_normalize([{"b": []}], ["a", "b"])
    assert info.value.args == ("a",)


def test_meta_entry_without_keys_is_a_key_error_of_its_position():
    with pytest.raises(KeyError) as info:
        q.json_normalize([{"x": 0, "c": [{"n": 1}]}], "c", meta=["x", []])
    assert info.value.args == (1,)


def test_other_lookup_errors_pass_unchanged():
    with pytest.raises(TypeError):
        q.json_normalize([[{"n": 1}]], ["c", "d"])


# ---- arguments ----


@pytest.mark.parametrize(
    "kwargs, exc, word",
    [
        ({"max_level": -1}, OverflowError, "max_level"),
        ({"max_level": 1.5}, TypeError, "max_level"),
        ({"sep": None}, TypeError, "sep"),
        ({"errors": None}, TypeError, "errors"),
        ({"meta_prefix": 3}, TypeError, "meta_prefix"),
        ({"record_prefix": b"r"}, TypeError, "record_prefix"),
        ({"nope": 1}, TypeError, "nope"),
    ],
)
def test_argument_conversion_errors(kwargs, exc, word):
    with pytest.raises(exc, match=word):
        q.json_normalize({"a": 1}, **kwargs)


def test_non_text_key_is_refused():
    with pytest.raises(TypeError):
        q.json_normalize({1: 2})
    with pytest.raises(TypeError):
        q.json_normalize({"a": {2: 3}})


# ---- self-holding and very deep data ----


def nested(depth, leaf):
    d = leaf
    for _ in range(depth):
        d = {"a": d}
    return d


def self_holding():
    d = {"x": 1}
    d["me"] = d
    return d


def indirect_cycle():
    outer = {"x": 1}
    outer["inner"] = {"y": {"back": outer}}
    return outer


@pytest.mark.parametrize(
    "call",
    [
        lambda: q.json_normalize(self_holding()),
        lambda: q.json_normalize([{"ok": 1}, indirect_cycle()]),
        lambda: q.json_normalize([{"r": [self_holding()]}], "r"),
        lambda: q.json_normalize(nested(sys.getrecursionlimit() + 10, {"x": 1})),
    ],
)
def test_cycles_and_runaway_depth_raise_recursion_error(call):
    with pytest.raises(RecursionError):
        call()


def test_a_dict_seen_twice_without_a_cycle_is_flattened_twice():
    shared = {"v": 1}
    df = q.json_normalize({"a": shared, "b": shared})
    assert columns(df) == ["a.v", "b.v"]


def test_max_level_stops_before_a_cycle():
    df = q.json_normalize(self_holding(), max_level=0)
    assert columns(df) == ["x", "me"]


def test_deep_record_path_past_the_limit():
    depth = sys.getrecursionlimit() + 5
    data = [{"x": 1}]
    for _ in range(depth):
        data = {"a": data}
    with pytest.raises(RecursionError):
        q.json_normalize(data, ["a"] * depth)


def test_deep_nesting_within_a_raised_limit_does_not_crash():
    old = sys.getrecursionlimit()
    sys.setrecursionlimit(120_000)
    try:
        df = q.json_normalize(nested(100_000, {"x": 1}))
    finally:
        sys.setrecursionlimit(old)
    (name,) = columns(df)
    assert name == "a." * 100_000 + "x"


def test_a_list_holding_itself_is_refused_not_a_crash():
    items = [1]
    items.append(items)
    with pytest.raises(ValueError):
        q.json_normalize({"a": items})


def test_records_changed_by_a_meta_lookup_keep_counts_and_rows_together():
    records = [{"name": "A"}]

    class Holder(dict):
        def __getitem__(self, key):
            if key == "state":
                records.append({"name": "late"})
            return super().__getitem__(key)

    df = q.json_normalize([Holder(state="FL", counties=records)], "counties", ["state"])
    assert cells(df, "name") == ["A"] and cells(df, "state") == ["FL"]
