"""DataFrame.explode on a column whose label is a tuple: the tuple names that one column
(it was read as a list of the labels 'a' and 1, a KeyError)."""
import pytest

import quorvin as qv


@pytest.mark.parametrize("column", [("a", 1), [("a", 1)]])
def test_a_tuple_label_names_one_column(column):
    df = qv.DataFrame([[[1, 2], 5], [[3], 6]], columns=[("a", 1), ("b", 2)])
    r = df.explode(column)
    assert r.shape == (3, 2)
    assert list(r.index) == [0, 0, 1]
    assert r.iloc[:, 0].tolist() == [1, 2, 3]
    assert r.iloc[:, 1].tolist() == [5, 5, 6]
    assert list(r.columns) == [("a", 1), ("b", 2)]


def test_a_tuple_that_is_no_label_is_still_a_list_of_columns():
    df = qv.DataFrame({"a": qv.Series([[1, 2], [3]], dtype=object), "b": qv.Series([[4, 5], [6]], dtype=object)})
    assert df.explode(("a", "b")).shape == (3, 2)
    with pytest.raises(KeyError):
        df.explode(("a", "z"))
