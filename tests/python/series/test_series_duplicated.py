import math

import pytest

import quorvin as q


@pytest.mark.parametrize(
    "values",
    [
        [5, 3, 5, 5],
        [2**62, 0, 2**62, 2**62],
        ["5", "3", "5", "5"],
        [5.0, 3.0, 5.0, 5.0],
        [5, "3", 5, 5],
    ],
)
def test_keep_rules_on_every_value_kind(values):
    s = q.Series(values, index=list("abcd"), name="n")
    for keep, want in (("first", [False, False, True, True]), (None, [False, False, True, True]),
                       ("last", [True, False, True, False]), (False, [True, False, True, True])):
        got = s.duplicated(keep=keep)
        assert got.tolist() == want
        assert list(got.index) == ["a", "b", "c", "d"] and got.name == "n" and str(got.dtype) == "bool"


def test_missing_and_signed_zero():
    assert q.Series([0.0, -0.0, math.nan, math.nan, 1.0]).duplicated().tolist() == [False, True, False, True, False]
    assert q.Series(["x", None, "x", None]).duplicated().tolist() == [False, False, True, True]
    assert q.Series([]).duplicated().tolist() == []
