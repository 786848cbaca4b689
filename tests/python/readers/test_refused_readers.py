"""read_gbq, read_hdf and HDFStore check their arguments, then refuse."""
import re

import pytest

import quorvin as qv

GBQ = "read_gbq (no BigQuery backend) is not supported by quorvin yet"
HDF = "read_hdf (no HDF5 backend in this build) is not supported by quorvin yet"
STORE = "HDFStore (no HDF5 backend in this build) is not supported by quorvin yet"


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: qv.read_gbq("select 1"), GBQ),
        (
            lambda: qv.read_gbq(
                "select 1", project_id="p", index_col=3, col_order=[1], reauth=True, auth_local_webserver=False,
                dialect="standard", location="EU", configuration={"a": 1}, progress_bar_type=None,
                use_bqstorage_api=None, max_results=10, dtypes={},
            ),
            GBQ,
        ),
        (lambda: qv.read_hdf("/no/such/dir/store.h5"), HDF),
        (lambda: qv.read_hdf("store.h5", "k", "r", "strict", None, ["a"], 0, 5, True, 100, other=1), HDF),
        (lambda: qv.HDFStore("store.h5"), STORE),
        (lambda: qv.HDFStore("store.h5", "w", 9, "zlib", True, extra=1), STORE),
    ],
)
def test_refusals(call, text, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(NotImplementedError, match="^" + re.escape(text) + "$"):
        call()
    assert list(tmp_path.iterdir()) == []  # nothing was created


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: qv.read_gbq(5), "query"),
        (lambda: qv.read_gbq("q", project_id=1), "project_id"),
        (lambda: qv.read_gbq("q", reauth="yes"), "reauth"),
        (lambda: qv.read_gbq("q", auth_local_webserver=None), "auth_local_webserver"),
        (lambda: qv.read_gbq("q", configuration=[("a", 1)]), "configuration"),
        (lambda: qv.read_gbq("q", use_bqstorage_api=1), "use_bqstorage_api"),
        (lambda: qv.read_gbq("q", max_results="10"), "max_results"),
        (lambda: qv.read_gbq("q", dtypes=["int64"]), "dtypes"),
        (lambda: qv.read_hdf("p", key=1), "key"),
        (lambda: qv.read_hdf("p", mode=None), "mode"),
        (lambda: qv.read_hdf("p", start="0"), "start"),
        (lambda: qv.read_hdf("p", iterator=1), "iterator"),
        (lambda: qv.HDFStore("p", fletcher32="yes"), "fletcher32"),
        (lambda: qv.HDFStore("p", complevel=1.5), "complevel"),
        (lambda: qv.HDFStore("p", complib=3), "complib"),
    ],
)
def test_argument_types_are_checked_first(call, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        call()


def test_unknown_keywords_and_missing_arguments():
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'credentials'"):
        qv.read_gbq("q", credentials=None)
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        qv.read_hdf()
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        qv.HDFStore()


def test_hdfstore_is_a_class_nothing_is_an_instance_of():
    assert isinstance(qv.HDFStore, type) and qv.HDFStore.__module__ == "quorvin"
    for obj in (None, "store.h5", qv.DataFrame({"a": [1]}), object()):
        assert not isinstance(obj, qv.HDFStore)
