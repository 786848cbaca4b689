"""read_stata, read_sas and read_spss: argument checks, refusals, sources and the read."""
import io
import re

import pytest

import quorvin as qv

STATA_REFUSAL = "read_stata(convert_missing/chunksize/iterator/storage_options=...) is not supported by quorvin yet"
SAS_REFUSAL = "read_sas(encoding/chunksize/iterator=...) is not supported by quorvin yet"


def frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [1.5, 2.5, 3.5], "k": ["x", "y", "z"]})


@pytest.fixture
def dta(tmp_path):
    path = tmp_path / "data.dta"
    frame().to_stata(path, write_index=False)
    return path


@pytest.mark.parametrize(
    "kwargs",
    [{"iterator": True}, {"chunksize": 2}, {"chunksize": 0}, {"convert_missing": True}, {"storage_options": {}}],
)
def test_read_stata_refusals_come_before_the_file_is_opened(kwargs, tmp_path):
    with pytest.raises(NotImplementedError, match="^" + re.escape(STATA_REFUSAL) + "$"):
        qv.read_stata(tmp_path / "missing.dta", **kwargs)


@pytest.mark.parametrize(
    "kwargs, name, kind",
    [
        ({"convert_dates": "yes"}, "convert_dates", TypeError),
        ({"convert_categoricals": 1}, "convert_categoricals", TypeError),
        ({"preserve_dtypes": None}, "preserve_dtypes", TypeError),
        ({"order_categoricals": "no"}, "order_categoricals", TypeError),
        ({"iterator": 0}, "iterator", TypeError),
        ({"chunksize": "2"}, "chunksize", TypeError),
        ({"chunksize": -1}, "chunksize", OverflowError),
        ({"compression": None}, "compression", TypeError),
        ({"storage_options": ["a"]}, "storage_options", TypeError),
    ],
)
def test_read_stata_argument_types(kwargs, name, kind, tmp_path):
    with pytest.raises(kind, match=f"argument '{name}'"):
        qv.read_stata(tmp_path / "missing.dta", **kwargs)


def test_read_stata_source_errors(tmp_path):
    missing = tmp_path / "missing.dta"
    with pytest.raises(FileNotFoundError, match=re.escape(f"No such file or directory (os error 2): '{missing}'")):
        qv.read_stata(missing)


@pytest.mark.skip(reason="needs the Stata reader")
def test_read_stata_reads_selects_and_indexes(dta):
    out = qv.read_stata(dta)
    assert list(out.columns) == ["a", "b", "k"] and out["a"].tolist() == [1, 2, 3]
    assert list(qv.read_stata(str(dta), columns=["b", "a"]).columns) == ["b", "a"]
    indexed = qv.read_stata(dta, index_col="k")
    assert list(indexed.columns) == ["a", "b"] and list(indexed.index) == ["x", "y", "z"]
    # The compression comes from the path, whatever the argument says.
    assert qv.read_stata(dta, compression="zip").equals(out)
    with open(dta, "rb") as fh:
        assert qv.read_stata(io.BytesIO(fh.read())).equals(out)


@pytest.mark.skip(reason="needs the Stata reader")
@pytest.mark.parametrize(
    "kwargs, kind, text",
    [
        ({"columns": "a"}, TypeError, "columns"),
        ({"columns": ["zz"]}, KeyError, "zz"),
        ({"index_col": 1}, TypeError, "index_col"),
        ({"index_col": "zz"}, KeyError, "zz"),
    ],
)
def test_read_stata_column_errors(dta, kwargs, kind, text):
    with pytest.raises(kind, match=text):
        qv.read_stata(dta, **kwargs)


@pytest.mark.skip(reason="needs the Stata reader")
def test_read_stata_reader_errors(tmp_path):
    bad = tmp_path / "bad.dta"
    bad.write_bytes(b"not a stata file")
    with pytest.raises(ValueError, match="^stata error: "):
        qv.read_stata(bad)


@pytest.mark.parametrize("kwargs", [{"iterator": True}, {"encoding": "latin-1"}, {"encoding": ""}, {"chunksize": 1}])
def test_read_sas_refusals_come_first(kwargs, tmp_path):
    with pytest.raises(NotImplementedError, match="^" + re.escape(SAS_REFUSAL) + "$"):
        qv.read_sas(io.BytesIO(b"x"), **kwargs)


@pytest.mark.parametrize("source", [io.BytesIO(b"\x00" * 16), io.StringIO("x"), 42])
def test_read_sas_refuses_buffers(source):
    with pytest.raises(NotImplementedError, match="^" + re.escape("read_sas(<buffer>) is not supported by quorvin yet") + "$"):
        qv.read_sas(source)


@pytest.mark.parametrize("format", [None, "xport", "sas7bdat", "anything"])
def test_read_sas_missing_path(format, tmp_path):
    missing = str(tmp_path / "missing.sas7bdat")
    with pytest.raises(FileNotFoundError, match="^" + re.escape(f"No such file or directory: '{missing}'") + "$"):
        qv.read_sas(missing, format=format)


@pytest.mark.parametrize(
    "kwargs, name, kind",
    [
        ({"format": 1}, "format", TypeError),
        ({"encoding": 1}, "encoding", TypeError),
        ({"iterator": None}, "iterator", TypeError),
        ({"chunksize": -2}, "chunksize", OverflowError),
        ({"compression": None}, "compression", TypeError),
    ],
)
def test_read_sas_argument_types(kwargs, name, kind):
    with pytest.raises(kind, match=f"argument '{name}'"):
        qv.read_sas("missing.xpt", **kwargs)


@pytest.mark.skip(reason="needs the SAS reader")
def test_read_sas_reads_a_path_object(tmp_path):
    path = tmp_path / "data.xpt"
    path.write_bytes(xport_file({"A": [1.0, 2.0], "B": [3.0, 4.0]}))
    out = qv.read_sas(path)
    assert list(out.columns) == ["A", "B"] and out["A"].tolist() == [1.0, 2.0]
    indexed = qv.read_sas(str(path), index="A", format="xport")
    assert list(indexed.columns) == ["B"] and list(indexed.index) == [1.0, 2.0]
    with pytest.raises(TypeError, match="index"):
        qv.read_sas(path, index=0)


def test_read_spss_always_refuses(tmp_path):
    text = "read_spss (no native .sav reader yet) is not supported by quorvin yet"
    for source in (tmp_path / "missing.sav", "x.sav", io.BytesIO(b"")):
        with pytest.raises(NotImplementedError, match="^" + re.escape(text) + "$"):
            qv.read_spss(source, usecols=["a"], convert_categoricals=False, dtype_backend="numpy")
    with pytest.raises(TypeError, match="argument 'convert_categoricals'"):
        qv.read_spss("x.sav", convert_categoricals="yes")


def ibm_float(x):
    """An 8-byte IBM hexadecimal float, as SAS transport files hold numbers."""
    if x == 0:
        return bytes(8)
    sign, x, exponent = (0x80 if x < 0 else 0), abs(x), 0
    while x >= 1:
        x, exponent = x / 16, exponent + 1
    while x < 1 / 16:
        x, exponent = x * 16, exponent - 1
    mantissa = round(x * 2**56)
    if mantissa >= 2**56:
        mantissa, exponent = mantissa // 16, exponent + 1
    return bytes([sign | (exponent + 64)]) + mantissa.to_bytes(7, "big")


def xport_file(columns):
    """A SAS XPORT (version 5) file of numeric columns."""
    def record(text):
        return text.encode("ascii").ljust(80)

    def pad(data):
        return data + b" " * (-len(data) % 80)

    stamp = "01JAN24:00:00:00"
    out = record("HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!" + "0" * 30)
    out += record("SAS     SAS     SASLIB  9.1     LINUX   " + " " * 24 + stamp)
    out += record(stamp)
    out += record("HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!" + "000000000000000001600000000140")
    out += record("HEADER RECORD*******DSCRPTR HEADER RECORD!!!!!!!" + "0" * 30)
    out += record("SAS     DATA    SASDATA 9.1     LINUX   " + " " * 24 + stamp)
    out += record(stamp + " " * 16 + " " * 40 + "DATA    ")
    out += record(f"HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000{len(columns):04d}" + "0" * 20)
    names = b""
    for i, name in enumerate(columns):
        names += (
            (1).to_bytes(2, "big") + bytes(2) + (8).to_bytes(2, "big") + (i + 1).to_bytes(2, "big")
            + name.encode().ljust(8) + b" " * 40 + b" " * 8 + bytes(8) + b" " * 8 + bytes(4)
            + (8 * i).to_bytes(4, "big") + bytes(52)
        )
    out += pad(names)
    out += record("HEADER RECORD*******OBS     HEADER RECORD!!!!!!!" + "0" * 30)
    rows = b"".join(ibm_float(v) for row in zip(*columns.values()) for v in row)
    return out + pad(rows)
