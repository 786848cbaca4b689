import re

import numpy as np
import pytest

import quorvin as qv


def cells(frame):
    return frame.to_numpy().tolist()


def assert_no_private_names(frame):
    names = [frame.index.name, frame.columns.name] + list(frame.reset_index().columns) + list(frame.columns)
    for label in names:
        for part in label if isinstance(label, tuple) else (label,):
            assert not (isinstance(part, str) and (part.startswith("__qv_") or part.startswith("\x01"))), part


def data():
    return qv.DataFrame({"k": ["x", "y", "x", "y"], "v": [1.0, 2.0, 3.0, 5.0]})


def test_a_named_series_key_names_the_row_axis():
    out = data().pivot_table(index=qv.Series(["a", "b", "b", "b"], name="s"), values="v")
    assert out.index.name == "s" and list(out.index) == ["a", "b"] and cells(out) == [[1.0], [10.0 / 3]]
    assert_no_private_names(out)


def test_a_series_key_is_matched_by_label_not_position():
    key = qv.Series(["b", "b", "a", "a"], index=[3, 2, 1, 0], name="s")
    out = data().pivot_table(index=key, values="v", aggfunc="sum")
    assert list(out.index) == ["a", "b"] and cells(out) == [[3.0], [8.0]]


def test_an_array_key_and_a_column_label_in_one_list():
    out = data().pivot_table(index=["k", np.array([0, 0, 1, 1])], values="v", aggfunc="sum")
    assert list(out.index) == [("x", 0), ("x", 1), ("y", 0), ("y", 1)]
    # The array's level has no name of its own.
    assert list(out.reset_index().columns) == ["k", "level_1", "v"]
    assert_no_private_names(out)


def test_an_array_column_key_names_nothing_private():
    out = data().pivot_table(index="k", columns=np.array(["p", "p", "q", "q"]), values="v", aggfunc="sum")
    assert list(out.columns) == ["p", "q"] and out.columns.name is None and cells(out) == [[1.0, 3.0], [2.0, 5.0]]
    assert_no_private_names(out)


def test_a_user_column_of_the_private_name_is_kept_apart():
    df = qv.DataFrame({"__qv_pivot_key_0__": [7.0, 9.0], "v": [1.0, 2.0]})
    out = df.pivot_table(index=np.array(["a", "b"]))
    assert list(out.columns) == ["__qv_pivot_key_0__", "v"] and cells(out) == [[7.0, 1.0], [9.0, 2.0]]


def test_an_array_of_the_wrong_length():
    with pytest.raises(ValueError, match=re.escape("Grouper and axis must be same length")):
        data().pivot_table(index=np.array([1, 2, 3]), values="v")


class Stop(BaseException):
    pass


class NdimRaises:
    def __init__(self, error):
        self.error = error

    @property
    def ndim(self):
        raise self.error


def test_only_an_exception_reading_ndim_is_discarded():
    # An Exception means "not array-like": the object is then read as column names.
    with pytest.raises(TypeError):
        data().pivot_table(index=NdimRaises(ValueError("no")), values="v")
    with pytest.raises(Stop):
        data().pivot_table(index=NdimRaises(Stop()), values="v")


def test_a_str_key_is_never_array_like():
    df = qv.DataFrame({"abcd": ["x", "y", "x", "y"], "v": [1.0, 2.0, 3.0, 4.0]})
    assert list(df.pivot_table(index="abcd", values="v").index) == ["x", "y"]


class ChangesTheFrame:
    ndim = 1

    def __init__(self, frame):
        self.frame = frame

    def tolist(self):
        # The data is not held while a key's own code runs, so it may even be changed.
        self.frame["w"] = [0.0, 0.0, 0.0, 0.0]
        return ["a", "b", "a", "b"]


def test_a_key_may_change_the_data_while_it_is_read():
    df = data()
    out = df.pivot_table(index=ChangesTheFrame(df), values="v", aggfunc="sum")
    assert list(out.index) == ["a", "b"] and cells(out) == [[4.0], [7.0]] and list(df.columns) == ["k", "v", "w"]
