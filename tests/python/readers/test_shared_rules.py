"""One rule on every path: file failures of the writers, and the argument checks the
readers share."""
import io

import pytest

import quorvin as qv

FRAME = qv.DataFrame({"a": [1, 2]})


def _plot():
    return qv.Series([1.0, 2.0], name="a").hist()


# Each writer given a path in a missing folder, then a folder as the file.
WRITERS = [
    ("PlotResult.save", lambda p: _plot().save(str(p))),
    ("to_latex", lambda p: FRAME.to_latex(p)),
    ("to_csv", lambda p: FRAME.to_csv(p)),
    ("to_pickle", lambda p: qv.to_pickle([1, 2], p)),
]


@pytest.mark.parametrize("name,write", WRITERS, ids=[w[0] for w in WRITERS])
def test_writer_file_failures_map_like_the_readers(tmp_path, name, write):
    with pytest.raises(FileNotFoundError) as info:
        write(tmp_path / "missing" / "out.txt")
    assert info.value.args == ("No such file or directory (os error 2)",)
    # Any other system failure is a plain OSError, never one of its subclasses.
    with pytest.raises(OSError) as info:
        write(tmp_path)
    assert type(info.value) is OSError
    assert info.value.args == ("Is a directory (os error 21)",)


def test_to_latex_targets():
    text = FRAME.to_latex()
    buf = io.StringIO()
    assert FRAME.to_latex(buf) is None
    assert buf.getvalue() == text


DICT_ARGS = [
    (lambda: qv.read_html("<table></table>", attrs=1), "attrs"),
    (lambda: qv.read_xml("<r><a/></r>", namespaces=[]), "namespaces"),
    (lambda: qv.read_feather("x.feather", storage_options=1), "storage_options"),
    (lambda: qv.read_stata("x.dta", storage_options="s"), "storage_options"),
    (lambda: qv.ExcelFile("x.xlsx", storage_options=1), "storage_options"),
    (lambda: qv.ExcelFile("x.xlsx", engine_kwargs=[]), "engine_kwargs"),
    (lambda: qv.ExcelWriter("x.xlsx", engine_kwargs=1), "engine_kwargs"),
    (lambda: qv.read_gbq("q", configuration=1), "configuration"),
]


@pytest.mark.parametrize("call,name", DICT_ARGS)
def test_dict_arguments_refuse_other_kinds(call, name):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(f"argument '{name}': ")
    assert str(info.value).endswith("object cannot be converted to 'PyDict'")


@pytest.mark.parametrize(
    "kwargs,text",
    [
        ({"colspecs": "ab"}, "argument 'colspecs': Can't extract `str` to `Vec`"),
        ({"widths": 5}, "argument 'widths': 'int' object cannot be converted to 'Sequence'"),
        ({"colspecs": [[0, 1]]}, "argument 'colspecs': 'list' object cannot be converted to 'PyTuple'"),
    ],
)
def test_read_fwf_sequence_arguments(kwargs, text):
    with pytest.raises(TypeError) as info:
        qv.read_fwf(io.StringIO("a b\n"), **kwargs)
    assert str(info.value) == text


@pytest.mark.parametrize(
    "values,unit,ns",
    [
        ([1, 2], "s", [10**9, 2 * 10**9]),
        ([1.5, -0.25], "s", [1_500_000_000, -250_000_000]),
        ([3], "ms", [3_000_000]),
        ([7], None, [7]),
    ],
)
def test_datetime_and_timedelta_read_counts_alike(values, unit, ns):
    kwargs = {} if unit is None else {"unit": unit}
    as_dates = qv.to_datetime(qv.Series(values), **kwargs)
    as_durations = qv.to_timedelta(qv.Series(values), **kwargs)
    assert as_dates.astype("int64").tolist() == ns
    assert as_durations.astype("int64").tolist() == ns


@pytest.mark.parametrize("convert", [qv.to_datetime, qv.to_timedelta])
def test_counts_out_of_range_fail_or_coerce(convert):
    with pytest.raises(ValueError, match=r"cannot convert input 100000000000000000 with the unit 'D', at position 1$"):
        convert(qv.Series([1, 10**17]), unit="D")
    coerced = convert(qv.Series([1.0, 1e17, float("nan")]), unit="D", errors="coerce")
    assert coerced.isna().tolist() == [False, True, True]


def test_read_xml_xpath_refusal_shows_invisible_characters():
    # The refusal writes the xpath in the system's quoted form, so an invisible character
    # in it can be seen.
    with pytest.raises(NotImplementedError) as err:
        qv.read_xml("<r><a>1</a></r>", xpath="//a\u200bb")
    assert str(err.value) == 'read_xml(xpath="//a\\u{200b}b") is not supported by quorvin yet'
