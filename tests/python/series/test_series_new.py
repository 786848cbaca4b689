import numpy as np
import pytest

import quorvin as qv


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: qv.Series([1, 2], index=["a", "b", "c"], dtype=object), ValueError,
         "Length of values (2) does not match length of index (3)"),
        (lambda: qv.Series(np.arange(3), index=[1, 2]), ValueError,
         "Length of values (3) does not match length of index (2)"),
        (lambda: qv.Series({1, 2}), TypeError, "'set' type is unordered"),
        (lambda: qv.Series([1, 2.5], dtype="Int64"), TypeError,
         "cannot safely cast non-equivalent float64 to int64"),
        (lambda: qv.Series([1, None, 300], dtype="Int8"), OverflowError,
         "Python integer 300 out of bounds for int8"),
        (lambda: qv.Series([1], dtype="nonsense"), TypeError, "data type 'nonsense' not understood"),
        (lambda: qv.Series(copy=True, deep=True), TypeError,
         "Series.__new__() got an unexpected keyword argument 'deep'"),
    ],
)
def test_refusals(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {}),
        ((None,), {}),
        (([1, None, 3],), {"dtype": "Int64"}),
        (([1, True, None],), {"dtype": "Int64"}),
        ((["a", 1],), {"dtype": "object"}),
        (({"a": 1},), {"index": ["a", "b"]}),
        ((5,), {"index": ["x", "y"], "name": "n"}),
        ((np.array([1.0, 2.0]),), {"copy": False}),
    ],
)
def test_builds(args, kwargs):
    assert type(qv.Series(*args, **kwargs)) is qv.Series
