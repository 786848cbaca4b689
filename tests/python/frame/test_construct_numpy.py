import numpy as np
import pytest

import quorvin as qv


def _needs(*names):
    missing = [n for n in names if not hasattr(qv.DataFrame, n)]
    return pytest.mark.skipif(bool(missing), reason=f"DataFrame lacks {missing}")


LAYOUTS = [
    np.array([[1, 2], [3, 4]]),
    np.array([[1, 2], [3, 4]], dtype="q"),
    np.asfortranarray(np.array([[1, 2], [3, 4]])),
    np.array([[1, 9, 2], [9, 9, 9], [3, 9, 4]])[::2, ::2],
    np.array([[4, 3], [2, 1]])[::-1, ::-1],
    np.array([[1, 2], [3, 4]], dtype=">i8"),
    np.array([[1, 2], [3, 4]], dtype=np.int32),
]


@pytest.mark.parametrize("array", LAYOUTS)
def test_every_layout_builds(array):
    assert type(qv.DataFrame(array)) is qv.DataFrame


@_needs("to_numpy")
@pytest.mark.parametrize("array", LAYOUTS)
def test_every_layout_gives_the_same_values(array):
    assert qv.DataFrame(array).to_numpy().tolist() == [[1, 2], [3, 4]]


def test_time_blocks_go_column_by_column():
    block = np.array([["2020-01-01", "2020-01-02"], ["2020-01-03", "2020-01-04"]], dtype="datetime64[s]")
    assert type(qv.DataFrame(block)) is qv.DataFrame
    assert type(qv.DataFrame(block.astype("datetime64[ns]") - block.astype("datetime64[ns]"))) is qv.DataFrame


@pytest.mark.parametrize(
    "array, columns, message",
    [
        (np.zeros((2, 2, 2)), None, "Must pass 2-d input. shape=(2, 2, 2)"),
        (np.zeros((2, 3)), ["a", "b"], "Shape of passed values is (2, 3), indices imply (2, 2)"),
        (np.arange(4), ["a", "b"], "Shape of passed values is (4, 1), indices imply (4, 2)"),
    ],
)
def test_shape_refusals(array, columns, message):
    with pytest.raises(ValueError) as info:
        qv.DataFrame(array, columns=columns)
    assert str(info.value) == message


def test_index_of_another_length():
    with pytest.raises(ValueError, match=r"^index length \(3\) does not match column length \(2\)$"):
        qv.DataFrame(np.zeros((2, 3)), index=[1, 2, 3])


@_needs("shape")
@pytest.mark.parametrize(
    "array, shape",
    [(np.zeros((0, 3)), (0, 3)), (np.zeros((3, 0)), (3, 0)), (np.arange(4), (4, 1)), (np.ones((2, 2), bool), (2, 2))],
)
def test_shapes(array, shape):
    assert qv.DataFrame(array).shape == shape
