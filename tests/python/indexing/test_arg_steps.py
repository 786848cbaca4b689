import numpy as np
import pytest

import quorvin as qv


@pytest.mark.parametrize("make", [lambda: qv.Series([1, 2, 3]), lambda: qv.DataFrame({"a": [1, 2, 3]})])
def test_text_is_no_collection_of_labels(make):
    obj = make()
    with pytest.raises(TypeError, match=r"^Index\(\.\.\.\) must be called with a collection of some kind, 'abc' was passed$"):
        obj.index = "abc"
    assert list(obj.index) == [0, 1, 2]  # a refused setter leaves the labels alone


def test_axis_labels_from_python_objects():
    s = qv.Series([1, 2, 3])
    # A Series gives its values (and name), not its own index labels.
    s.index = qv.Series([7, 8, 9], index=["p", "q", "r"], name="n")
    assert list(s.index) == [7, 8, 9]
    assert s.index.name == "n"
    # Tuples in a list are flat tuple labels.
    s.index = [("a", 1), ("b", 2), ("c", 3)]
    assert type(s.index).__name__ == "Index"
    assert list(s.index) == [("a", 1), ("b", 2), ("c", 3)]
    s.index = np.array(["2024-01-01", "2024-01-02", "2024-01-03"], dtype="datetime64[ns]")
    assert type(s.index).__name__ == "DatetimeIndex"
    with pytest.raises(TypeError, match="^Index must be a sequence or Index"):
        s.index = 5
