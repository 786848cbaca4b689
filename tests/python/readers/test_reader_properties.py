"""Seeded random checks of the JSON readers, the compressed sources and to_datetime."""

import bz2
import datetime as dt
import gzip
import io
import json
import lzma
import math
import random
import zipfile
from fractions import Fraction

import pytest

import quorvin as qv

# What a reader may raise for bad input; anything else (the panic exception included) fails.
ORDINARY = (ValueError, TypeError, KeyError, NotImplementedError, RecursionError, IndexError)

TEXT_PIECES = ["a", "b", '"', "\\", "\n", "\t", "é", "中", "😀", " ", "'", "/", "\u2028", "0", "x"]


def random_text(rng):
    return "".join(rng.choice(TEXT_PIECES) for _ in range(rng.randint(0, 5)))


def random_columns(rng):
    rows = rng.randint(1, 5)
    columns = {}
    for j in range(rng.randint(1, 4)):
        kind = rng.choice(["int", "float", "text", "bool", "text_or_none", "int_or_none"])
        if kind == "int":
            values = [rng.randint(-(10**12), 10**12) for _ in range(rows)]
        elif kind == "float":
            values = [rng.choice([rng.uniform(-1e6, 1e6), 0.5, -2.25, None]) for _ in range(rows)]
        elif kind == "text":
            values = [random_text(rng) for _ in range(rows)]
        elif kind == "text_or_none":
            values = [rng.choice([random_text(rng), None]) for _ in range(rows)]
        elif kind == "int_or_none":
            values = [rng.choice([rng.randint(-5, 5), None]) for _ in range(rows)]
        else:
            values = [rng.choice([True, False]) for _ in range(rows)]
        columns[f"c{j}" + rng.choice(["", "é", '"q', "\\s"])] = values
    return columns


def same(a, b):
    missing = lambda v: v is None or (isinstance(v, float) and math.isnan(v))  # noqa: E731
    if missing(a) or missing(b):
        return missing(a) and missing(b)
    if isinstance(a, float) or isinstance(b, float):
        return a == b or abs(a - b) <= 1e-12 * max(abs(a), abs(b))
    return a == b


def assert_frame_holds(frame, columns, names=None):
    names = list(columns) if names is None else names
    assert list(frame.index) == list(range(len(next(iter(columns.values())))))
    assert [str(c) for c in frame.columns] == names
    for got_name, want in zip(frame.columns, columns.values()):
        got = frame[got_name].tolist()
        assert len(got) == len(want) and all(same(g, w) for g, w in zip(got, want)), (got_name, got, want)


@pytest.mark.parametrize("seed", range(4))
def test_to_json_then_read_json_gives_the_frame_back(seed, tmp_path):
    rng = random.Random(seed)
    for _ in range(25):
        columns = random_columns(rng)
        frame = qv.DataFrame(columns)
        for orient in ["records", "columns", "index", "split", "values"]:
            text = frame.to_json(orient=orient)
            back = qv.read_json(io.StringIO(text), orient=orient, dtype=False, convert_dates=False)
            names = [str(i) for i in range(len(columns))] if orient == "values" else None
            assert_frame_holds(back, columns, names)
        path = tmp_path / "rows.jsonl"
        path.write_text(frame.to_json(orient="records", lines=True), encoding="utf-8")
        assert_frame_holds(qv.read_jsonl(str(path)), columns)
        assert_frame_holds(qv.read_json(str(path), lines=True, dtype=False, convert_dates=False), columns)


def random_json(rng, depth=0):
    r = rng.random()
    if depth > 3 or r < 0.3:
        return rng.choice([1, -2, 2.5, None, True, "x", random_text(rng), 2**64, -(2**63) - 1, 1e308, []])
    if r < 0.65:
        keys = ["a", "b", "c", "0", "1", "date", "created_at"]
        return {rng.choice(keys): random_json(rng, depth + 1) for _ in range(rng.randint(0, 3))}
    return [random_json(rng, depth + 1) for _ in range(rng.randint(0, 3))]


def mutate(rng, text):
    for _ in range(rng.randint(0, 3)):
        if not text:
            break
        at = rng.randrange(len(text))
        r = rng.random()
        if r < 0.3:
            text = text[:at]  # truncated
        elif r < 0.5:
            text = text[:at] + rng.choice(["{", "[", "]", "}", ",", '"', ":", "\\", "1e999", "-", "\x00", "nan"]) + text[at:]
        elif r < 0.6:
            text = text[:at] + text[at + 1 :]
        elif r < 0.7:
            text = "[" * rng.randint(100, 20000) + text  # deep nesting
        elif r < 0.8:
            text = text.replace('"b"', '"a"')  # duplicate keys
        else:
            text = text + text
    return text


def ordinary(call):
    try:
        return call()
    except ORDINARY as e:
        return e


@pytest.mark.parametrize("seed", range(3))
def test_random_and_broken_json_gives_a_result_or_an_ordinary_error(seed, tmp_path):
    rng = random.Random(seed)
    path = tmp_path / "doc.jsonl"
    for _ in range(60):
        doc = random_json(rng)
        text = json.dumps(doc)
        if rng.random() < 0.7:
            text = mutate(rng, text)
        for orient in [None, "records", "columns", "index", "split", "values", "table"]:
            for typ in ["frame", "series"]:
                ordinary(lambda: qv.read_json(io.StringIO(text), orient=orient, typ=typ))
        ordinary(lambda: qv.read_json(io.StringIO(text), lines=True))
        ordinary(lambda: qv.read_json(io.StringIO(text), lines=True, nrows=2))
        path.write_text(text, encoding="utf-8")
        ordinary(lambda: qv.read_jsonl(str(path)))
        try:
            data = json.loads(text)
        except (ValueError, RecursionError):
            data = doc
        ordinary(lambda: qv.json_normalize(data))
        ordinary(lambda: qv.json_normalize(data, max_level=rng.randint(0, 2), sep=rng.choice([".", "", "__"])))
        ordinary(
            lambda: qv.json_normalize(
                data,
                record_path=rng.choice(["a", ["a", "b"], 0]),
                meta=rng.choice([None, "b", ["c", ["a", "b"]]]),
                errors=rng.choice(["raise", "ignore"]),
            )
        )


def zip_of(data):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("member", data)
    return buffer.getvalue()


CODECS = {"gzip": (".gz", gzip.compress), "bz2": (".bz2", bz2.compress), "xz": (".xz", lzma.compress), "zip": (".zip", zip_of)}
TEXT_READERS = {
    "read_csv": (qv.read_csv, "a,b\n1,x\n2,y\n"),
    "read_table": (qv.read_table, "a\tb\n1\tx\n2\ty\n"),
    "read_json": (qv.read_json, '[{"a":1,"b":"x"},{"a":2,"b":"y"}]'),
    "read_json lines": (lambda source, **kw: qv.read_json(source, lines=True, **kw), '{"a":1,"b":"x"}\n{"a":2,"b":"y"}\n'),
    "chunks": (lambda source, **kw: qv.concat(list(qv.read_csv(source, chunksize=1, **kw))), "a,b\n1,x\n2,y\n"),
}


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("reader", TEXT_READERS)
def test_compressed_sources_through_every_text_reader(tmp_path, codec, reader):
    read, text = TEXT_READERS[reader]
    ending, pack = CODECS[codec]
    data = pack(text.encode())
    path = tmp_path / f"data{ending}"
    path.write_bytes(data)
    for frame in (read(str(path)), read(path), read(io.BytesIO(data), compression=codec), read(data, compression=codec)):
        assert frame["a"].tolist() == [1, 2] and frame["b"].tolist() == ["x", "y"]
    # a cut stream fails with an ordinary exception of the codec or the reader
    with pytest.raises(Exception):
        read(io.BytesIO(data[: len(data) // 2]), compression=codec)


EPOCH = dt.datetime(1970, 1, 1)


def python_nanos(value):
    if value.tzinfo is not None:
        value = value.astimezone(dt.timezone.utc).replace(tzinfo=None)
    delta = value - EPOCH
    return (delta.days * 86400 + delta.seconds) * 10**9 + delta.microseconds * 1000


def converted(values, **kwargs):
    return qv.to_datetime(qv.Series(values), **kwargs).astype("int64").tolist()


def random_iso_text(rng):
    year = rng.choice([1970, 2020, 1677, 2262, 1, 9999, 1900, rng.randint(1, 9999)])
    month, day = rng.choice([1, 2, 12, 13, 0, rng.randint(1, 12)]), rng.choice([1, 28, 29, 30, 31, 0, 32])
    text = f"{year:04d}-{month:02d}-{day:02d}"
    if rng.random() < 0.7:
        text += rng.choice(["T", " "]) + f"{rng.choice([0, 23, 24, rng.randint(0, 23)]):02d}"
        text += f":{rng.choice([0, 59, 60]):02d}"
        if rng.random() < 0.7:
            text += f":{rng.choice([0, 59, 60]):02d}"
            if rng.random() < 0.5:
                text += "." + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 9)))
        if rng.random() < 0.4:
            text += rng.choice(["Z", "+01:00", "-05:30", "+14:00"])
    if rng.random() < 0.2:
        at = rng.randrange(len(text) + 1)
        text = text[:at] + rng.choice(["", " ", "x", "0", "-", ":"]) + text[at + 1 :]
    return text


@pytest.mark.parametrize("seed", range(3))
def test_to_datetime_of_iso_texts_agrees_with_python(seed):
    rng = random.Random(seed)
    for _ in range(300):
        text = random_iso_text(rng)
        (got,) = converted([text], errors="coerce", utc=True)
        try:
            want = python_nanos(dt.datetime.fromisoformat(text))
        except ValueError:
            continue  # Python refuses it: ours may read more forms
        if got is not None:
            assert got // 1000 == want // 1000, text


DIRECTIVES = ["%Y", "%m", "%d", "%H", "%M", "%S", "%f", "%y", "%b", "%B", "%p", "%I", "%a", "%A"]
CLASHES = [("%Y", "%y"), ("%b", "%B"), ("%a", "%A"), ("%H", "%I")]


@pytest.mark.parametrize("seed", range(3))
def test_to_datetime_with_a_format_agrees_with_strptime(seed):
    rng = random.Random(seed)
    for _ in range(300):
        chosen = rng.sample(DIRECTIVES, rng.randint(1, 6))
        for keep, drop in CLASHES:
            if keep in chosen and drop in chosen:
                chosen.remove(drop)
        fmt = "".join(d + rng.choice(["-", " ", "/", ":", "", "T", "  ", "."]) for d in chosen)
        moment = dt.datetime(rng.randint(1678, 2261), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                             rng.randint(0, 59), rng.randint(0, 59), rng.randint(0, 999999))
        text = moment.strftime(fmt)
        if rng.random() < 0.3:
            at = rng.randrange(len(text) + 1)
            text = text[:at] + rng.choice(["", "0", "1", " ", "x"]) + text[at + 1 :]
        (got,) = converted([text], errors="coerce", format=fmt)
        try:
            want = python_nanos(dt.datetime.strptime(text, fmt))
        except ValueError:
            continue
        if got is not None:
            assert got // 1000 == want // 1000, (fmt, text)


UNITS = {"s": 10**9, "ms": 10**6, "us": 10**3, "ns": 1, "D": 86400 * 10**9}


@pytest.mark.parametrize("seed", range(3))
def test_to_datetime_of_numbers_with_a_unit_is_exact_or_refused(seed):
    rng = random.Random(seed)
    for _ in range(300):
        unit = rng.choice(list(UNITS))
        value = rng.choice([
            rng.randint(-(10**12), 10**12), rng.randint(-(2**63), 2**63 - 1), rng.uniform(-1e10, 1e10),
            rng.choice([0.5, -0.5, 1.5e-9, 2.0**63, -(2.0**63), 1e19, math.inf, math.nan]),
            str(rng.randint(-(10**6), 10**6)), "1.5", " 7 ",
        ])
        number = value
        if isinstance(value, str):
            number = float(value) if "." in value else int(value)
        want = None
        if not (isinstance(number, float) and not math.isfinite(number)):
            exact = round(Fraction(number) * UNITS[unit])
            want = exact if -(2**63) < exact < 2**63 else None
        (got,) = converted([value], unit=unit, errors="coerce")
        if want is None:
            assert got is None, (unit, value)
            if not (isinstance(number, float) and math.isnan(number)):
                with pytest.raises(ValueError):
                    converted([value], unit=unit)
        else:
            assert got is not None and abs(got - want) <= 1, (unit, value, got, want)
