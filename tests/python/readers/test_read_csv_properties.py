# Seeded random checks of read_csv: chunked reads agree with the whole read, written frames
# read back unchanged, and no keyword combination ends in anything but a DataFrame or an
# ordinary exception.
import io
import math
import random
import warnings

import pytest

import quorvin as qv

ORDINARY = (ValueError, TypeError, KeyError, IndexError, NotImplementedError, OverflowError)


def plain(value):
    """Missing values of every kind as None, so they compare equal."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return None
    if type(value).__name__ in ("NaTType", "NAType"):
        return None
    return value


def rows_of(df):
    return [[plain(v) for v in df.iloc[:, j].tolist()] for j in range(len(df.columns))]


# ---- chunks against the whole read ----

QUOTED = ["x", "y z", "a,b", 'q"t', "l\nf", "l\r\nf", " s ", "#h", "1;2"]


def chunk_case(rng):
    sep = rng.choice([",", ",", ";", "::", r"\s+"])
    join = {",": ",", ";": ";", "::": "::", r"\s+": rng.choice([" ", "  ", "\t "])}[sep]
    ncol = rng.randint(1, 4)
    kinds = [rng.choice(["int", "float", "text"]) for _ in range(ncol)]
    header = rng.random() < 0.7
    eol = rng.choice(["\n", "\r\n"])

    def field(kind):
        if kind == "int":
            return str(rng.randint(-50, 50))
        if kind == "float":
            return repr(round(rng.uniform(-10, 10), 3))
        word = rng.choice(QUOTED)
        if sep == r"\s+" and any(c.isspace() for c in word):
            word = "w"
        if sep == "::":  # a pattern splits quoted fields too
            word = word.replace(":", "").replace("\n", "").replace("\r", "")
        return '"' + word.replace('"', '""') + '"'

    lines = [join.join(f"c{i}" for i in range(ncol))] if header else []
    for _ in range(rng.randint(0, 10)):
        if rng.random() < 0.15:
            lines.append("")
        if rng.random() < 0.15:
            lines.append("# note, here")
        lines.append(join.join(field(k) for k in kinds))
    text = eol.join(lines) + (eol if rng.random() < 0.8 else "")
    kwargs = {"comment": "#"}
    if sep != ",":
        kwargs["sep"] = sep
    if sep == "::":
        kwargs["engine"] = "python"
    if not header:
        kwargs["header"] = None
    if rng.random() < 0.3 and kinds[0] == "int":
        kwargs["index_col"] = 0
    if rng.random() < 0.2:
        kwargs["skipfooter"] = rng.randint(0, 3)
    if rng.random() < 0.2:
        kwargs["skiprows"] = rng.choice([1, 2, [1], [0, 2], lambda i: i == 2])
    if rng.random() < 0.15 and sep in (",", ";"):
        kwargs["skip_blank_lines"] = False
    if rng.random() < 0.1:
        kwargs["nrows"] = rng.randint(0, 5)
        kwargs.pop("skipfooter", None)  # the whole read counts its footer inside nrows
    return text, kwargs


@pytest.mark.parametrize("seed", range(4))
def test_chunks_concatenate_to_the_whole_read(seed):
    rng = random.Random(seed)
    compared = 0
    for _ in range(75):
        text, kwargs = chunk_case(rng)
        try:
            whole = qv.read_csv(io.StringIO(text), **kwargs)
        except ORDINARY:
            continue
        compared += 1
        for chunksize in (1, 2, 3, 7, 1000):
            chunks = list(qv.read_csv(io.StringIO(text), chunksize=chunksize, **kwargs))
            context = (text, kwargs, chunksize)
            assert chunks, context
            assert all([str(c) for c in chunk.columns] == [str(c) for c in whole.columns] for chunk in chunks), context
            labels = [plain(x) for chunk in chunks for x in list(chunk.index)]
            assert labels == [plain(x) for x in list(whole.index)], context
            joined = [sum((rows_of(chunk)[j] for chunk in chunks), []) for j in range(len(whole.columns))]
            assert joined == rows_of(whole), context
    assert compared > 50


# ---- to_csv and back ----

PIECES = ["a", "Z", ",", '"', "\n", "\r\n", " ", ";", "'", "é", "#"]


def text_value(rng):
    return rng.choice("abxyz") + "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 6)))


def random_frame(rng):
    n = rng.randint(1, 8)
    columns = {}
    for j in range(rng.randint(1, 4)):
        kind = rng.choice(["int", "float", "text", "bool", "float_na", "text_na"])
        if kind == "int":
            values = [rng.randint(-(2**62), 2**62) for _ in range(n)]
        elif kind == "float":
            # Up to 12 significant digits: the reader rounds these exactly.
            values = [float(f"{rng.uniform(-1, 1) * 10 ** rng.randint(-5, 12):.12g}") for _ in range(n)]
        elif kind == "float_na":
            values = [round(rng.uniform(-5, 5), 4) if rng.random() < 0.6 else float("nan") for _ in range(n)]
        elif kind == "text":
            values = [text_value(rng) for _ in range(n)]
        elif kind == "text_na":
            values = [text_value(rng) if rng.random() < 0.6 else None for _ in range(n)]
            values[0] = values[0] or "abc"
        else:
            values = [rng.random() < 0.5 for _ in range(n)]
        columns[rng.choice([f"c{j}", f'c,{j}"', f"c\n{j}"])] = values
    return qv.DataFrame(columns)


@pytest.mark.parametrize("seed", range(3))
def test_written_frames_read_back_unchanged(seed):
    rng = random.Random(seed)
    for _ in range(100):
        df = random_frame(rng)
        with_index = rng.random() < 0.5
        text = df.to_csv(index=with_index)
        back = qv.read_csv(io.StringIO(text), index_col=0 if with_index else None)
        context = (text, list(df.columns))
        assert list(back.columns) == list(df.columns), context
        assert [str(back[c].dtype) for c in back.columns] == [str(df[c].dtype) for c in df.columns], context
        assert rows_of(back) == rows_of(df), context
        assert list(back.index) == list(df.index), context


# ---- any keyword combination: a frame or an ordinary exception ----

FIELDS = ["1", "-2", "3.5", "x", "", '"q,1"', '"a""b"', '"l\nf"', "NA", "#c", "1,000", "2,5", "2020-01-01",
          "True", " s", "\\,", "'", "9223372036854775808", "-1", "18446744073709551615"]

CHOICES = {
    "sep": [",", ";", "\t", "::", r"\s+", "|", "", "ab", "é", None, ",,"],
    "quotechar": ['"', "'", "", "ab", None, "|"],
    "escapechar": ["\\", None, "", '"'],
    "skiprows": [0, 1, 2, 10, [0], [1, 2], [], lambda i: i % 2 == 1, (0,), {1}, -1, [-1], None, 1.5],
    "skip_blank_lines": [True, False],
    "na_values": [["x"], "NA", 3, [3.5], {"a": ["x"]}, {0: 1}, [], None, {"a": None}],
    "dtype": ["str", "int8", "float32", {"a": "Int8"}, {"0": "category"}, {0: "category"}, "category",
              {"a": "string"}, "string", {"b": "uint64"}, "float64", "bogus", {"a": "datetime64[ns]"}, object,
              {"a": bool}, "int64"],
    "usecols": [["a"], [0], [0, 1], lambda n: True, lambda n: n == "a", "a", ["zz"], [5], [], None],
    "names": [["a", "b"], ["a", "b", "c"], ["a"], ["a", "a"], [], None],
    "header": [0, None, 1, [0, 1], [0], "infer", 5, [0, 2]],
    "index_col": [0, 1, None, False, [0, 1], "a", [], [0], 5, -1, ["a", 0]],
    "nrows": [0, 1, 2, None, 100],
    "skipfooter": [0, 1, 2, 10, None, -1],
    "parse_dates": [True, False, ["a"], ["zz"], None, [0]],
    "converters": [{"a": str}, {0: len}, {"a": int}, {5: str}, None, {}],
    "thousands": [",", ".", None, " "],
    "decimal": [".", ",", None],
    "comment": ["#", None],
    "on_bad_lines": ["error", "skip", None, "bogus"],
    "keep_default_na": [True, False],
    "date_format": [None, "%Y-%m-%d", {"a": "%Y"}],
    "dayfirst": [True, False],
    "true_values": [["x"], None],
    "lineterminator": [None, "~", "\n"],
    "doublequote": [True, False],
    "skipinitialspace": [True, False],
    "encoding": [None, "latin-1", "utf-8-sig"],
    "chunksize": [None, 1, 2, 3],
}


def random_text(rng):
    ncol = rng.randint(1, 4)
    lines = []
    for _ in range(rng.randint(1, 7)):
        n = ncol if rng.random() < 0.85 else rng.randint(0, ncol + 2)
        join = rng.choice([",", ",", ",", ";", "\t", "|", "::"])
        lines.append(join.join(rng.choice(FIELDS) for _ in range(n)))
        if rng.random() < 0.1:
            lines.append(rng.choice(["", "# comment"]))
    eol = rng.choice(["\n", "\r\n"])
    return eol.join(lines) + rng.choice(["", eol])


@pytest.mark.parametrize("seed", range(4))
def test_keyword_combinations_give_a_frame_or_an_ordinary_error(seed, capfd):
    rng = random.Random(seed)
    keys = sorted(CHOICES)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(250):
            text = random_text(rng)
            kwargs = {k: rng.choice(CHOICES[k]) for k in rng.sample(keys, rng.randint(0, 6))}
            try:
                result = qv.read_csv(text.encode(), **kwargs)
                frames = [result] if isinstance(result, qv.DataFrame) else list(result)
                assert all(isinstance(f, qv.DataFrame) for f in frames), (text, kwargs)
            except ORDINARY:
                pass
    capfd.readouterr()  # the "warn" mode's lines


def test_every_float_reads_back_exactly():
    # Shortest texts of random doubles, small and large, with leading zeros after the point.
    rng = random.Random(5)
    values = [0.0004192259608825877, 0.30000000000000004, 1e-18, 2.0**63, 5e-324, 1.7976931348623157e308]
    while len(values) < 2000:
        x = rng.uniform(-1, 1) * 10.0 ** rng.randint(-30, 30)
        values.append(x)
    frame = qv.DataFrame({"x": values})
    back = qv.read_csv(io.StringIO(frame.to_csv(index=False)))
    assert back["x"].tolist() == values
    # The same texts through the whole-file road and a chunked read.
    text = "x\n" + "\n".join(repr(v) for v in values) + "\n"
    chunks = [c["x"].tolist() for c in qv.read_csv(io.StringIO(text), chunksize=700)]
    assert sum(chunks, []) == values
