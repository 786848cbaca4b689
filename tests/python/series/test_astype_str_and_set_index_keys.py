"""The dtype argument "str" of Series.astype, and the keys refusal of DataFrame.set_index."""
import pytest

import quorvin as qv


@pytest.mark.parametrize("dtype", ["str", str])
def test_str_is_recognised_for_masked_values(dtype):
    out = qv.Series([1, None], dtype="Int64").astype(dtype)
    assert out.tolist() == ["1", "<NA>"] and str(out.dtype) == "object"


@pytest.mark.parametrize("dtype", ["Str", "STR"])
def test_other_spellings_are_not_str(dtype):
    with pytest.raises(TypeError, match="not understood"):
        qv.Series([1, None], dtype="Int64").astype(dtype)


def test_string_is_the_string_dtype_not_str():
    out = qv.Series([1, None], dtype="Int64").astype("string")
    assert out.tolist()[0] == "1" and out.tolist()[1] != "<NA>"


def test_a_dtype_whose_name_cannot_be_made_raises_its_own_error():
    class NoName:
        def __str__(self):
            raise RuntimeError("no name")

    with pytest.raises(RuntimeError, match="no name"):
        qv.Series([1, None], dtype="Int64").astype(NoName())


@pytest.mark.parametrize("keys", [{"a": 1}, [{"x": 1}], ["a", {"x"}], {"a"}])
def test_set_index_keys_that_cannot_be_column_labels(keys):
    frame = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    with pytest.raises(TypeError, match="^keys must be a column name or list of column names$"):
        frame.set_index(keys)


def test_set_index_labels_still_work_and_missing_ones_are_key_errors():
    frame = qv.DataFrame({"a": [1, 2], "b": [3, 4]})
    assert list(frame.set_index("a").index) == [1, 2]
    assert list(frame.set_index(["a", "b"]).index.names) == ["a", "b"]
    with pytest.raises(KeyError, match="None of"):
        frame.set_index("zz")
