"""Flags comparison: == between Flags objects, != as the negation of Python's ==."""
import operator

import pytest

import quorvin as qv


class EqualToAll:
    """== says True and != says True as well: only the negation of == tells them apart."""

    def __eq__(self, other):
        return True

    def __ne__(self, other):
        return True


class BrokenEq:
    def __eq__(self, other):
        raise RuntimeError("eq failed")


def frame_flags():
    return qv.DataFrame({"a": [1]}).flags


@pytest.mark.parametrize(
    "left, right, op, expected",
    [
        (qv.Flags(), qv.Flags(), operator.eq, True),
        (qv.Flags(), qv.Flags(), operator.ne, False),
        (qv.Flags(allows_duplicate_labels=False), qv.Flags(), operator.eq, False),
        (qv.Flags(allows_duplicate_labels=False), qv.Flags(), operator.ne, True),
        (frame_flags(), frame_flags(), operator.eq, True),
        (qv.Flags(), {"allows_duplicate_labels": True}, operator.eq, False),
        (qv.Flags(), {"allows_duplicate_labels": True}, operator.ne, True),
        (qv.Flags(), True, operator.eq, False),
        (qv.Flags(), True, operator.ne, True),
        (qv.Flags(), None, operator.ne, True),
        (qv.Flags(), EqualToAll(), operator.ne, False),
    ],
)
def test_flags_equality(left, right, op, expected):
    result = op(left, right)
    assert result is expected


def test_same_object_is_equal_to_itself():
    f = qv.Flags(allows_duplicate_labels=False)
    assert (f == f) is True and (f != f) is False


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
def test_orderings_are_unsupported(op):
    with pytest.raises(TypeError, match="not supported between instances of 'Flags' and 'Flags'"):
        op(qv.Flags(), qv.Flags())


def test_ne_raises_the_error_of_the_other_sides_eq():
    with pytest.raises(RuntimeError, match="eq failed"):
        qv.Flags() != BrokenEq()
