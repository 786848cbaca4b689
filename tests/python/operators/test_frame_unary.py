import math

import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


UNARY = {
    "neg": lambda f: -f,
    "pos": lambda f: +f,
    "abs": lambda f: abs(f),
    "abs method": lambda f: f.abs(),
}


@pytest.mark.parametrize(
    "op, expected",
    [
        ("neg", [[-1, 2.5], [2, -0.0]]),
        ("pos", [[1, -2.5], [-2, 0.0]]),
        ("abs", [[1, 2.5], [2, 0.0]]),
        ("abs method", [[1, 2.5], [2, 0.0]]),
    ],
)
def test_unary_operators_keep_labels_and_leave_self_alone(op, expected):
    frame = qv.DataFrame({"i": [1, -2], "f": [-2.5, 0.0]}, index=["r", "s"])
    result = UNARY[op](frame)
    assert cells(result) == expected and dtypes(result) == ["int64", "float64"]
    assert list(result.index) == ["r", "s"] and list(result.columns) == ["i", "f"]
    assert cells(frame) == [[1, -2.5], [-2, 0.0]]


@pytest.mark.parametrize("op", sorted(UNARY))
def test_unary_operators_keep_numpy_widths(op):
    frame = qv.DataFrame({
        "a": np.array([1, -2], dtype=np.int32),
        "b": np.array([-1.5, 2.5], dtype=np.float32),
        "c": np.array([3, -4], dtype=np.int8),
    })
    assert dtypes(UNARY[op](frame)) == ["int32", "float32", "int8"]


def test_invert_keeps_the_width():
    assert dtypes(~qv.DataFrame({"a": np.array([1, 2], dtype=np.int16)})) == ["int16"]


@pytest.mark.parametrize("op", sorted(UNARY))
def test_a_frame_without_columns(op):
    result = UNARY[op](qv.DataFrame(index=[1, 2]))
    assert list(result.index) == [1, 2] and list(result.columns) == []


def test_object_columns_answer_through_python():
    frame = qv.DataFrame({"n": [-1, 2], "o": [-3, 4], "t": [-3.5, 1.0]}).astype({"o": object})
    result = abs(frame)
    assert cells(result) == [[1, 3, 3.5], [2, 4, 1.0]]
    # The object column stays object; the others come from the engine in their order.
    assert dtypes(result) == ["int64", "object", "float64"]
    assert cells(frame.abs()) == cells(result)


class Signed:
    def __init__(self, v):
        self.v = v

    def __neg__(self):
        return Signed(-self.v)


def test_python_objects_answer_the_operator_themselves():
    frame = qv.DataFrame({"o": [Signed(1), Signed(-2)]}, dtype=object)
    result = -frame
    assert [x.v for x in result["o"].to_list()] == [-1, 2]


@pytest.mark.parametrize(
    "frame, make, message",
    [
        (qv.DataFrame({"s": ["x", "y"]}), lambda f: abs(f), r"bad operand type for abs\(\): 'str'"),
        (qv.DataFrame({"s": ["x", "y"]}), lambda f: -f, r"bad operand type for unary -: 'str'"),
        (qv.DataFrame({"s": [1, None]}, dtype=object), lambda f: -f, r"bad operand type for unary -: 'NoneType'"),
        (qv.DataFrame({"s": [1, None]}, dtype=object), lambda f: f.abs(), r"bad operand type for abs\(\): 'NoneType'"),
    ],
)
def test_object_cells_python_refuses(frame, make, message):
    with pytest.raises(TypeError, match=message):
        make(frame)
