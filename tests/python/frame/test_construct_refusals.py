"""DataFrame construction: what the constructor and from_dict refuse, and with which words."""
import re

import numpy as np
import pytest

import quorvin as qv

SHARED_TEXT = (
    'a frame holding both the column labels Int64(1) and Utf8("1") (they are keyed by the same text) '
    "is not supported by quorvin yet"
)


@pytest.mark.parametrize(
    "build, exc, message",
    [
        (lambda: qv.DataFrame(copy=True), TypeError, "DataFrame.__new__() got an unexpected keyword argument 'copy'"),
        (lambda: qv.DataFrame(None, None, None, None, None), TypeError, "positional"),
        (lambda: qv.DataFrame({"a": 1, "b": 2}), ValueError, "If using all scalar values, you must pass an index"),
        (lambda: qv.DataFrame({1: [1], "1": [2]}), NotImplementedError, SHARED_TEXT),
        (lambda: qv.DataFrame(index=[0], columns=[1, "1"]), NotImplementedError, SHARED_TEXT),
        (lambda: qv.DataFrame(5), ValueError, "DataFrame constructor not properly called!"),
        (lambda: qv.DataFrame({1, 2}), ValueError, "DataFrame data format not recognized"),
        (lambda: qv.DataFrame({"a": [1]}, columns=5), TypeError, "columns must be an iterable"),
        (lambda: qv.DataFrame({"a": [1, 2], "b": (1, 2, 3)}), ValueError, "All arrays must be of the same length"),
        (lambda: qv.DataFrame({"a": {1, 2}}), TypeError, "'set' type is unordered"),
        (lambda: qv.DataFrame({"a": {"x": 1}, "b": [1]}), ValueError,
         "Mixing dicts with non-Series may lead to ambiguous ordering."),
        (lambda: qv.DataFrame({"a": [1, 2]}, index=[0, 1, 2]), ValueError,
         "index length (3) does not match column length (2)"),
        (lambda: qv.DataFrame({"a": [1]}, index=5), TypeError, "Index must be a sequence or Index"),
        (lambda: qv.DataFrame({"a": [300]}, dtype="Int8"), OverflowError, "Python integer 300 out of bounds for int8"),
        (lambda: qv.DataFrame({"a": [2**40]}, dtype="UInt32"), OverflowError,
         "Python integer 1099511627776 out of bounds for uint32"),
        (lambda: qv.DataFrame({"a": [300]}, dtype="int8"), OverflowError,
         "The elements provided in the data cannot all be casted to the dtype int8"),
        (lambda: qv.DataFrame({"a": [1]}, dtype="nope"), TypeError, "data type 'nope' not understood"),
        (lambda: qv.DataFrame.from_dict([1]), TypeError, "data"),
        (lambda: qv.DataFrame.from_dict({"a": [1]}, orient=1), TypeError, "orient"),
        (lambda: qv.DataFrame.from_dict({"a": [1]}, orient="Index"), ValueError,
         "Expected 'index', 'columns' or 'tight' for orient parameter. Got 'Index' instead"),
        (lambda: qv.DataFrame.from_dict({"data": [], "index": [], "columns": [], "index_names": ["a", "b"]},
                                        orient="tight"), NotImplementedError,
         "DataFrame.from_dict(orient='tight') of a MultiIndex is not supported by quorvin yet"),
        (lambda: qv.DataFrame.from_dict({"data": [], "columns": []}, orient="tight"), KeyError, "index"),
        (lambda: qv.DataFrame.from_dict({"data": [], "index": [], "columns": [], "index_names": "k"},
                                        orient="tight"), TypeError, "index_names"),
    ],
)
def test_refusals(build, exc, message):
    with pytest.raises(exc, match=re.escape(message)):
        build()


def test_unsigned_dtypes_refuse_negative_integers():
    with pytest.raises(OverflowError, match=re.escape("Python integer -1 out of bounds for uint64")):
        qv.DataFrame({"a": [-1]}, dtype="UInt64")


@pytest.mark.parametrize(
    "build",
    [
        lambda: qv.DataFrame(),
        lambda: qv.DataFrame(None, None, None, None),
        lambda: qv.DataFrame(index=[1, 2], columns=["a"]),
        lambda: qv.DataFrame({"a": [1.5, 2.5], "b": [1, 2], "c": ["x", "y"], "d": np.arange(2)}),
        lambda: qv.DataFrame({"a": 1, "b": "u"}, index=["x", "y"]),
        lambda: qv.DataFrame(5, index=[0, 1], columns=["a", "b"]),
        lambda: qv.DataFrame(qv.DataFrame({"a": [1, 2]}), index=[1, 5]),
        lambda: qv.DataFrame({("a", "x"): [1], ("a", "y"): [2]}),
        lambda: qv.DataFrame({"a": [1, 2]}, dtype=object),
        lambda: qv.DataFrame.from_dict({"a": [1, 2]}),
    ],
)
def test_builds_a_dataframe(build):
    assert type(build()) is qv.DataFrame
