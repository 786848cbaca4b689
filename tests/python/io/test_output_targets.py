# Where writer output goes: returned, one write() call, a path, compressed files.
import bz2
import gzip
import io
import lzma
import os
import pathlib
import zipfile

import pytest

import quorvin as qv

FRAME = qv.DataFrame({"a": [1, 2]})
TEXT = ",a\n0,1\n1,2\n"


class CountingWriter:
    def __init__(self):
        self.calls = []

    def write(self, data):
        self.calls.append(data)
        return 999


def test_none_target_returns_text_whatever_mode_and_compression():
    assert FRAME.to_csv() == TEXT
    assert FRAME.to_csv(None, mode="a", compression="gzip") == TEXT


def test_file_object_gets_one_write_call_with_the_whole_text():
    w = CountingWriter()
    assert FRAME.to_csv(w) is None
    assert w.calls == [TEXT]
    buf = io.StringIO()
    FRAME.to_json(buf)
    assert buf.getvalue() == FRAME.to_json()


def test_str_and_pathlike_paths(tmp_path):
    p = tmp_path / "out.csv"
    assert FRAME.to_csv(str(p)) is None
    assert p.read_text() == TEXT
    q = tmp_path / "other.csv"
    FRAME.to_csv(pathlib.Path(q))
    assert q.read_text() == TEXT


def test_bytes_path_is_refused(tmp_path):
    with pytest.raises(TypeError):
        FRAME.to_csv(os.fsencode(str(tmp_path / "x.csv")))


def test_append_mode_appends_and_creates(tmp_path):
    p = tmp_path / "a.csv"
    FRAME.to_csv(p, mode="a")
    FRAME.to_csv(p, mode="a", header=False)
    assert p.read_text() == TEXT + "0,1\n1,2\n"


def test_write_mode_truncates(tmp_path):
    p = tmp_path / "t.csv"
    p.write_text("x" * 1000)
    FRAME.to_csv(p)
    assert p.read_text() == TEXT


def test_file_system_failure_is_os_error_with_errno_text(tmp_path):
    # A missing folder is the not-found kind; other failures stay plain OSError.
    with pytest.raises(FileNotFoundError, match=r"^No such file or directory \(os error 2\)$"):
        FRAME.to_csv(str(tmp_path / "missing" / "x.csv"))
    with pytest.raises(OSError, match=r"\(os error 21\)") as info:
        FRAME.to_csv(str(tmp_path))
    assert type(info.value) is OSError


@pytest.mark.parametrize(
    "name, opener",
    [("x.csv.gz", gzip.decompress), ("x.csv.bz2", bz2.decompress), ("x.csv.xz", lzma.decompress),
     ("X.CSV.GZ", gzip.decompress)],
)
def test_inferred_compression(tmp_path, name, opener):
    p = tmp_path / name
    FRAME.to_csv(p)
    assert opener(p.read_bytes()).decode() == TEXT


def test_explicit_compression_and_none(tmp_path):
    p = tmp_path / "plain.gz"
    FRAME.to_csv(p, compression=None)
    assert p.read_text() == TEXT
    q = tmp_path / "data.txt"
    FRAME.to_csv(q, compression="gzip")
    assert gzip.decompress(q.read_bytes()).decode() == TEXT


def test_zip_member_is_named_after_the_path(tmp_path):
    p = tmp_path / "data.csv.zip"
    FRAME.to_csv(p)
    with zipfile.ZipFile(p) as z:
        assert z.namelist() == ["data.csv"]
        assert z.read("data.csv").decode() == TEXT
    q = tmp_path / "x.zip"
    FRAME.to_csv(q)
    with zipfile.ZipFile(q) as z:
        assert z.namelist() == ["x"]


@pytest.mark.parametrize("name, comp", [("x.zst", "infer"), ("x.tar.gz", "infer"), ("x.csv", "snappy"),
                                        ("x.csv", "")])
def test_compressions_outside_the_table_are_refused_and_nothing_written(tmp_path, name, comp):
    p = tmp_path / name
    expected = "zstd" if name.endswith(".zst") else "tar" if name.endswith(".tar.gz") else comp
    with pytest.raises(NotImplementedError,
                       match=f"^compression='{expected}' is not supported by quorvin yet$"):
        FRAME.to_csv(p, compression=comp)
    assert not p.exists()


def test_compression_with_file_object():
    with pytest.raises(NotImplementedError, match=r"^to_csv\(compression=\.\.\.\) to a file object"):
        FRAME.to_csv(io.StringIO(), compression="gzip")
    buf = io.StringIO()
    FRAME.to_csv(buf, compression="infer")
    assert buf.getvalue() == TEXT


def test_append_to_compressed_file_is_refused(tmp_path):
    with pytest.raises(NotImplementedError,
                       match=r"^to_csv\(mode='a'\) to a compressed file is not supported by quorvin yet$"):
        FRAME.to_csv(tmp_path / "x.gz", mode="a")


def test_write_errors_of_user_objects_propagate():
    class Broken:
        def write(self, data):
            raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        FRAME.to_csv(Broken())

    class BadAttr:
        @property
        def write(self):
            raise RuntimeError("lookup failed")

    with pytest.raises(RuntimeError, match="lookup failed"):
        FRAME.to_csv(BadAttr())


def test_json_refuses_compressed_paths_case_insensitively(tmp_path):
    # Inference lower-cases the path; so does the plain-text test of writers that cannot
    # compress, so an upper-case .GZ is refused rather than written as plain text.
    for name in ("x.json.gz", "X.JSON.GZ"):
        with pytest.raises(NotImplementedError, match=r"^DataFrame\.to_json\(compression=\.\.\.\)"):
            FRAME.to_json(tmp_path / name)
        assert not (tmp_path / name).exists()
    with pytest.raises(NotImplementedError, match=r"to_json\(compression=\.\.\.\)"):
        FRAME.to_json(compression="gzip")
