import datetime
import math
import warnings

import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2], "b": [3.5, None]})


def test_tight_keys_names_and_cells():
    out = frame().to_dict("tight")
    assert list(out) == ["index", "columns", "data", "index_names", "column_names"]
    assert out["index"] == [0, 1]
    assert out["columns"] == ["a", "b"]
    assert out["data"][0] == [1, 3.5]
    assert out["data"][1][0] == 2 and math.isnan(out["data"][1][1])
    assert out["index_names"] == [None]
    assert out["column_names"] == [None]


def test_tight_carries_axis_names():
    df = qv.DataFrame({"a": [1, 2]}, index=[5, 6]).rename_axis("rows")
    out = df.to_dict("tight")
    assert out["index"] == [5, 6]
    assert out["index_names"] == ["rows"]
    assert out["column_names"] == [None]
    out = qv.DataFrame({"a": [1]}).rename_axis(columns="cols").to_dict("tight")
    assert out["index_names"] == [None]
    assert out["column_names"] == ["cols"]


def test_split_is_tight_without_names():
    out = frame().to_dict("split")
    assert list(out) == ["index", "columns", "data"]


@pytest.mark.parametrize(
    "orient, expected",
    [
        ("dict", {"a": {0: 1, 1: 2}, "b": {0: 3.5, 1: None}}),
        ("list", {"a": [1, 2], "b": [3.5, None]}),
        ("records", [{"a": 1, "b": 3.5}, {"a": 2, "b": None}]),
        ("index", {0: {"a": 1, "b": 3.5}, 1: {"a": 2, "b": None}}),
    ],
)
def test_orients(orient, expected):
    def nan_to_none(x):
        if isinstance(x, dict):
            return {k: nan_to_none(v) for k, v in x.items()}
        if isinstance(x, list):
            return [nan_to_none(v) for v in x]
        return None if isinstance(x, float) and math.isnan(x) else x

    assert nan_to_none(frame().to_dict(orient)) == expected


def test_default_orient_is_dict_and_series_orient_gives_series():
    df = frame()
    assert df.to_dict()["a"] == {0: 1, 1: 2}
    out = df.to_dict("series")
    assert isinstance(out["a"], qv.Series)
    assert out["a"].to_dict() == {0: 1, 1: 2}


@pytest.mark.parametrize("orient", ["Dict", "rows", ""])
def test_unknown_orient(orient):
    with pytest.raises(ValueError, match=f"^orient '{orient}' not understood$"):
        frame().to_dict(orient)


def test_orient_must_be_text():
    with pytest.raises(TypeError, match="orient"):
        frame().to_dict(1)


def test_repeated_row_labels():
    df = qv.DataFrame({"a": [1, 2, 3]}, index=[0, 0, 1])
    with pytest.raises(ValueError, match=r"^DataFrame index must be unique for orient='index'\.$"):
        df.to_dict("index")
    assert df.to_dict("dict") == {"a": {0: 2, 1: 3}}


def test_repeated_column_labels_warn_for_every_orient():
    df = qv.DataFrame([[1, 2]], columns=["a", "a"])
    for orient in ["dict", "list", "split", "tight", "records", "index"]:
        with pytest.warns(UserWarning, match="DataFrame columns are not unique, some columns will be omitted."):
            out = df.to_dict(orient)
        if orient in ("split", "tight"):
            assert out["columns"] == ["a", "a"]
            assert out["data"] == [[1, 2]]
        elif orient == "records":
            assert out == [{"a": 2}]
        elif orient == "list":
            assert out == {"a": [2]}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning):
            df.to_dict("list")


def test_missing_values_by_kind():
    df = qv.DataFrame({"f": [1.0, None], "s": ["x", None], "t": [datetime.datetime(2024, 1, 1), None]})
    rows = df.to_dict("records")
    assert math.isnan(rows[1]["f"])
    assert rows[1]["s"] is None
    assert rows[1]["t"] is qv.NaT
    assert isinstance(rows[0]["t"], qv.Timestamp)
    zoned = qv.DataFrame({"t": [datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]})
    assert isinstance(zoned.to_dict("list")["t"][0], qv.Timestamp)


def test_no_rows():
    df = qv.DataFrame({"a": [], "b": []})
    assert df.to_dict("records") == []
    assert df.to_dict("dict") == {"a": {}, "b": {}}


def test_series_to_dict():
    assert qv.Series([1, 2], index=["x", "y"]).to_dict() == {"x": 1, "y": 2}
    two_levels = qv.DataFrame({"k": ["a", "b"], "n": [1, 2], "v": [10, 20]}).set_index(["k", "n"])
    assert two_levels["v"].to_dict() == {("a", 1): 10, ("b", 2): 20}
    with pytest.raises(TypeError):
        qv.Series([1]).to_dict("dict")


def test_row_multiindex_keys_and_names():
    df = qv.DataFrame({"k": ["a", "b"], "n": [1, 2], "v": [1, 2]}).set_index(["k", "n"])
    out = df.to_dict("tight")
    assert out["index"] == [("a", 1), ("b", 2)]
    assert out["index_names"] == ["k", "n"]
    assert df.to_dict("index") == {("a", 1): {"v": 1}, ("b", 2): {"v": 2}}


def test_column_multiindex_keys_and_names():
    df = qv.DataFrame({"k": ["a", "b"], "n": [1, 2], "v": [10, 20]}).set_index(["k", "n"]).T
    assert df.to_dict() == {("a", 1): {"v": 10}, ("b", 2): {"v": 20}}
    out = df.to_dict("tight")
    assert out["columns"] == [("a", 1), ("b", 2)]
    assert out["column_names"] == ["k", "n"]
    assert out["index_names"] == [None]
