import io
import os
import stat
import sys
import types

import pytest

import quorvin as q

NOT_SUPPORTED = " is not supported by quorvin yet"


@pytest.fixture
def frame():
    return q.DataFrame({"a": [1, 2], "b": ["x\ty", None]})


# ---- clipboard ----


def install_copy_command(directory, name, body):
    path = directory / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


@pytest.fixture
def stub_dir(tmp_path, monkeypatch):
    directory = tmp_path / "bin"
    directory.mkdir()
    monkeypatch.setenv("PATH", f"{directory}:{os.environ.get('PATH', '')}")
    return directory


def test_clipboard_text_goes_to_stdin_with_fixed_arguments(frame, stub_dir, tmp_path, monkeypatch):
    out = tmp_path / "clip.txt"
    args = tmp_path / "args.txt"
    monkeypatch.setenv("QV_TEST_CLIP_OUT", str(out))
    monkeypatch.setenv("QV_TEST_CLIP_ARGS", str(args))
    install_copy_command(stub_dir, "wl-copy", 'printf "%s\\n" "$@" > "$QV_TEST_CLIP_ARGS"\ncat > "$QV_TEST_CLIP_OUT"\n')
    assert frame.to_clipboard() is None
    assert out.read_text() == '\ta\tb\n0\t1\t"x\ty"\n1\t2\t\n'
    assert args.read_text() == "\n"  # no arguments at all
    assert frame.to_clipboard(excel=None, sep="\t", index=None) is None
    q.Series([1.5], name="s").to_clipboard()
    assert out.read_text() == "\ts\n0\t1.5\n"
    # Text that looks like shell syntax stays data.
    q.DataFrame({"$(touch pwned)": ["; rm -rf x"]}).to_clipboard()
    assert "$(touch pwned)" in out.read_text()
    assert not (tmp_path / "pwned").exists()


def test_clipboard_short_write_fails_even_on_exit_zero(stub_dir):
    install_copy_command(stub_dir, "wl-copy", "exec 0<&-\nsleep 0.2\nexit 0\n")
    big = q.DataFrame({"a": ["x" * 100] * 20000})
    with pytest.raises(ValueError, match="did not take the whole text"):
        big.to_clipboard()


def test_clipboard_failing_command(frame, stub_dir):
    install_copy_command(stub_dir, "wl-copy", "cat > /dev/null\nexit 3\n")
    with pytest.raises(ValueError, match="exit status 3"):
        frame.to_clipboard()


def test_clipboard_without_command(frame, tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(ValueError, match="no clipboard command found"):
        frame.to_clipboard()


@pytest.mark.parametrize(
    "obj, kwargs, message",
    [
        ("frame", {"excel": False}, "DataFrame.to_clipboard(excel=False)"),
        ("series", {"excel": False}, "Series.to_clipboard(excel=False)"),
        ("frame", {"sep": ","}, "DataFrame.to_clipboard(sep=...)"),
        ("series", {"sep": ","}, "Series.to_clipboard(sep=...)"),
        ("frame", {"excel": False, "sep": ","}, "DataFrame.to_clipboard(excel=False)"),
        ("frame", {"index": False}, "DataFrame.to_clipboard(index=...)"),
    ],
)
def test_clipboard_refusals(frame, obj, kwargs, message, stub_dir, tmp_path):
    marker = tmp_path / "ran"
    install_copy_command(stub_dir, "wl-copy", f"touch {marker}\ncat > /dev/null\n")
    target = frame if obj == "frame" else q.Series([1])
    with pytest.raises(NotImplementedError) as info:
        target.to_clipboard(**kwargs)
    assert str(info.value) == message + NOT_SUPPORTED
    assert not marker.exists()


# ---- Parquet, Feather, Stata, ORC, HDF5, BigQuery ----


def test_parquet_checks_in_order(frame, tmp_path):
    with pytest.raises(ValueError, match="^engine must be one of 'pyarrow', 'fastparquet'$"):
        frame.to_parquet(engine="arrow", compression="gzip")
    with pytest.raises(NotImplementedError) as info:
        frame.to_parquet(compression="gzip")
    assert str(info.value) == "to_parquet(compression='gzip')" + NOT_SUPPORTED
    with pytest.raises(NotImplementedError) as info:
        frame.to_parquet(partition_cols=["a"])
    assert str(info.value) == "to_parquet(partition_cols=...)" + NOT_SUPPORTED
    with pytest.raises(TypeError, match="engine"):
        frame.to_parquet(engine=None)


@pytest.mark.parametrize("engine", ["auto", "pyarrow", "fastparquet"])
def test_parquet_without_backend_is_a_clear_error(frame, tmp_path, engine):
    path = tmp_path / "t.parquet"
    with pytest.raises(NotImplementedError, match="pyarrow"):
        frame.to_parquet(str(path), engine=engine, compression=None, partition_cols=None)
    assert not path.exists()


def test_feather_and_stata(frame, tmp_path):
    path = tmp_path / "t.bin"
    with pytest.raises(NotImplementedError) as info:
        frame.to_feather(str(path), compression="lz4")
    assert str(info.value) == "to_feather(compression=...)" + NOT_SUPPORTED
    with pytest.raises(NotImplementedError, match="pyarrow"):
        frame.to_feather(str(path), compression=None)
    with pytest.raises(NotImplementedError) as info:
        frame.to_stata(str(path), convert_dates={"a": "tc"})
    assert str(info.value) == "to_stata(convert_dates=...)" + NOT_SUPPORTED
    with pytest.raises(NotImplementedError) as info:
        frame.to_stata(str(path), version=118)
    assert str(info.value) == "to_stata(version=...)" + NOT_SUPPORTED
    with pytest.raises(NotImplementedError, match="ReadStat"):
        frame.to_stata(str(path), version=None)
    assert not path.exists()


def test_orc(frame, tmp_path):
    path = tmp_path / "t.orc"
    with pytest.raises(ValueError, match="^engine must be 'pyarrow'$"):
        frame.to_orc(str(path), engine="x", engine_kwargs={})
    with pytest.raises(NotImplementedError) as info:
        frame.to_orc(str(path), engine_kwargs={})
    assert str(info.value) == "DataFrame.to_orc(engine_kwargs=...)" + NOT_SUPPORTED
    with pytest.raises(NotImplementedError, match="native ORC backend"):
        frame.to_orc(str(path), index=True)
    with pytest.raises(TypeError):
        frame.to_orc(str(path), "pyarrow")  # engine is keyword-only
    assert not path.exists()


@pytest.mark.parametrize("target", ["frame", "series"])
def test_hdf_and_gbq(frame, target):
    obj = frame if target == "frame" else q.Series([1])
    for path in (None, "t.h5", io.BytesIO()):
        with pytest.raises(NotImplementedError) as info:
            obj.to_hdf(path, "key", mode="w")
        assert str(info.value) == "to_hdf (no HDF5 backend in this build)" + NOT_SUPPORTED
    with pytest.raises(TypeError, match="key"):
        obj.to_hdf("t.h5", 1)
    with pytest.raises(NotImplementedError) as info:
        frame.to_gbq("d.t", project_id="p")
    assert str(info.value) == "to_gbq (no BigQuery backend)" + NOT_SUPPORTED
    with pytest.raises(TypeError, match="destination_table"):
        frame.to_gbq(1)


# ---- xarray ----


def test_to_xarray_without_xarray_returns_column_lists(frame, monkeypatch):
    monkeypatch.setitem(sys.modules, "xarray", None)  # import raises ImportError
    assert frame.to_xarray() == {"a": [1, 2], "b": ["x\ty", None]}


def test_to_xarray_uses_dataset(frame, monkeypatch):
    fake = types.ModuleType("xarray")
    fake.Dataset = lambda columns: ("dataset", columns)
    monkeypatch.setitem(sys.modules, "xarray", fake)
    assert frame.to_xarray() == ("dataset", {"a": [1, 2], "b": ["x\ty", None]})


def test_to_xarray_dataset_error_is_raised(frame, monkeypatch):
    fake = types.ModuleType("xarray")

    def dataset(columns):
        raise ValueError("bad dims")

    fake.Dataset = dataset
    monkeypatch.setitem(sys.modules, "xarray", fake)
    with pytest.raises(ValueError, match="bad dims"):
        frame.to_xarray()
