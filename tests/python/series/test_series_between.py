import math

import numpy as np
import pytest

import quorvin as q


def flags(s):
    return s.tolist()


@pytest.mark.parametrize(
    "inclusive, expected",
    [
        ("both", [False, True, True, True, False]),
        ("neither", [False, False, True, False, False]),
        ("left", [False, True, True, False, False]),
        ("right", [False, False, True, True, False]),
    ],
)
@pytest.mark.parametrize(
    "values",
    [[0, 1, 2, 3, 4], [0.0, 1.0, 2.0, 3.0, 4.0], ["0", "1", "2", "3", "4"]],
    ids=["int64", "float64", "text"],
)
def test_inclusive_modes_at_the_bounds(values, inclusive, expected):
    s = q.Series(values, index=list("abcde"), name="v")
    lo, hi = (values[1], values[3])
    out = s.between(lo, hi, inclusive=inclusive)
    assert flags(out) == expected
    assert out.name == "v" and list(out.index) == list("abcde") and str(out.dtype) == "bool"
    # Reversed bounds hold nothing.
    assert not any(flags(s.between(hi, lo, inclusive)))


def test_default_is_both_and_bounds_mix_numbers():
    s = q.Series([1, 2, 3])
    assert flags(s.between(1, 3)) == [True, True, True]
    assert flags(s.between(1.5, 3)) == [False, True, True]
    assert flags(s.between(True, 2)) == [True, True, False]


@pytest.mark.parametrize("inclusive", ["Both", "", "any"])
def test_inclusive_text_is_exact(inclusive):
    with pytest.raises(ValueError) as e:
        q.Series([1]).between(0, 2, inclusive=inclusive)
    assert str(e.value).endswith(
        "between: inclusive must be one of 'both', 'neither', 'left', or 'right', got " + inclusive
    )


def test_missing_values():
    assert flags(q.Series([1.0, math.nan, 2.0]).between(0, 5)) == [True, False, True]
    nullable = q.Series([1.0, None, 9.0], dtype="Float64").between(0, 5)
    assert repr(nullable).endswith("dtype: boolean")
    values = nullable.tolist()
    assert values[0] is True and values[1] is q.NA and values[2] is False
    ints = q.Series([1, None, 3], dtype="Int64").between(0, 2, inclusive="left")
    assert repr(ints).endswith("dtype: boolean") and ints.tolist()[1] is q.NA


def test_large_integers_compare_exactly():
    big = 2**53
    s = q.Series([big, big + 1, big + 2])
    assert flags(s.between(big + 1, big + 1)) == [False, True, False]
    assert flags(s.between(big, big + 2, inclusive="neither")) == [False, True, False]


def test_datetime_bounds_from_text():
    days = q.Series(np.array(["2024-01-01", "2024-01-03", "2024-01-05"], dtype="datetime64[ns]"))
    assert flags(days.between("2024-01-02", "2024-01-05")) == [False, True, True]
    assert flags(days.between(np.datetime64("2024-01-01", "ns"), "2024-01-03", inclusive="right")) == [
        False,
        True,
        False,
    ]
    with pytest.raises(TypeError, match=r"^Invalid comparison between dtype=datetime64\[ns\] and str$"):
        days.between("not a date", "2024-01-05")


def test_missing_instant_is_outside():
    days = q.Series(np.array(["2024-01-01", "NaT"], dtype="datetime64[ns]"))
    assert flags(days.between("2023-12-31", "2024-01-02")) == [True, False]


def test_timedelta_bounds_from_text():
    spans = q.Series(np.array([1, 2, 3], dtype="timedelta64[h]").astype("timedelta64[ns]"))
    assert flags(spans.between("90min", "3h", inclusive="left")) == [False, True, False]
    with pytest.raises(TypeError, match=r"^Invalid comparison between dtype=timedelta64\[ns\] and str$"):
        spans.between("soon", "3h")


def test_incomparable_kinds():
    with pytest.raises(ValueError, match="between: cannot compare Utf8 value with Int64 bound"):
        q.Series(["a", "b"]).between(1, 2)
    # Texts order by their bytes.
    assert flags(q.Series(["B", "a", "b"]).between("a", "z")) == [False, True, True]


def test_argument_errors():
    s = q.Series([1])
    with pytest.raises(TypeError):
        s.between(0)
    with pytest.raises(TypeError):
        s.between(0, 1, inclusive=1)
    with pytest.raises(TypeError):
        s.between(0, 1, inclusve="both")
