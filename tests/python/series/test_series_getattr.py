import pytest

import quorvin as q

HAS_GETITEM = hasattr(q.Series, "__getitem__")


def test_class_attributes_win_over_labels():
    s = q.Series([1, 2], index=["index", "dtype"])
    assert list(s.index) == ["index", "dtype"]
    assert str(s.dtype) == "int64"


@pytest.mark.skipif(not HAS_GETITEM, reason="item access by label arrives with Series.__getitem__")
def test_text_label_reads_as_attribute():
    s = q.Series([1, 2, 3], index=["a", "b", "b"])
    assert s.a == s["a"]
    assert s.b.tolist() == s["b"].tolist()


@pytest.mark.parametrize(
    "index, name",
    [
        (["a", "b"], "c"),
        ([1, 2], "1"),  # only text labels serve attributes
        (["__x__", "a"], "__x__"),  # dunder names are never labels
    ],
)
def test_missing_attribute_names_series(index, name):
    s = q.Series([1, 2], index=index)
    with pytest.raises(AttributeError) as err:
        getattr(s, name)
    assert str(err.value) == f"'Series' object has no attribute '{name}'"


def test_attribute_name_must_be_text():
    s = q.Series([1])
    with pytest.raises(TypeError):
        s.__getattr__(1)
