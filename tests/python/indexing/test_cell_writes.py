import math

import numpy as np
import pytest

import quorvin as qv


def nested(levels):
    outer = []
    cur = outer
    for _ in range(levels - 1):
        inner = []
        cur.append(inner)
        cur = inner
    return outer


class MyList(list):
    pass


class MyInt(int):
    pass


# A float subclass is never taken for an array, whatever its class is called.
NamedLikeArray = type("ndarray", (float,), {})


def object_cells(values):
    s = qv.Series(values)
    assert str(s.dtype) == "object"
    return s.tolist()


def test_lists_bytes_and_foreign_objects_become_cells():
    tup = (1, 2)
    arr = np.array([1, 2])
    zero_d = np.array(3)
    d = {1: 2}
    got = object_cells([[1, [2, b"z"]], b"", tup, arr, zero_d, d, "s"])
    # list cells come back as new lists, item by item converted
    assert got[0] == [1, [2, b"z"]] and type(got[0]) is list
    assert got[1] == b"" and type(got[1]) is bytes
    # what no scalar kind holds is kept as the object itself
    assert got[2] is tup and got[3] is arr and got[4] is zero_d and got[5] is d
    assert got[6] == "s"


def test_list_subclass_is_a_list_cell_and_scalar_subclasses_convert():
    got = object_cells([MyList([1, 2]), MyInt(3), NamedLikeArray(1.5), "a"])
    assert type(got[0]) is list and got[0] == [1, 2]
    assert got[1] == 3 and type(got[1]) is not MyInt
    assert got[2] == 1.5 and type(got[2]) is not NamedLikeArray


def test_repeated_and_empty_lists():
    inner = [1, 2]
    got = object_cells([[inner, inner], [], "x"])
    assert got[0] == [[1, 2], [1, 2]]
    assert got[1] == []


def test_missing_values_in_object_cells():
    got = object_cells([float("nan"), None, "x"])
    assert isinstance(got[0], float) and math.isnan(got[0])


def test_nesting_limit():
    got = object_cells([nested(128), 1])
    depth, cur = 0, got[0]
    while isinstance(cur, list):
        depth += 1
        cur = cur[0] if cur else None
    assert depth == 128
    with pytest.raises(ValueError, match="^list cell nesting exceeds 128 levels$"):
        qv.Series([nested(129), 1])


@pytest.mark.parametrize("make", ["direct", "through_another", "frame_column"])
def test_cyclic_lists_are_refused(make):
    a = [1]
    if make == "through_another":
        a.append([a])
    else:
        a.append(a)
    with pytest.raises(ValueError, match="^cyclic list cells are not supported$"):
        if make == "frame_column":
            qv.DataFrame({"c": [a, 2]})
        else:
            qv.Series([a, 2])
    # nothing is left behind: the next conversion starts clean
    assert qv.Series([[1], 2]).tolist() == [[1], 2]
