import bz2
import gzip
import io
import lzma
import pathlib
import pickle
import zipfile

import pytest

import quorvin as q

VALUE = {"a": [1, 2.5, None], "b": ("x", b"\x00\xff"), "c": {"nested": True}}


def index_pickles():
    try:
        pickle.dumps(q.DataFrame({"a": [1]}).index)
    except TypeError:
        return False
    return True


@pytest.mark.parametrize("name", ["v.pkl", "v.pkl.gz", "v.pkl.bz2", "v.pkl.xz", "v.pkl.zip", "V.PKL.GZ"])
@pytest.mark.parametrize("as_path", [str, pathlib.Path])
def test_round_trip_through_a_path(tmp_path, name, as_path):
    target = as_path(tmp_path / name)
    assert q.to_pickle(VALUE, target) is None
    assert q.read_pickle(target) == VALUE


def test_round_trip_through_file_objects_and_bytes():
    buf = io.BytesIO()
    q.to_pickle(VALUE, buf)
    data = buf.getvalue()
    assert q.read_pickle(io.BytesIO(data)) == VALUE
    assert q.read_pickle(data) == VALUE


@pytest.mark.skipif(not index_pickles(), reason="the row index of a frame does not pickle yet")
def test_frame_round_trip(tmp_path):
    df = q.DataFrame({"a": [1, 2], "b": [1.5, None], "c": ["x", None]})
    q.to_pickle(df, tmp_path / "frame.pkl")
    back = q.read_pickle(tmp_path / "frame.pkl")
    assert type(back) is q.DataFrame and back.equals(df)


@pytest.mark.parametrize(
    "compression, module",
    [("gzip", gzip), ("bz2", bz2), ("xz", lzma)],
)
def test_named_compression_ignores_the_extension(tmp_path, compression, module):
    path = tmp_path / "plain.pkl"
    q.to_pickle(VALUE, path, compression=compression)
    raw = path.read_bytes()
    assert pickle.loads(module.decompress(raw)) == VALUE
    assert q.read_pickle(path, compression=compression) == VALUE
    assert q.read_pickle(raw, compression=compression) == VALUE


def test_inferred_compression_needs_a_path(tmp_path):
    packed = gzip.compress(pickle.dumps(VALUE))
    (tmp_path / "v.gz").write_bytes(packed)
    assert q.read_pickle(tmp_path / "v.gz") == VALUE
    with pytest.raises(pickle.UnpicklingError):
        q.read_pickle(tmp_path / "v.gz", compression=None)
    # Bytes and file objects have no path: "infer" leaves them as they are.
    for source in (packed, io.BytesIO(packed)):
        with pytest.raises(pickle.UnpicklingError):
            q.read_pickle(source)
    assert q.read_pickle(io.BytesIO(packed), compression="gzip") == VALUE


@pytest.mark.parametrize("protocol, expected", [(None, 5), (5, 5), (2, 2), (4, 4)])
def test_protocol(protocol, expected):
    buf = io.BytesIO()
    q.to_pickle([1], buf, protocol=protocol)
    assert buf.getvalue()[:2] == bytes([0x80, expected])
    buf = io.BytesIO()
    q.to_pickle([1], buf)
    assert buf.getvalue()[:2] == b"\x80\x05"


def test_a_zip_archive_with_two_members_is_refused(tmp_path):
    path = tmp_path / "two.zip"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("a.pkl", pickle.dumps(1))
        z.writestr("b.pkl", pickle.dumps(2))
    with pytest.raises(ValueError) as info:
        q.read_pickle(path)
    assert info.value.args == ("Multiple files found in ZIP file. Only one file per ZIP: ['a.pkl', 'b.pkl']",)


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda p: q.read_pickle(p / "v.pkl", storage_options={}), NotImplementedError,
         "read_pickle(storage_options=...) is not supported by quorvin yet"),
        (lambda p: q.to_pickle(1, p / "w.pkl", storage_options={}), NotImplementedError,
         "to_pickle(storage_options=...) is not supported by quorvin yet"),
        (lambda p: q.read_pickle(p / "v.pkl", compression="Gzip"), NotImplementedError,
         "compression='Gzip' is not supported by quorvin yet"),
        (lambda p: q.read_pickle(p / "v.pkl.zst"), NotImplementedError,
         "compression='zstd' is not supported by quorvin yet"),
        (lambda p: q.read_pickle(p / "v.tar.gz"), NotImplementedError,
         "compression='tar' is not supported by quorvin yet"),
    ],
)
def test_refusals(tmp_path, call, exc, text):
    for name in ("v.pkl", "v.pkl.zst", "v.tar.gz"):
        (tmp_path / name).write_bytes(pickle.dumps(1))
    with pytest.raises(exc) as info:
        call(tmp_path)
    assert info.value.args == (text,)


def test_storage_options_refused_before_writing(tmp_path):
    with pytest.raises(NotImplementedError):
        q.to_pickle(1, tmp_path / "w.pkl", storage_options={"k": "v"})
    assert not (tmp_path / "w.pkl").exists()


def test_missing_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as info:
        q.read_pickle("missing.pkl")
    assert info.value.args == ("No such file or directory (os error 2): 'missing.pkl'",)


@pytest.mark.parametrize(
    "call, word",
    [
        (lambda: q.read_pickle(b"", compression=1), "compression"),
        (lambda: q.to_pickle(1, io.BytesIO(), compression=1), "compression"),
        (lambda: q.to_pickle(1, io.BytesIO(), protocol="5"), "protocol"),
        (lambda: q.to_pickle(1), "filepath_or_buffer"),
    ],
)
def test_argument_types(call, word):
    with pytest.raises(TypeError, match=word):
        call()


def test_unpickling_errors_pass_unchanged():
    with pytest.raises(pickle.UnpicklingError):
        q.read_pickle(b"not a pickle")
    with pytest.raises(ValueError, match="pickle protocol must be <= 5"):
        q.to_pickle(1, io.BytesIO(), protocol=99)
