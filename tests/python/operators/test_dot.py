import numpy as np
import pytest

import quorvin as qv

NOT_ALIGNED = "matrices are not aligned$"


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


# ---- Series.dot and Series @ ----


@pytest.mark.parametrize(
    "left, right, expected, kind",
    [
        ([1, 2, 3], [4, 5, 6], 32, np.int64),
        ([1.5, 2, 3], [4, 5, 6], 34.0, np.float64),
        ([1, 2, 3], [0.5, 0.5, 0.5], 3.0, np.float64),
        ([True, False], [3, 4], 3.0, np.float64),
        # an integer sum from 2**53 on comes back as a float
        ([2**40, 2**40], [2**12, 2**12], float(2**53), np.float64),
        ([2**40, 2**40], [2**11, 2**11], 2**52, np.int64),
        ([], [], 0.0, np.float64),
    ],
)
def test_series_with_a_series(left, right, expected, kind):
    a, b = qv.Series(left), qv.Series(right)
    for result in (a.dot(b), a @ b):
        assert type(result) is kind and result == expected


def test_series_pair_by_label():
    a = qv.Series([1, 2, 3], index=["a", "b", "c"])
    assert a.dot(qv.Series([30, 10, 20], index=["c", "a", "b"])) == 140
    for other in (
        qv.Series([1, 2, 3], index=["a", "b", "z"]),
        qv.Series([1, 2], index=["a", "b"]),
        qv.Series([1, 2, 3], index=["a", "a", "b"]),
    ):
        with pytest.raises(ValueError, match=NOT_ALIGNED):
            a.dot(other)


def test_series_with_a_frame():
    s = qv.Series([1, 2, 3])
    frame = qv.DataFrame({"x": [1, 2, 3], "y": [4, 5, 6]})
    for result in (s.dot(frame), s @ frame):
        assert isinstance(result, qv.Series)
        assert list(result.index) == ["x", "y"] and result.name is None
        assert result.tolist() == [14, 32] and str(result.dtype) == "int64"
    mixed = s.dot(qv.DataFrame({"x": [1, 2, 3], "y": [0.5, 1.0, 1.0]}))
    assert mixed.tolist() == [14.0, 5.5] and str(mixed.dtype) == "float64"
    # the frame's rows pair with the Series by label
    labelled = qv.Series([1, 2, 3], index=["a", "b", "c"])
    assert labelled.dot(qv.DataFrame({"x": [30, 10, 20]}, index=["c", "a", "b"])).tolist() == [140]
    with pytest.raises(ValueError, match=NOT_ALIGNED):
        labelled.dot(qv.DataFrame({"x": [30, 10, 20]}, index=["c", "a", "z"]))
    with pytest.raises(ValueError, match=r"dot: self has 4 columns but other has 3 rows$"):
        s.dot(qv.DataFrame({"x": [1, 2, 3, 4]}))


def test_series_refuses_other_operands():
    s = qv.Series([1, 2])
    for other in ([1, 2], np.array([1, 2]), 3):
        with pytest.raises(TypeError, match="is not an instance of 'Series'"):
            s.dot(other)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'other'"):
        s.dot()


# ---- DataFrame.dot and DataFrame @ ----


@pytest.fixture
def frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4, 5, 6]})


def test_frame_with_a_frame(frame):
    other = qv.DataFrame({"p": [1, 2], "q": [3, 4]}, index=["a", "b"])
    for result in (frame.dot(other), frame @ other):
        assert cells(result) == [[9, 19], [12, 26], [15, 33]]
        assert list(result.columns) == ["p", "q"] and list(result.index) == [0, 1, 2]
        assert dtypes(result) == ["int64", "int64"]
    floats = frame.dot(qv.DataFrame({"p": [1.0, 2.0], "q": [3, 4]}, index=["a", "b"]))
    assert dtypes(floats) == ["float64", "float64"]
    # other's rows are matched to self's columns by label
    swapped = frame.dot(qv.DataFrame({"p": [2, 1], "q": [4, 3]}, index=["b", "a"]))
    assert cells(swapped) == [[9, 19], [12, 26], [15, 33]]
    with pytest.raises(ValueError, match=NOT_ALIGNED):
        frame.dot(qv.DataFrame({"p": [1, 2]}))
    with pytest.raises(ValueError, match=r"dot: self has 2 columns but other has 3 rows$"):
        frame.dot(qv.DataFrame({"p": [1, 2, 3]}))


def test_repeated_labels_pair_by_position():
    frame = qv.DataFrame([[1, 2], [3, 4]], columns=["p", "p"])
    other = qv.DataFrame([[1, 0], [0, 1]], index=["p", "p"])
    assert cells(frame @ other) == [[1, 2], [3, 4]]


def test_frame_with_a_series(frame):
    for result in (frame.dot(qv.Series([1, 2], index=["a", "b"])), frame @ qv.Series([2, 1], index=["b", "a"])):
        assert isinstance(result, qv.Series) and result.name is None
        assert result.tolist() == [9, 12, 15] and str(result.dtype) == "int64"
    assert str(frame.dot(qv.Series([1.0, 2.0], index=["a", "b"])).dtype) == "float64"
    with pytest.raises(ValueError, match=NOT_ALIGNED):
        frame.dot(qv.Series([1, 2], index=["b", "c"]))


@pytest.mark.parametrize(
    "other, expected, kind, dtype",
    [
        ([1, 2], [9, 12, 15], "series", "int64"),
        ([1.0, 2.0], [9.0, 12.0, 15.0], "series", "float64"),
        (np.array([1, 2], dtype=np.uint8), [9, 12, 15], "series", "int64"),
        ((1, 2), [9, 12, 15], "series", "int64"),
        ([[1, 0, 1], [0, 1, 1]], [[1, 4, 5], [2, 5, 7], [3, 6, 9]], "frame", "int64"),
        (np.array([[0.5], [0.5]]), [[2.5], [3.5], [4.5]], "frame", "float64"),
    ],
)
def test_frame_with_arrays_and_lists_pairs_by_position(frame, other, expected, kind, dtype):
    result = frame.dot(other)
    if kind == "series":
        assert isinstance(result, qv.Series) and result.name is None
        assert result.tolist() == expected and str(result.dtype) == dtype
    else:
        assert cells(result) == expected
        assert list(result.columns) == list(range(len(expected[0])))
        assert set(dtypes(result)) == {dtype}
    assert list(result.index) == [0, 1, 2]


@pytest.mark.parametrize(
    "other, error, message",
    [
        (np.array([1, 2, 3, 4]), ValueError, r"^Dot product shape mismatch, \(3, 2\) vs \(4,\)$"),
        ([1, 2, 3, 4], ValueError, r"^Dot product shape mismatch, \(3, 2\) vs \(4,\)$"),
        ([[1], [2], [3]], ValueError, r"^Dot product shape mismatch, \(3, 2\) vs \(3, 1\)$"),
        (5, TypeError, "^unsupported type: int$"),
        (np.ones((2, 2, 2)), TypeError, "^unsupported type: ndarray$"),
    ],
)
def test_frame_refusals(frame, other, error, message):
    with pytest.raises(error, match=message):
        frame.dot(other)
    with pytest.raises(error, match=message):
        frame @ other


def test_only_a_frame_on_the_left_multiplies(frame):
    with pytest.raises(TypeError, match="unsupported operand type"):
        [[1, 2, 3]] @ frame
    # operands are left unchanged
    frame.dot([1, 2])
    assert cells(frame) == [[1, 4], [2, 5], [3, 6]]


def test_large_products_match_numpy():
    rng = np.random.default_rng(7)
    left = rng.standard_normal((300, 40))
    right = rng.standard_normal((40, 30))
    frame = qv.DataFrame(left)
    result = frame.dot(qv.DataFrame(right))
    np.testing.assert_allclose(np.array(cells(result)), left @ right, rtol=1e-12, atol=1e-12)
    series = qv.Series(right[:, 0])
    np.testing.assert_allclose(frame.dot(series).to_numpy(), left @ right[:, 0], rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(qv.Series(left[:, 0]).dot(frame).to_numpy(), left[:, 0] @ left, rtol=1e-12)
