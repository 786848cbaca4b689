import bz2
import gzip
import io
import lzma
import pickle
import zipfile

import pytest

import quorvin as qv


def frame():
    return qv.DataFrame({"a": [1, 2], "b": [1.5, None], "c": ["x", "y"]})


def picklable(obj):
    try:
        pickle.dumps(obj)
    except TypeError:
        return False
    return True


@pytest.fixture
def dumps(monkeypatch):
    """Stands in for pickle.dumps so the storage path is tested apart from class pickling."""
    calls = []

    def fake(obj, protocol):
        calls.append((obj, protocol))
        return b"PICKLE" + bytes([protocol])

    monkeypatch.setattr(pickle, "dumps", fake)
    return calls


def test_pickles_a_copy_of_the_same_class_with_protocol(dumps):
    df = frame()
    df.to_pickle(io.BytesIO())
    frame().to_pickle(io.BytesIO(), protocol=4)
    s = qv.Series([1, 2])
    s.to_pickle(io.BytesIO())
    (f5, p5), (f4, p4), (s5, ps) = dumps
    assert (p5, p4, ps) == (5, 4, 5)
    assert type(f5) is qv.DataFrame and f5 is not df and f5.equals(df)
    assert type(s5) is qv.Series and s5 is not s


def test_file_object_receives_one_write(dumps):
    class Sink(io.BytesIO):
        def __init__(self):
            super().__init__()
            self.writes = []

        def write(self, data):
            self.writes.append(data)
            return super().write(data)

    sink = Sink()
    assert frame().to_pickle(sink) is None
    assert sink.writes == [b"PICKLE\x05"]


@pytest.mark.parametrize(
    "name, compression, read",
    [
        ("x.pkl.gz", "infer", gzip.decompress),
        ("x.PKL.GZ", "infer", gzip.decompress),
        ("x.pkl.bz2", "infer", bz2.decompress),
        ("x.pkl.xz", "infer", lzma.decompress),
        ("x.pkl", "gzip", gzip.decompress),
        ("x.pkl.gz", None, bytes),
        ("x.pkl", "infer", bytes),
    ],
)
def test_paths_and_compression(dumps, tmp_path, name, compression, read):
    path = tmp_path / name
    assert frame().to_pickle(path, compression=compression) is None
    assert read(path.read_bytes()) == b"PICKLE\x05"


def test_zip_member(dumps, tmp_path):
    path = tmp_path / "x.pkl.zip"
    frame().to_pickle(str(path))
    with zipfile.ZipFile(path) as z:
        assert z.namelist() == ["x.pkl"]
        assert z.read("x.pkl") == b"PICKLE\x05"


def test_refusals_write_nothing(dumps, tmp_path):
    with pytest.raises(NotImplementedError, match=r"^to_pickle\(storage_options=\.\.\.\) is not supported"):
        frame().to_pickle(tmp_path / "a.pkl", storage_options={})
    assert dumps == []
    with pytest.raises(NotImplementedError, match=r"^to_pickle\(compression=\.\.\.\) to a file object"):
        frame().to_pickle(io.BytesIO(), compression="gzip")
    with pytest.raises(NotImplementedError, match=r"^compression='zstd' is not supported"):
        frame().to_pickle(tmp_path / "a.pkl.zst")
    with pytest.raises(TypeError):
        frame().to_pickle(None)
    with pytest.raises(FileNotFoundError):
        frame().to_pickle(tmp_path / "missing" / "a.pkl")
    with pytest.raises(TypeError):
        frame().to_pickle(tmp_path / "a.pkl", protocol=4.0)
    with pytest.raises(TypeError):
        frame().to_pickle(tmp_path / "a.pkl", 5)
    assert list(tmp_path.iterdir()) == []


def test_pickling_errors_propagate(monkeypatch, tmp_path):
    def refuse(obj, protocol):
        raise ValueError("pickle protocol must be <= 5")

    monkeypatch.setattr(pickle, "dumps", refuse)
    with pytest.raises(ValueError, match="protocol"):
        frame().to_pickle(tmp_path / "a.pkl", protocol=99)
    assert not (tmp_path / "a.pkl").exists()


@pytest.mark.skipif(not picklable(frame()), reason="frame pickling arrives with the index classes")
@pytest.mark.parametrize("obj", [frame(), qv.Series([1, 2, 3], name="s")])
def test_round_trip(tmp_path, obj):
    path = tmp_path / "o.pkl.gz"
    obj.to_pickle(path)
    with gzip.open(path) as f:
        back = pickle.load(f)
    assert type(back) is type(obj)
    assert back.equals(obj)
