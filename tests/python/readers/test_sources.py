# Reader sources: paths, bytes and file objects, compression, decoding.
import bz2
import gzip
import io
import lzma
import pathlib
import zipfile

import pytest

import quorvin as qv

CSV = "a,b\n1,x\n2,y\n"


def zipped(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in members:
            z.writestr(name, data)
    return buf.getvalue()


def assert_plain(df):
    assert list(df.columns) == ["a", "b"]
    assert df["a"].tolist() == [1, 2]
    assert df["b"].tolist() == ["x", "y"]


@pytest.mark.parametrize(
    "name, pack",
    [
        ("f.csv.gz", gzip.compress),
        ("F.CSV.GZ", gzip.compress),
        ("f.csv.bz2", bz2.compress),
        ("f.csv.xz", lzma.compress),
        ("f.csv.zip", lambda d: zipped([("f.csv", d)])),
        ("f.csv", lambda d: d),
    ],
)
def test_inferred_compression_from_path_text_and_pathlike(tmp_path, name, pack):
    p = tmp_path / name
    p.write_bytes(pack(CSV.encode()))
    assert_plain(qv.read_csv(p))
    assert_plain(qv.read_csv(str(p)))


def test_sources_without_path_are_never_inferred():
    data = gzip.compress(CSV.encode())
    assert_plain(qv.read_csv(data, compression="gzip"))
    assert_plain(qv.read_csv(io.BytesIO(data), compression="gzip"))
    for source in (data, io.BytesIO(data)):
        with pytest.raises(ValueError, match="^input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1$"):
            qv.read_csv(source)
    # compression=None reads a compressed path as it is.
    assert_plain(qv.read_csv(CSV.encode(), compression=None))


@pytest.mark.parametrize(
    "name, compression, codec",
    [
        ("f.tar.gz", "infer", "tar"),
        ("f.TGZ", "infer", "tar"),
        ("f.csv.zst", "infer", "zstd"),
        ("f.csv", "Gzip", "Gzip"),
        ("f.csv", "GZIP", "GZIP"),
        ("f.csv", "snappy", "snappy"),
    ],
)
def test_unsupported_compression_names(tmp_path, name, compression, codec):
    p = tmp_path / name
    p.write_bytes(b"a\n1\n")
    with pytest.raises(NotImplementedError) as info:
        qv.read_csv(p, compression=compression)
    assert str(info.value) == f"compression='{codec}' is not supported by quorvin yet"


def test_zip_member_counts(tmp_path):
    two = zipped([("a.csv", "a\n1\n"), ("b.csv", "a\n2\n")])
    with pytest.raises(ValueError) as info:
        qv.read_csv(io.BytesIO(two), compression="zip")
    assert str(info.value) == "Multiple files found in ZIP file. Only one file per ZIP: ['a.csv', 'b.csv']"
    empty = zipped([])
    with pytest.raises(ValueError) as info:
        qv.read_csv(empty, compression="zip")
    assert str(info.value) == "Zero files found in ZIP file "
    p = tmp_path / "e.zip"
    p.write_bytes(empty)
    with pytest.raises(ValueError) as info:
        qv.read_csv(p)
    assert str(info.value) == f"Zero files found in ZIP file {p}"
    # A directory entry counts as a member.
    with pytest.raises(ValueError, match="Multiple files"):
        qv.read_csv(zipped([("d/", ""), ("d/a.csv", "a\n1\n")]), compression="zip")


def test_corrupt_compressed_data_raises_the_codec_error():
    with pytest.raises(gzip.BadGzipFile):
        qv.read_csv(b"not gzip", compression="gzip")
    with pytest.raises(zipfile.BadZipFile):
        qv.read_csv(b"not zip", compression="zip")
    with pytest.raises(lzma.LZMAError):
        qv.read_csv(b"not xz", compression="xz")


def test_missing_file_directory_and_str_paths(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as info:
        qv.read_csv("data.json")
    assert info.value.args == ("No such file or directory (os error 2): 'data.json'",)
    # A str is always a path, even when it looks like content.
    with pytest.raises(FileNotFoundError) as info:
        qv.read_csv("a,b\n1,2")
    assert str(info.value) == "No such file or directory (os error 2): 'a,b\n1,2'"
    with pytest.raises(OSError) as info:
        qv.read_csv(tmp_path)
    assert type(info.value) is OSError
    assert str(info.value) == f"Is a directory (os error 21): '{tmp_path}'"
    with pytest.raises(OSError, match="unexpected NUL byte"):
        qv.read_csv("a\0b")


class Reader:
    def __init__(self, value):
        self.value = value

    def read(self):
        if isinstance(self.value, Exception):
            raise self.value
        return self.value


class BytesPath:
    def __fspath__(self):
        return b"/tmp/x.csv"


def test_file_objects_and_path_conversion_failures():
    assert_plain(qv.read_csv(Reader(CSV)))
    assert_plain(qv.read_csv(Reader(CSV.encode())))
    assert_plain(qv.read_csv(io.StringIO(CSV)))
    with pytest.raises(TypeError, match="'int' object cannot be converted"):
        qv.read_csv(Reader(5))
    err = KeyError("from read")
    with pytest.raises(KeyError) as info:
        qv.read_csv(Reader(err))
    assert info.value is err
    # Neither bytes nor file objects: os.fspath refuses them.
    for source in (bytearray(b"a\n1\n"), memoryview(b"a\n1\n"), 12):
        with pytest.raises(TypeError, match="os.PathLike"):
            qv.read_csv(source)
    with pytest.raises(TypeError, match="'bytes' object cannot be converted"):
        qv.read_csv(BytesPath())


@pytest.mark.parametrize(
    "data, fault",
    [
        (b"\xff", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"\xc3\x28", "invalid utf-8 sequence of 1 bytes from index 0"),
        (b"a,b\n1,\xf0\x9f\x98(\n", "invalid utf-8 sequence of 3 bytes from index 6"),
        (b"a,b\n1,\xe2\x82", "incomplete utf-8 byte sequence from index 6"),
    ],
)
def test_strict_utf8(data, fault):
    for encoding in (None, "utf-8", "UTF_8", "Utf8", "utf-8-sig"):
        with pytest.raises(ValueError) as info:
            qv.read_csv(data, encoding=encoding)
        assert str(info.value) == f"input is not valid UTF-8: {fault}"


@pytest.mark.parametrize("kind", ["path", "gzip path", "bytes", "binary stream"])
def test_utf8_checked_anywhere_in_large_sources(tmp_path, kind):
    # Sources of several hundred KiB: a fault or a non-ASCII value far from the start, near
    # the usual buffer sizes or in the last bytes is still found or kept.
    def read(data):
        if kind == "bytes":
            return qv.read_csv(data)
        if kind == "binary stream":
            return qv.read_csv(io.BytesIO(data))
        path = tmp_path / ("big.csv.gz" if kind == "gzip path" else "big.csv")
        path.write_bytes(gzip.compress(data) if kind == "gzip path" else data)
        return qv.read_csv(path)

    head = b"a,b\n" + b"1234567,x\n" * 40000
    for at in (65535, 65536 - 3, 131071, len(head) - 2):
        row_start = head.rindex(b"\n", 0, at) + 1
        data = head[:row_start] + b"\xff" + head[row_start + 1 :]
        with pytest.raises(ValueError) as info:
            read(data)
        assert str(info.value) == f"input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index {row_start}"
    with pytest.raises(ValueError, match="incomplete utf-8 byte sequence from index"):
        read(head + b"9,\xe2\x82")
    frame = read(head + "9,\u00e9\u20ac\n".encode())
    assert len(frame) == 40001 and frame["b"].tolist()[-2:] == ["x", "\u00e9\u20ac"]


def test_byte_order_marks_and_python_codecs(tmp_path):
    bom = b"\xef\xbb\xbf"
    for encoding in (None, "utf-8", "utf-8-sig"):
        assert_plain(qv.read_csv(bom + CSV.encode(), encoding=encoding))
    # Only one mark is removed.
    assert list(qv.read_csv(bom + bom + b"a\n1\n").columns) == ["\ufeffa"]
    latin = "a,b\n1,\xe9\n".encode("latin-1")
    for encoding in ("latin-1", "LATIN_1", "cp1252"):
        assert qv.read_csv(latin, encoding=encoding)["b"].tolist() == ["\xe9"]
    with pytest.raises(LookupError):
        qv.read_csv(b"a\n1\n", encoding="no-such-codec")
    # The source is read before the codec is looked up.
    with pytest.raises(FileNotFoundError):
        qv.read_csv(tmp_path / "missing.csv", encoding="no-such-codec")
    with pytest.raises(UnicodeDecodeError):
        qv.read_csv(b"\xff\xfe\x00", encoding="ascii")
    # A mark decoded by Python's codec is removed too.
    assert list(qv.read_csv("\ufeffa\n1\n".encode("utf-16-le"), encoding="utf-16-le").columns) == ["a"]


def test_writers_share_the_path_rules(tmp_path):
    df = qv.DataFrame({"a": [1]})
    p = tmp_path / "out.CSV.GZ"
    df.to_csv(p, index=False)
    assert gzip.decompress(p.read_bytes()) == b"a\n1\n"
    with pytest.raises(TypeError, match="'bytes' object cannot be converted"):
        df.to_csv(BytesPath())
    with pytest.raises(FileNotFoundError, match=r"^No such file or directory \(os error 2\)"):
        df.to_csv(tmp_path / "missing" / "x.csv")
