import sqlite3

import pytest

import quorvin as qv


def table_sql(con, name):
    return con.execute("SELECT sql FROM sqlite_master WHERE name=?", (name,)).fetchone()[0]


def rows(con, name):
    return con.execute(f'SELECT * FROM "{name}"').fetchall()


@pytest.fixture
def con():
    c = sqlite3.connect(":memory:")
    yield c
    c.close()


def test_new_table_columns_types_and_count(con):
    df = qv.DataFrame({"a": [1, 2], "b": [1.5, 2.5]})
    assert df.to_sql("t", con) == 2
    assert table_sql(con, "t") == 'CREATE TABLE "t" ("index" TEXT, "a" INTEGER, "b" REAL)'
    assert rows(con, "t") == [("0", 1, 1.5), ("1", 2, 2.5)]
    with pytest.raises(ValueError, match=r"^Table 't' already exists\.$"):
        df.to_sql("t", con)


def test_types_by_dtype(con):
    df = qv.DataFrame(
        {
            "i": [1, 2],
            "f": [0.5, None],
            "s": ["x", "y"],
            "bo": [True, False],
            "ni": qv.Series([1, None], dtype="Int64"),
        }
    )
    df.to_sql("t", con, index=False)
    assert table_sql(con, "t") == 'CREATE TABLE "t" ("i" INTEGER, "f" REAL, "s" TEXT, "bo" INTEGER, "ni" TEXT)'
    assert rows(con, "t") == [(1, 0.5, "x", 1, "1"), (2, None, "y", 0, None)]


@pytest.mark.parametrize(
    "index_name, index_label, expected",
    [(None, None, "index"), ("k", None, "k"), ("k", "lab", "lab"), (None, "lab", "lab")],
)
def test_index_column_name(con, index_name, index_label, expected):
    df = qv.DataFrame({"a": [1]})
    if index_name is not None:
        df.index.name = index_name
    df.to_sql("t", con, index_label=index_label)
    assert table_sql(con, "t") == f'CREATE TABLE "t" ("{expected}" TEXT, "a" INTEGER)'


def test_if_exists_modes(con):
    qv.DataFrame({"a": [1]}).to_sql("t", con)
    assert qv.DataFrame({"a": [2, 3]}).to_sql("t", con, if_exists="append") == 2
    assert rows(con, "t") == [("0", 1), ("0", 2), ("1", 3)]
    qv.DataFrame({"x": [9.5]}).to_sql("t", con, if_exists="replace")
    assert table_sql(con, "t") == 'CREATE TABLE "t" ("index" TEXT, "x" REAL)'
    assert rows(con, "t") == [("0", 9.5)]
    message = "Unknown if_exists option: 'Append'. Valid options: 'fail', 'replace', 'append'."
    with pytest.raises(ValueError) as info:
        qv.DataFrame({"x": [1.0]}).to_sql("t", con, if_exists="Append")
    assert str(info.value) == message
    # On a missing table the option is not examined.
    assert qv.DataFrame({"x": [1.0]}).to_sql("u", con, if_exists="Append") == 1


def test_failed_replace_keeps_the_old_table(con):
    qv.DataFrame({"a": [1, 2]}).to_sql("t", con)
    bad = qv.DataFrame({"a": [object(), 2]})
    with pytest.raises(sqlite3.Error):
        bad.to_sql("t", con, if_exists="replace")
    assert table_sql(con, "t") == 'CREATE TABLE "t" ("index" TEXT, "a" INTEGER)'
    assert rows(con, "t") == [("0", 1), ("1", 2)]
    assert not con.in_transaction
    # The connection stays usable for the next write.
    qv.DataFrame({"a": [5]}).to_sql("t", con, if_exists="replace")
    assert rows(con, "t") == [("0", 5)]


def test_empty_frame_creates_and_returns_zero(con):
    df = qv.DataFrame({"a": qv.Series([], dtype="int64")})
    assert df.to_sql("t", con) == 0
    assert rows(con, "t") == []


def test_quotes_in_names_are_doubled_and_values_are_parameters(con):
    df = qv.DataFrame({'c"x': ["'); DROP TABLE t; --"]})
    df.to_sql('ta"b', con, index=False)
    assert table_sql(con, 'ta"b') == 'CREATE TABLE "ta""b" ("c""x" TEXT)'
    assert con.execute('SELECT * FROM "ta""b"').fetchall() == [("'); DROP TABLE t; --",)]


def test_connection_text(tmp_path):
    path = tmp_path / "data.db"
    assert qv.DataFrame({"a": [1, 2]}).to_sql("t", f"sqlite:///{path}") == 2
    with sqlite3.connect(path) as c:
        assert rows(c, "t") == [("0", 1), ("1", 2)]
    # "sqlite://" alone opens sqlite3's temporary database.
    assert qv.DataFrame({"a": [1]}).to_sql("t", "sqlite://") == 1


class Recorder:
    """A DB-API connection without commit that records every statement."""

    def __init__(self):
        self.calls = []

    def cursor(self):
        return self

    def execute(self, sql, params=()):
        self.calls.append(("execute", sql, params))
        return self

    def fetchone(self):
        return None

    def executemany(self, sql, seq):
        self.calls.append(("executemany", sql, list(seq)))
        return self

    rowcount = -1


def test_generic_connection_without_commit():
    rec = Recorder()
    assert qv.DataFrame({"a": [1]}).to_sql("t", rec) == -1
    assert [c[0] for c in rec.calls] == ["execute", "execute", "executemany"]
    assert rec.calls[0][2] == ("t",)
    assert rec.calls[2][1] == 'INSERT INTO "t" ("index", "a") VALUES (?, ?)'
    assert rec.calls[2][2] == [(0, 1)]


@pytest.mark.parametrize("kw", ["schema", "dtype", "method"])
def test_refused_keywords_touch_nothing(kw):
    rec = Recorder()
    with pytest.raises(NotImplementedError, match=rf"^to_sql\({kw}=\.\.\.\) is not supported by quorvin yet$"):
        qv.DataFrame({"a": [1]}).to_sql("t", rec, **{kw: 1})
    assert rec.calls == []


def test_series_to_sql(con):
    assert qv.Series([1, 2]).to_sql("t", con) == 2
    assert table_sql(con, "t") == 'CREATE TABLE "t" ("index" TEXT, "t" INTEGER)'
    qv.Series([1.5], name="v").to_sql("u", con, index=False)
    assert table_sql(con, "u") == 'CREATE TABLE "u" ("v" REAL)'
