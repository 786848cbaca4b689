import decimal

import pytest

import quorvin as qv

ROWS = [(1, "a"), (2, "b"), (3, "c")]


def _needs(*names):
    missing = [n for n in names if not hasattr(qv.DataFrame, n)]
    return pytest.mark.skipif(bool(missing), reason=f"DataFrame lacks {missing}")


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        ({"nrows": -1}, OverflowError, "can't convert negative int to unsigned"),
        ({"nrows": "2"}, TypeError, "argument 'nrows': 'str' object cannot be interpreted as an integer"),
        ({"coerce_float": 1}, TypeError, "argument 'coerce_float': 'int' object cannot be converted to 'PyBool'"),
        ({"exclude": 5}, TypeError, "'int' object is not iterable"),
        ({"dtype": "int64"}, TypeError, "DataFrame.from_records() got an unexpected keyword argument 'dtype'"),
    ],
)
def test_argument_refusals(kwargs, exc, message):
    with pytest.raises(exc) as info:
        qv.DataFrame.from_records(ROWS, **kwargs)
    assert str(info.value) == message


def test_iterator_without_nrows_is_not_records():
    with pytest.raises(ValueError, match="^DataFrame data format not recognized$"):
        qv.DataFrame.from_records(iter(ROWS))


def test_nrows_reads_only_that_many_records():
    it = iter(ROWS)
    qv.DataFrame.from_records(it, nrows=2)
    assert next(it) == (3, "c")


def test_nrows_of_a_list_has_no_effect():
    assert type(qv.DataFrame.from_records(ROWS, nrows=1, coerce_float=None)) is qv.DataFrame


@_needs("equals")
@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"columns": ["x", "y"]}, lambda: qv.DataFrame(ROWS, columns=["x", "y"])),
        ({"nrows": 1}, lambda: qv.DataFrame(ROWS)),
        ({"index": ["r1", "r2", "r3"]}, lambda: qv.DataFrame(ROWS, index=["r1", "r2", "r3"])),
        ({"coerce_float": None}, lambda: qv.DataFrame(ROWS)),
    ],
)
def test_matches_the_constructor(kwargs, expected):
    assert qv.DataFrame.from_records(ROWS, **kwargs).equals(expected())


@_needs("equals")
def test_iterator_with_nrows():
    assert qv.DataFrame.from_records(iter(ROWS), nrows=2).equals(qv.DataFrame(ROWS[:2]))


@_needs("set_index", "equals")
def test_index_names_columns():
    built = qv.DataFrame(ROWS, columns=["x", "y"])
    assert qv.DataFrame.from_records(ROWS, columns=["x", "y"], index="x").equals(built.set_index("x"))
    assert qv.DataFrame.from_records(ROWS, columns=["x", "y"], index=["x", "y"]).equals(built.set_index(["x", "y"]))


@_needs("drop", "equals")
def test_exclude():
    built = qv.DataFrame(ROWS, columns=["x", "y"])
    assert qv.DataFrame.from_records(ROWS, columns=["x", "y"], exclude=["y"]).equals(built.drop(columns=["y"]))
    assert qv.DataFrame.from_records(ROWS, columns=["x", "y"], exclude=[]).equals(built)


@_needs("dtypes", "__getitem__", "__setitem__")
@pytest.mark.skipif(not all(hasattr(qv.Series, n) for n in ("dtype", "astype", "__iter__")),
                    reason="Series lacks dtype, astype or iteration")
def test_coerce_float():
    records = [(decimal.Decimal("1.5"), "s", decimal.Decimal("2")), (None, "t", "u")]
    df = qv.DataFrame.from_records(records, columns=["d", "s", "mixed"], coerce_float=True)
    assert [str(t) for t in df.dtypes] == ["float64", "object", "object"]
    # Construction already reads numbers with __float__ (Decimal among them) as float64.
    df = qv.DataFrame.from_records(records, columns=["d", "s", "mixed"])
    assert [str(t) for t in df.dtypes] == ["float64", "object", "object"]
