import re

import pytest

import quorvin as qv

NAN = float("nan")
needs_concat_and_agg = pytest.mark.skipif(
    not (hasattr(qv, "concat") and hasattr(qv.DataFrame, "agg")), reason="needs quorvin.concat and DataFrame.agg")


def cells(frame):
    return frame.to_numpy().tolist()


def data():
    return qv.DataFrame({"k": ["x", "y", "x", "y"], "c": ["p", "p", "q", "q"], "v": [1.0, 2.0, 3.0, 5.0],
                         "w": [1.0, 1.0, 1.0, 1.0]})


def test_several_index_keys_are_refused_after_the_table():
    with pytest.raises(NotImplementedError, match=re.escape(
            "DataFrame.pivot_table(margins=True) over several index keys is not supported by quorvin yet")):
        data().pivot_table(index=["k", "c"], values="v", margins=True)


@needs_concat_and_agg
def test_all_row_without_column_keys():
    out = data().pivot_table(index="k", values=["v", "w"], aggfunc="sum", margins=True)
    assert list(out.index) == ["x", "y", "All"] and out.index.name == "k"
    assert cells(out) == [[4.0, 2.0], [7.0, 2.0], [11.0, 4.0]]


@needs_concat_and_agg
@pytest.mark.parametrize(
    "aggfunc, name, expected",
    [
        ("sum", "All", [[1.0, 3.0, 4.0], [2.0, 5.0, 7.0], [3.0, 8.0, 11.0]]),
        # The corner is the mean of all values, not the mean of the cell means.
        ("mean", "Total", [[1.0, 3.0, 2.0], [2.0, 5.0, 3.5], [1.5, 4.0, 2.75]]),
    ],
)
def test_totals_row_and_column_with_a_column_key(aggfunc, name, expected):
    out = data().pivot_table(index="k", columns="c", values="v", aggfunc=aggfunc, margins=True, margins_name=name)
    assert list(out.index) == ["x", "y", name] and list(out.columns) == ["p", "q", name]
    assert cells(out) == expected


@needs_concat_and_agg
def test_totals_leave_out_rows_missing_a_value_under_dropna():
    df = qv.DataFrame({"k": ["x", "y", "x"], "v": [1.0, 2.0, NAN]})
    out = df.pivot_table(index="k", values="v", aggfunc="count", margins=True)
    assert list(out.index) == ["x", "y", "All"] and cells(out)[-1] == [2]
