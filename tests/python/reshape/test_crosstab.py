import re

import numpy as np
import pytest

import quorvin as qv

HAS_INDEX_SET_MEMBERS = hasattr(type(qv.Series([1]).index), "equals") and hasattr(
    type(qv.Series([1]).index), "intersection")
HAS_UNSTACK = hasattr(qv.DataFrame, "unstack")


def cells(frame):
    return frame.to_numpy().tolist()


def test_two_unnamed_lists_count_pairs():
    out = qv.crosstab(["a", "a", "b"], ["x", "y", "x"])
    assert cells(out) == [[1, 1], [1, 0]] and [str(t) for t in out.dtypes] == ["int64", "int64"]
    assert out.index.name == "row_0" and out.columns.name == "col_0"
    assert list(out.index) == ["a", "b"] and list(out.columns) == ["x", "y"]
    out = qv.crosstab(np.array(["b", "a", "b"]), ["x", "x", "y"])
    assert cells(out) == [[1, 0], [1, 1]]


def test_given_names_label_the_axes():
    out = qv.crosstab(["a", "a", "b"], ["x", "y", "x"], rownames=["r"], colnames=["c"])
    assert out.index.name == "r" and out.columns.name == "c"


def test_values_are_aggregated():
    out = qv.crosstab(["a", "a", "b"], ["x", "x", "y"], values=[1.0, 2.0, 4.0], aggfunc="sum")
    (ax, ay), (bx, by) = cells(out)
    assert list(out.columns) == ["x", "y"] and (ax, by) == (3.0, 4.0) and np.isnan(ay) and np.isnan(bx)


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        (dict(values=[1, 2, 3]), ValueError, "values cannot be used without an aggfunc."),
        (dict(aggfunc="sum"), ValueError, "aggfunc cannot be used without values."),
        (dict(normalize=1), ValueError, "Not a valid normalize argument"),
        (dict(normalize="rows"), ValueError, "Not a valid normalize argument"),
        (dict(rownames="r"), TypeError, "argument 'rownames': Can't extract `str` to `Vec`"),
        (dict(colnames=[1]), TypeError, "argument 'colnames': 'int' object cannot be converted to 'PyString'"),
        (dict(rownames=5), TypeError, "argument 'rownames': 'int' object cannot be converted to 'Sequence'"),
        (dict(margins=1), TypeError, "argument 'margins'"),
        (dict(margins_name=3), TypeError, "argument 'margins_name'"),
        (dict(dropna="yes"), TypeError, "argument 'dropna'"),
        (dict(rownames=["k"], colnames=["k"]), NotImplementedError,
         "crosstab whose row and column arrays share a name is not supported by quorvin yet"),
    ],
)
def test_argument_errors(kwargs, error, text):
    with pytest.raises(error, match=re.escape(text)):
        qv.crosstab([1, 2, 1], [3, 3, 4], **kwargs)


def test_lengths_must_agree():
    with pytest.raises(ValueError, match="index and columns must have the same length"):
        qv.crosstab([1, 2, 3], [1, 2, 3, 4])


@pytest.mark.skipif(not HAS_INDEX_SET_MEMBERS, reason="needs Index.equals and Index.intersection")
def test_series_keys_name_the_axes_and_align_on_common_labels():
    out = qv.crosstab(qv.Series([1, 2, 1], name="a"), qv.Series([3, 3, 4], name="b"))
    assert out.index.name == "a" and out.columns.name == "b" and cells(out) == [[1, 1], [1, 0]]
    with pytest.raises(NotImplementedError, match="share a name"):
        qv.crosstab(qv.Series([1, 2], name="k"), qv.Series([3, 4], name="k"))
    # Only the labels both series carry are counted.
    out = qv.crosstab(qv.Series([1, 2, 1], index=[0, 1, 2]), qv.Series([3, 4], index=[1, 2]))
    assert list(out.index) == [1, 2] and list(out.columns) == [3, 4] and cells(out) == [[0, 1], [1, 0]]


@pytest.mark.skipif(not HAS_UNSTACK, reason="needs DataFrame.unstack")
def test_a_list_of_two_arrays_gives_two_row_keys():
    out = qv.crosstab([["a", "a", "b"], [1, 2, 1]], ["x", "y", "x"])
    assert list(out.index) == [("a", 1), ("a", 2), ("b", 1)] and list(out.columns) == ["x", "y"]
    assert cells(out) == [[1, 0], [0, 1], [1, 0]] and out.columns.name == "col_0"
    assert list(out.reset_index().columns)[:2] == ["row_0", "row_1"]
