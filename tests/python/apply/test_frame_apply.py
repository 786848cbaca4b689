import numpy as np
import pytest

import quorvin as qv


def _frame():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]}, index=["x", "y", "z"])


def _cols(df):
    return {c: list(df[c]) for c in df.columns}


def _series(s):
    return dict(zip(list(s.index), list(s)))


# func x axis x result_type -> the result's kind, its labels and its values
SHAPES = [
    # scalars: a Series over the column labels (axis 0) or the row labels (axis 1)
    (lambda s: s.sum(), 0, None, "Series", ["a", "b"], [6.0, 15.0]),
    (lambda s: s.sum(), 1, None, "Series", ["x", "y", "z"], [5.0, 7.0, 9.0]),
    (lambda s: s.sum(), 0, "reduce", "Series", ["a", "b"], [6.0, 15.0]),
    # lists over the rows: a Series of lists, or a frame with "expand"
    (lambda r: [1, 2], 1, None, "Series", ["x", "y", "z"], [[1, 2]] * 3),
    (lambda r: [1, 2], 1, "reduce", "Series", ["x", "y", "z"], [[1, 2]] * 3),
    (lambda r: [1, 2], 1, "expand", "DataFrame", ["x", "y", "z"], {0: [1, 1, 1], 1: [2, 2, 2]}),
    # dicts over the rows
    (lambda r: {"p": 1}, 1, None, "Series", ["x", "y", "z"], [{"p": 1}] * 3),
    # lists over the columns: of the row count, another common length, or mixed lengths
    (lambda c: [7, 8, 9], 0, None, "DataFrame", ["x", "y", "z"], {"a": [7, 8, 9], "b": [7, 8, 9]}),
    (lambda c: [7, 8], 0, None, "DataFrame", [0, 1], {"a": [7, 8], "b": [7, 8]}),
    (lambda c: [1, 2] if c.name == "a" else [1], 0, None, "Series", ["a", "b"], [[1, 2], [1]]),
    (lambda c: [7, 8, 9], 0, "reduce", "Series", ["a", "b"], [[7, 8, 9]] * 2),
    # broadcast: a scalar fills the column or row
    (lambda s: 1, 0, "broadcast", "DataFrame", ["x", "y", "z"], {"a": [1, 1, 1], "b": [1.0, 1.0, 1.0]}),
    (lambda s: [1, 2], 1, "broadcast", "DataFrame", ["x", "y", "z"], {"a": [1, 1, 1], "b": [2.0, 2.0, 2.0]}),
]


@pytest.mark.parametrize("func, axis, result_type, kind, labels, values", SHAPES)
def test_apply_shapes(func, axis, result_type, kind, labels, values):
    out = _frame().apply(func, axis=axis, result_type=result_type)
    assert type(out).__name__ == kind
    assert list(out.index) == labels
    if kind == "Series":
        assert out.name is None
        assert list(out) == values
    else:
        assert _cols(out) == values


def test_expand_dicts_keep_rows_and_first_seen_keys():
    out = _frame().apply(lambda r: {"p": 1, "q": 2} if r["a"] > 1 else {"q": 0}, axis=1, result_type="expand")
    assert list(out.columns) == ["q", "p"]
    assert list(out.index) == ["x", "y", "z"]
    assert list(out["q"]) == [0, 2, 2]
    assert np.isnan(list(out["p"])[0]) and list(out["p"])[1:] == [1.0, 1.0]


def test_series_results_over_rows_keep_the_callers_rows():
    out = _frame().apply(lambda r: qv.Series([r["a"], r["b"]], index=["p", "q"]), axis=1)
    assert list(out.index) == ["x", "y", "z"]
    assert list(out.columns) == ["p", "q"]


def test_method_name_and_axis_keyword():
    df = _frame()
    assert _series(df.apply("sum")) == _series(df.sum())
    assert _series(df.apply("sum", axis=1)) == _series(df.sum(axis=1))
    assert _series(df.apply("sum", axis="columns")) == {"x": 5.0, "y": 7.0, "z": 9.0}


def test_args_and_kwargs_reach_every_call():
    seen = []

    def f(s, k, *, m):
        seen.append((s.name, k, m))
        return 0

    _frame().apply(f, args=(1,), m=2)
    assert seen == [("a", 1, 2), ("b", 1, 2)]


def test_raw_passes_arrays():
    got = []

    def f(a):
        got.append(type(a).__name__)
        return a * 2

    out = _frame().apply(f, raw=True)
    assert got == ["ndarray", "ndarray"]
    assert list(out.index) == ["x", "y", "z"] and list(out["a"]) == [2, 4, 6]
    with pytest.raises(ValueError, match=r"^setting an array element with a sequence\.$"):
        _frame().apply(lambda a: a if a[0] == 1 else 0, raw=True)
    with pytest.raises(ValueError, match=r"^Shape of passed values is \(2, 2\), indices imply \(3, 2\)$"):
        _frame().apply(lambda a: a[:2], raw=True)
    # with broadcast, raw is not consulted
    kinds = []
    _frame().apply(lambda s: kinds.append(type(s).__name__) or 0, raw=True, result_type="broadcast")
    assert kinds == ["Series", "Series"]


@pytest.mark.parametrize("func, text", [
    (lambda s: [1, 2], "cannot broadcast result"),
    (lambda s: [[1, 2, 3]], "too many dims to broadcast"),
])
def test_broadcast_errors(func, text):
    with pytest.raises(ValueError, match=f"^{text}$"):
        _frame().apply(func, result_type="broadcast")


def test_empty_frame_probe():
    empty = _frame().iloc[:0]
    out = empty.apply(lambda s: 5)
    assert type(out).__name__ == "Series" and list(out.index) == ["a", "b"] and list(out) == [5, 5]
    raised = empty.apply(lambda s: 1 / 0)
    assert type(raised).__name__ == "DataFrame" and list(raised.columns) == ["a", "b"]
    assert type(empty.apply(lambda s: s)).__name__ == "DataFrame"
    # only ordinary exceptions are discarded by the probe

    def interrupt(s):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        empty.apply(interrupt)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"result_type": "x"}, ValueError,
     "invalid value for result_type, must be one of {None, 'reduce', 'broadcast', 'expand'}"),
    ({"by_row": True}, ValueError, "by_row=True not allowed"),
    ({"engine": "numba"}, NotImplementedError, "DataFrame.apply(engine=...) is not supported by quorvin yet"),
    ({"engine_kwargs": {}}, NotImplementedError,
     "DataFrame.apply(engine_kwargs=...) is not supported by quorvin yet"),
    ({"axis": 2}, ValueError, "No axis named 2 for object type DataFrame"),
])
def test_argument_refusals(kwargs, error, text):
    with pytest.raises(error) as info:
        _frame().apply(lambda s: 0, **kwargs)
    assert str(info.value).strip("'\"") == text


@pytest.mark.parametrize("kwargs, name", [({"raw": 1}, "raw"), ({"result_type": 1}, "result_type"),
                                          ({"args": [1]}, "args"), ({"engine": 1}, "engine")])
def test_argument_kinds(kwargs, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        _frame().apply(lambda s: 0, **kwargs)


def test_by_row_accepted_forms():
    for by_row in (False, "compat", None):
        assert list(_frame().apply(lambda s: 0, by_row=by_row)) == [0, 0]


def test_mixed_series_and_lists_over_columns_refused():
    with pytest.raises(NotImplementedError, match="mixing Series or dict results"):
        _frame().apply(lambda c: c if c.name == "a" else [1, 2, 3])


def test_duplicate_column_labels():
    df = qv.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])
    out = df.apply(lambda c: [v * 10 for v in c])
    assert list(out.columns) == ["a", "a"] and out.values.tolist() == [[10, 20], [30, 40]]
    with pytest.raises(NotImplementedError, match="sequences of another length over duplicate column names"):
        df.apply(lambda c: [1])


def test_list_of_functions_goes_to_agg_and_caller_is_unchanged():
    calls = []
    df = _frame()

    def f(s):
        calls.append(1)
        return s.max()

    df.apply([f, "sum"])
    assert _cols(df) == {"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]}


def test_func_error_propagates():
    with pytest.raises(ZeroDivisionError):
        _frame().apply(lambda s: 1 / 0)
