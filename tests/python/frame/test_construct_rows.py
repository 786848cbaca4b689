import numpy as np
import pytest

import quorvin as qv


def _needs(*names):
    missing = [n for n in names if not hasattr(qv.DataFrame, n)]
    return pytest.mark.skipif(bool(missing), reason=f"DataFrame lacks {missing}")


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: qv.DataFrame([[1, 2], [3, 4]], columns=["a"]), ValueError,
         "Shape of passed values is (2, 2), indices imply (2, 1)"),
        (lambda: qv.DataFrame([1, 2, 3], columns=["x", "y"]), ValueError,
         "Shape of passed values is (3, 1), indices imply (3, 2)"),
        (lambda: qv.DataFrame([[1, 2], [3]]), IndexError, "list index out of range"),
        (lambda: qv.DataFrame([], index=[1], columns=["a"]), ValueError,
         "index length (1) does not match column length (0)"),
        (lambda: qv.DataFrame([{"a": 1}, 5]), TypeError, "'int' object cannot be converted to 'dict'"),
        (lambda: qv.DataFrame([[1], 5]), TypeError, "'int' object cannot be converted to 'Sequence'"),
        (lambda: qv.DataFrame([qv.Series([1, 2], index=["a", "a"])]), NotImplementedError,
         "DataFrame of Series whose index repeats a label is not supported by quorvin yet"),
        (lambda: qv.DataFrame([qv.Series([1, 2])], index=[1, 2]), ValueError,
         "Length mismatch: Expected axis has 1 elements, new values have 2 elements"),
    ],
)
def test_refusals(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize(
    "data, kwargs",
    [
        ([[1, 2], [3, 4, 5]], {}),
        ([{"a": 1}, {"b": 2}], {}),
        ([{"a": 1}, {"b": 2}], {"columns": ["b"]}),
        (["ab", "cd"], {}),
        ([np.array([1, 2]), np.array([3, 4])], {}),
        ([], {}),
        ([], {"columns": ["a"]}),
        ([qv.Series({"a": 1, "b": 2}), qv.Series({"b": 3, "c": 4})], {}),
        ([qv.Series([1], name="x"), qv.Series([2])], {}),
    ],
)
def test_builds(data, kwargs):
    assert type(qv.DataFrame(data, **kwargs)) is qv.DataFrame


@_needs("shape")
@pytest.mark.parametrize(
    "data, kwargs, shape",
    [
        ([[1, 2], [3, 4, 5]], {}, (2, 2)),
        ([{"a": 1}, {"b": 2}], {}, (2, 2)),
        ([{"a": 1}, {"b": 2}], {"columns": ["b"]}, (2, 1)),
        (["ab", "cd"], {}, (2, 1)),
        ([], {"columns": ["a"]}, (0, 1)),
        ([qv.Series({"a": 1, "b": 2}), qv.Series({"b": 3, "c": 4})], {}, (2, 3)),
    ],
)
def test_shapes(data, kwargs, shape):
    assert qv.DataFrame(data, **kwargs).shape == shape


@_needs("columns", "index")
def test_series_rows_labels():
    df = qv.DataFrame([qv.Series([1], name="x"), qv.Series([2]), qv.Series([3], name="y"), qv.Series([4])])
    assert list(df.index) == ["x", "Unnamed 0", "y", "Unnamed 1"]
    df = qv.DataFrame([qv.Series([1, 2]), qv.Series([3, 4])])
    assert list(df.columns) == [0, 1]


def test_object_dtype_keeps_zoned_datetimes_on_every_data_kind():
    import datetime

    stamp = datetime.datetime(2024, 1, 2, 3, 4, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))
    for data in ({"a": [stamp]}, [[stamp]], [{"a": stamp}]):
        df = qv.DataFrame(data, columns=["a"], dtype=object)
        cell = df.to_numpy()[0, 0]
        assert cell == stamp and cell.utcoffset() == datetime.timedelta(hours=2), data
