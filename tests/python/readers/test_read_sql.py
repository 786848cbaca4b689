import math
import sqlite3

import numpy as np
import pytest

import quorvin as q


@pytest.fixture
def con():
    c = sqlite3.connect(":memory:")
    c.execute("CREATE TABLE t (n INTEGER, s TEXT, x REAL)")
    c.executemany("INSERT INTO t VALUES (?, ?, ?)", [(i, "abcde"[i], i / 2) for i in range(5)])
    c.commit()
    yield c
    c.close()


class FakeConnection:
    """A DB-API connection that records what it is asked and answers fixed rows."""

    def __init__(self, description, rows):
        self.description = description
        self.rows = rows
        self.calls = []

    def cursor(self):
        self.calls.append("cursor")
        return self

    def execute(self, *args):
        self.calls.append(("execute",) + args)

    def fetchall(self):
        return self.rows


def days(series):
    return [str(v)[:10] for v in series.to_numpy().astype("datetime64[D]")]


def test_reads_a_statement_over_an_in_memory_database():
    df = q.read_sql("SELECT 1 AS a, 'x' AS b", ":memory:")
    assert list(df.columns) == ["a", "b"]
    assert str(df["a"].dtype) == "int64" and str(df["b"].dtype) == "object"
    assert list(df.index) == [0] and list(df["b"]) == ["x"]


@pytest.mark.parametrize("reader", [q.read_sql, q.read_sql_query])
def test_statement_readers_agree(con, reader):
    df = reader("SELECT n, s, x FROM t WHERE n >= ? ORDER BY n", con, params=(3,))
    assert list(df["n"]) == [3, 4] and list(df["s"]) == ["d", "e"] and list(df["x"]) == [1.5, 2.0]
    assert list(df.index) == [0, 1]


def test_missing_values_and_repeated_names(con):
    df = q.read_sql("SELECT NULL AS a, n AS b, n AS b FROM t WHERE n < 2 UNION ALL SELECT 1, NULL, 0", con)
    assert list(df.columns) == ["a", "b", "b"]
    assert str(df.iloc[:, 1].dtype) == "float64"
    assert math.isnan(list(df.iloc[:, 1])[2]) and list(df.iloc[:, 2]) == [0, 1, 0]


@pytest.mark.parametrize(
    "chunksize, sizes",
    [(2, [2, 2, 1]), (5, [5]), (7, [5]), (1, [1, 1, 1, 1, 1]), (0, [0])],
)
def test_chunks(con, chunksize, sizes):
    frames = q.read_sql("SELECT n FROM t ORDER BY n", con, chunksize=chunksize)
    assert not isinstance(frames, q.DataFrame)
    frames = list(frames)
    assert [len(f) for f in frames] == sizes
    for f in frames:
        assert list(f.index) == list(range(len(f))) and list(f.columns) == ["n"]
    if chunksize:
        assert [v for f in frames for v in f["n"]] == [0, 1, 2, 3, 4]


def test_chunks_of_no_rows_give_one_empty_frame(con):
    frames = list(q.read_sql("SELECT n FROM t WHERE n > 99", con, chunksize=2))
    assert len(frames) == 1 and frames[0].shape == (0, 1)


@pytest.mark.parametrize("kwargs", [{}, {"chunksize": 2}])
def test_statement_without_result_set_gives_an_empty_frame(con, kwargs):
    df = q.read_sql("UPDATE t SET n = n + 1", con, **kwargs)
    assert isinstance(df, q.DataFrame) and df.shape == (0, 0)


def test_connection_texts(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name in ("rel.db", "bare.db"):
        c = sqlite3.connect(tmp_path / name)
        c.execute("CREATE TABLE t (v TEXT)")
        c.execute("INSERT INTO t VALUES (?)", (name,))
        c.commit()
        c.close()
    absolute = tmp_path / "rel.db"
    assert str(absolute).startswith("/")
    cases = {"sqlite:///rel.db": "rel.db", "sqlite:///" + str(absolute): "rel.db", "bare.db": "bare.db"}
    for text, expected in cases.items():
        assert list(q.read_sql("SELECT v FROM t", text)["v"]) == [expected], text


def test_read_sql_table_quotes_the_name(con):
    for name in ['we"ird', 't"; DROP TABLE t; --']:
        quoted = '"' + name.replace('"', '""') + '"'
        con.execute(f"CREATE TABLE {quoted} (v INTEGER)")
        con.execute(f"INSERT INTO {quoted} VALUES (7)")
        assert list(q.read_sql_table(name, con)["v"]) == [7]
    assert len(q.read_sql_table("t", con)) == 5


def test_read_sql_table_name_is_never_sql_text(con):
    with pytest.raises(sqlite3.OperationalError, match="no such table"):
        q.read_sql_table("t; DROP TABLE t", con)
    with pytest.raises(sqlite3.OperationalError, match="no such table"):
        q.read_sql_table('t" UNION SELECT 1, 2, 3 --', con)
    assert len(q.read_sql_table("t", con)) == 5


def test_index_col_and_dtype(con):
    df = q.read_sql("SELECT s, n FROM t ORDER BY n", con, index_col="s", dtype={"n": "float64"})
    assert list(df.columns) == ["n"] and list(df.index) == list("abcde")
    assert str(df["n"].dtype) == "float64"


def test_parse_dates(con):
    con.execute("CREATE TABLE d (txt TEXT, secs INTEGER)")
    con.executemany("INSERT INTO d VALUES (?, ?)", [("2020-01-02", 0), ("not a date", 86400)])
    df = q.read_sql("SELECT * FROM d", con, parse_dates=["txt", "secs"])
    assert str(df["txt"].dtype) == "datetime64[ns]" and str(df["secs"].dtype) == "datetime64[ns]"
    assert days(df["txt"]) == ["2020-01-02", "NaT"]
    assert list(np.isnat(df["txt"].to_numpy())) == [False, True]
    assert list(df["secs"].to_numpy().astype("int64")) == [0, 86_400 * 10**9]

    # A dict of conversion keywords without "errors" keeps the column when the conversion fails.
    kept = q.read_sql("SELECT * FROM d", con, parse_dates={"txt": {"format": "%Y-%m-%d"}})
    assert list(kept["txt"]) == ["2020-01-02", "not a date"]
    ignored = q.read_sql("SELECT * FROM d", con, parse_dates={"txt": {"format": "%Y-%m-%d", "errors": "ignore"}})
    assert list(ignored["txt"]) == ["2020-01-02", "not a date"]
    with pytest.raises(ValueError):
        q.read_sql("SELECT * FROM d", con, parse_dates={"txt": {"format": "%Y-%m-%d", "errors": "raise"}})
    one = q.read_sql("SELECT * FROM d", con, parse_dates="secs")
    assert str(one["secs"].dtype) == "datetime64[ns]" and str(one["txt"].dtype) == "object"

    units = q.read_sql("SELECT * FROM d", con, parse_dates={"secs": "D"})
    assert days(units["secs"]) == ["1970-01-01", "2206-07-23"]
    with pytest.raises(TypeError):
        q.read_sql("SELECT * FROM d", con, parse_dates={"secs": 5})


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"columns": ["n"]}, NotImplementedError, "read_sql(columns=...) is not supported by quorvin yet"),
        ({"coerce_float": False}, NotImplementedError, "read_sql(coerce_float=...) is not supported by quorvin yet"),
        ({"coerce_float": None}, NotImplementedError, "read_sql(coerce_float=...) is not supported by quorvin yet"),
        ({"chunksize": -1}, OverflowError, None),
        ({"chunksize": 1.5}, TypeError, None),
    ],
)
@pytest.mark.parametrize("reader", [q.read_sql, q.read_sql_query, q.read_sql_table])
def test_keyword_refusals_come_before_any_database_call(reader, kwargs, exc, text):
    fake = FakeConnection([("n",)], [(1,)])
    with pytest.raises(exc) as info:
        reader("t", fake, **kwargs)
    if text is not None:
        assert info.value.args == (text,)
    assert fake.calls == []


def test_accepted_keywords(con):
    df = q.read_sql("SELECT n FROM t", con, coerce_float=True, dtype=None, params=None, parse_dates=None, chunksize=None)
    assert len(df) == 5


def test_any_db_api_connection():
    fake = FakeConnection([("a", None), ("b", None)], [(1, "x", "ignored"), (2, None)])
    df = q.read_sql("SELECT whatever", fake, params=[9])
    assert fake.calls == ["cursor", ("execute", "SELECT whatever", [9])]
    assert list(df["a"]) == [1, 2] and list(df["b"]) == ["x", None]


@pytest.mark.parametrize(
    "description, rows, exc",
    [
        ([("a",), ("b",)], [(1,)], IndexError),
        ([(5,)], [(1,)], TypeError),
        ([("a",)], [(object(),)], TypeError),
    ],
)
def test_bad_driver_answers(description, rows, exc):
    with pytest.raises(exc):
        q.read_sql("SELECT", FakeConnection(description, rows))


def test_argument_types_and_driver_errors(con):
    with pytest.raises(TypeError, match="sql"):
        q.read_sql(b"SELECT 1", con)
    with pytest.raises(TypeError, match="table_name"):
        q.read_sql_table(1, con)
    with pytest.raises(sqlite3.OperationalError):
        q.read_sql("SELECT nope FROM t", con)
