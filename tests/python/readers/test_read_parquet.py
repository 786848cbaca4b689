import pytest

import quorvin as qv

NOT_SUPPORTED = "{}({}=...) is not supported by quorvin yet"


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({"engine": "fastparquet"}, "engine"),
        ({"storage_options": {}}, "storage_options"),
        ({"filters": [("a", "==", 1)]}, "filters"),
        ({"foo": 1}, "foo"),
        # The first offending keyword in the fixed order is named.
        ({"filters": [], "storage_options": {}, "engine": "x"}, "engine"),
        ({"filters": [], "storage_options": {"a": 1}}, "storage_options"),
    ],
)
def test_read_parquet_refusals_come_before_the_source(tmp_path, kwargs, name):
    # The path does not exist: a refusal must win over the missing file.
    with pytest.raises(NotImplementedError) as err:
        qv.read_parquet(tmp_path / "missing.parquet", **kwargs)
    assert str(err.value) == NOT_SUPPORTED.format("read_parquet", name)


@pytest.mark.parametrize("kwargs", [{}, {"engine": "auto"}, {"engine": "pyarrow"}, {"foo": None}, {"filters": None}])
def test_read_parquet_accepted_keywords_reach_the_source(tmp_path, kwargs):
    path = tmp_path / "missing.parquet"
    with pytest.raises(FileNotFoundError, match="No such file or directory"):
        qv.read_parquet(str(path), **kwargs)


def test_read_parquet_engine_must_be_text(tmp_path):
    with pytest.raises(TypeError, match="engine"):
        qv.read_parquet(tmp_path / "x.parquet", engine=1)


def test_read_feather_arguments(tmp_path):
    path = tmp_path / "missing.feather"
    with pytest.raises(NotImplementedError) as err:
        qv.read_feather(path, storage_options={})
    assert str(err.value) == NOT_SUPPORTED.format("read_feather", "storage_options")
    with pytest.raises(TypeError, match="storage_options"):
        qv.read_feather(path, storage_options=3)
    with pytest.raises(TypeError, match="use_threads"):
        qv.read_feather(path, use_threads="yes")
    with pytest.raises(FileNotFoundError):
        qv.read_feather(path, use_threads=False, storage_options=None)


def test_read_orc_is_refused_after_the_source_is_read(tmp_path):
    path = tmp_path / "data.orc"
    path.write_bytes(b"ORC\x00not really")
    with pytest.raises(NotImplementedError) as err:
        qv.read_orc(path, columns=["a"], dtype_backend="numpy_nullable", filesystem=object(), anything=1)
    assert str(err.value).startswith("orc error: ")
    with pytest.raises(FileNotFoundError):
        qv.read_orc(tmp_path / "missing.orc")
    with pytest.raises(NotImplementedError, match="^orc error: "):
        qv.read_orc(b"ORC")


def test_columnar_readers_map_unread_content_to_python_errors():
    # Whatever the reader says about the bytes arrives as a Python exception, never a crash.
    for reader in (qv.read_parquet, qv.read_feather):
        with pytest.raises((ValueError, NotImplementedError)):
            reader(b"not a columnar file")


def _frame():
    return qv.DataFrame({"a": [1, 2], "b": [3.5, 4.5], "c": ["x", "y"]})


@pytest.mark.skip(reason="needs the Parquet reader")
def test_read_parquet_columns(tmp_path):
    path = tmp_path / "f.parquet"
    _frame().to_parquet(path)
    assert list(qv.read_parquet(path).columns) == ["a", "b", "c"]
    back = qv.read_parquet(path, columns=["c", "a"], foo=None)
    assert list(back.columns) == ["c", "a"]
    assert back["a"].tolist() == [1, 2]
    with pytest.raises(TypeError):
        qv.read_parquet(path, columns="a")
    with pytest.raises(KeyError):
        qv.read_parquet(path, columns=["zz"])


@pytest.mark.skip(reason="needs the Feather reader")
def test_read_feather_columns(tmp_path):
    path = tmp_path / "f.feather"
    _frame().to_feather(path)
    back = qv.read_feather(path, columns=["b", "a"], use_threads=False)
    assert list(back.columns) == ["b", "a"]
    assert back["b"].tolist() == [3.5, 4.5]
    with pytest.raises(TypeError):
        qv.read_feather(path, columns="a")
