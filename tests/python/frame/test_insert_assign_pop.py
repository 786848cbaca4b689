import datetime
import re
import zoneinfo

import numpy as np
import pytest

import quorvin as qv


def rows(df):
    return df.to_numpy().tolist()


def abc():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6], "c": [7, 8, 9]})


def test_insert_positions_labels_and_values():
    df = abc()
    df.insert(3, "end", 0)
    df.insert(0, 5, [1, 1, 1])
    # A Series is taken by position, whatever its index.
    df.insert(1, "s", qv.Series([10, 20, 30], index=[9, 8, 7]))
    assert list(df.columns) == [5, "s", "a", "b", "c", "end"]
    assert isinstance(list(df.columns)[0], int)
    assert rows(df)[0] == [1, 10, 1, 4, 7, 0]
    assert df[5].to_numpy().tolist() == [1, 1, 1]


@pytest.mark.parametrize(
    "args, kwargs, exc, message",
    [
        ((5, "x", 0), {}, IndexError, "insert: loc 5 out of bounds for DataFrame with 4 columns"),
        ((0, "a", 0), {}, ValueError, "cannot insert a, already exists"),
        ((0, "x", [1, 2]), {}, ValueError, "Length of values (2) does not match length of index (3)"),
        ((0, "x", object()), {}, TypeError, "Cannot convert value to DataFrame column"),
        ((0, "x", 0), {"allow_duplicates": None}, TypeError, "allow_duplicates"),
        ((0, "x", 0), {"allow_duplicates": 1}, TypeError, "allow_duplicates"),
        ((-1, "x", 0), {}, OverflowError, "loc"),
        ((0, "x"), {}, TypeError, "value"),
        ((0, "x", 0), {"bogus": 1}, TypeError, "got an unexpected keyword argument"),
        ((0, 1, 0), {}, NotImplementedError, "a frame holding both the column labels '1' and 1"),
    ],
)
def test_insert_refusals_leave_the_frame_unchanged(args, kwargs, exc, message):
    df = abc()
    df.insert(3, "1", 0)
    before = rows(df)
    with pytest.raises(exc, match=re.escape(message)):
        df.insert(*args, **kwargs)
    assert list(df.columns) == ["a", "b", "c", "1"]
    assert rows(df) == before


def test_insert_duplicates_follow_the_flag():
    df = abc()
    df.insert(1, "a", 0, allow_duplicates=True)
    assert list(df.columns) == ["a", "a", "b", "c"]
    if not hasattr(df, "set_flags"):
        pytest.skip("set_flags is not built here")
    strict = abc().set_flags(allows_duplicate_labels=False)
    with pytest.raises(ValueError, match=re.escape(
            "Cannot specify 'allow_duplicates=True' when 'self.flags.allows_duplicate_labels' is False.")):
        strict.insert(0, "a", 0, allow_duplicates=True)
    assert list(strict.columns) == ["a", "b", "c"]


def test_assign_adds_in_order_and_callables_see_earlier_columns():
    df = abc()
    seen = []

    def total(frame):
        seen.append(list(frame.columns))
        return frame["a"].to_numpy() + frame["x"].to_numpy()

    out = df.assign(x=1, y=total, a=[0, 0, 0])
    assert seen == [["a", "b", "c", "x"]]
    assert list(out.columns) == ["a", "b", "c", "x", "y"]
    assert rows(out) == [[0, 4, 7, 1, 2], [0, 5, 8, 1, 3], [0, 6, 9, 1, 4]]
    # The source is unchanged; no keywords give an equal new object.
    assert list(df.columns) == ["a", "b", "c"]
    same = df.assign()
    assert same is not df
    assert rows(same) == rows(df)


def test_assign_series_by_position_and_zones_from_lists_only():
    df = abc()
    out = df.assign(s=qv.Series([1, 2, 3], index=[5, 6, 7]))
    assert out["s"].to_numpy().tolist() == [1, 2, 3]
    stamps = [datetime.datetime(2020, 1, d, tzinfo=zoneinfo.ZoneInfo("UTC")) for d in (1, 2, 3)]
    out = df.assign(lst=stamps, tpl=tuple(stamps))
    kinds = [type(d).__name__ for d in out.dtypes.to_numpy()]
    assert kinds[3] == "DatetimeTZDtype"
    assert kinds[4] != "DatetimeTZDtype"
    nan = df.assign(n=float("nan"))
    assert all(np.isnan(nan["n"].to_numpy()))
    assert qv.DataFrame({"a": []}).assign(k=1)["k"].to_numpy().dtype == np.int64


def test_assign_errors_leave_the_source_alone():
    df = abc()
    with pytest.raises(ValueError, match=re.escape("Length of values (4) does not match length of index (3)")):
        df.assign(x=1, y=qv.Series([1, 2, 3, 4]))
    with pytest.raises(ZeroDivisionError):
        df.assign(z=lambda d: 1 / 0)
    assert list(df.columns) == ["a", "b", "c"]


def test_assign_callable_may_read_and_write_the_source():
    df = abc()

    def touch(frame):
        df["from_callable"] = 1
        return 0

    out = df.assign(t=touch)
    assert "from_callable" in df
    assert "t" in out


def test_pop_returns_every_namesake_it_removes():
    df = abc()
    df.insert(1, "a", [0, 0, 0], allow_duplicates=True)
    popped = df.pop("a")
    # Both columns named "a" leave the frame, so both come back, as a frame.
    assert type(popped).__name__ == "DataFrame" and list(popped.columns) == ["a", "a"]
    assert popped.to_numpy().tolist() == [[1, 0], [2, 0], [3, 0]]
    assert list(df.columns) == ["b", "c"]
    with pytest.raises(KeyError) as info:
        df.pop("a")
    assert info.value.args == ("a",)


def test_pop_by_typed_label():
    df = qv.DataFrame([[1, 2], [3, 4]])
    first = df.pop(0)
    assert first.to_numpy().tolist() == [1, 3]
    assert list(df.columns) == [1]
    assert list(qv.DataFrame(first).columns) == [0]
    assert df.pop(1.0).to_numpy().tolist() == [2, 4]
    assert list(df.columns) == []


def test_assign_refuses_a_text_another_label_keys():
    df = qv.DataFrame({1: [1, 2]})
    with pytest.raises(NotImplementedError, match=re.escape(
            "a frame holding both the column labels 1 and '1' (they are keyed by the same text)")):
        df.assign(**{"1": 0})
    assert df[1].to_numpy().tolist() == [1, 2]
