import datetime as dt
import zoneinfo

import numpy as np
import pytest

import quorvin as qv
from quorvin.errors import MergeError

NAIVE = np.array(["2020-01-01"], dtype="datetime64[ns]")
UTC = [dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)]
BERLIN = [dt.datetime(2020, 1, 1, 1, tzinfo=zoneinfo.ZoneInfo("Europe/Berlin"))]


@pytest.mark.parametrize(
    "left_key, right_key, names",
    [
        ([1, 2], ["1", "2"], ("int64", "object")),
        (["1", "2"], [1.5, 2.0], ("object", "float64")),
        (NAIVE, [1], ("datetime64[ns]", "int64")),
        (NAIVE, UTC, ("datetime64[ns]", "datetime64[ns, UTC]")),
        ([1], NAIVE, ("int64", "datetime64[ns]")),
    ],
)
def test_incompatible_key_kinds(left_key, right_key, names):
    left = qv.DataFrame({"k": left_key})
    right = qv.DataFrame({"k": right_key})
    with pytest.raises(ValueError) as info:
        qv.merge(left, right)
    assert str(info.value) == (
        f"You are trying to merge on {names[0]} and {names[1]} columns for key 'k'. "
        "If you wish to proceed you should use dizuro.concat"
    )


def test_compatible_pairs_merge():
    ints = qv.DataFrame({"k": [1, 2], "v": [1, 2]})
    floats = qv.DataFrame({"k": [1.0, 2.5], "w": [3, 4]})
    assert [list(r) for r in qv.merge(ints, floats).itertuples()] == [[0, 1, 1, 3]]
    # A bool key against an int key goes through object keys: True meets 1.
    flags = qv.DataFrame({"k": [True, False], "v": [1, 2]})
    out = qv.merge(flags, qv.DataFrame({"k": [1, 0], "w": [3, 4]}))
    assert list(out["w"]) == [3, 4]
    # Zoned keys in different zones merge without conversion.
    zoned = qv.merge(qv.DataFrame({"k": UTC, "v": [1]}), qv.DataFrame({"k": BERLIN, "w": [2]}))
    assert list(zoned["w"]) == [2]
    # Categorical keys with different categories become keys of the categories' dtype.
    a = qv.DataFrame({"k": qv.Series(["a", "b"]).astype("category"), "v": [1, 2]})
    b = qv.DataFrame({"k": qv.Series(["b", "c"]).astype("category"), "w": [1, 2]})
    cats = qv.merge(a, b)
    assert list(cats["k"]) == ["b"] and str(cats.dtypes["k"]) == "object"


@pytest.mark.parametrize(
    "left_keys, right_keys, validate, message",
    [
        ([1, 2], [2, 2], "1:1", "Merge keys are not unique in right dataset; not a one-to-one merge"),
        ([2, 2], [1, 2], "one_to_one", "Merge keys are not unique in left dataset; not a one-to-one merge"),
        ([2, 2], [2, 2], "1:1", "Merge keys are not unique in either left or right dataset; not a one-to-one merge"),
        ([2, 2], [2], "1:m", "Merge keys are not unique in left dataset; not a one-to-many merge"),
        ([2], [2, 2], "m:1", "Merge keys are not unique in right dataset; not a many-to-one merge"),
    ],
)
def test_validation_texts(left_keys, right_keys, validate, message):
    left = qv.DataFrame({"k": left_keys})
    right = qv.DataFrame({"k": right_keys})
    with pytest.raises(MergeError) as info:
        qv.merge(left, right, validate=validate)
    assert str(info.value) == message


def test_passing_validation_and_engine_errors():
    left = qv.DataFrame({"k": [1, 2]})
    right = qv.DataFrame({"k": [2, 2]})
    assert len(qv.merge(left, right, validate="1:m")) == 2
    assert len(qv.merge(left, right, validate="many_to_many")) == 2
    with pytest.raises(ValueError, match="merge indicator column name must be non-empty"):
        qv.merge(left, right, indicator="")


def test_result_index_is_a_range():
    left = qv.DataFrame({"k": [3, 1, 2], "v": [1, 2, 3]})
    right = qv.DataFrame({"k": [1, 2, 3], "w": [4, 5, 6]})
    out = qv.merge(left, right, how="left")
    assert type(out.index).__name__ == "RangeIndex"
    assert list(out.index) == [0, 1, 2]
