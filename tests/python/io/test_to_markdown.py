import io

import pytest

import quorvin as q

NOT_SUPPORTED = " is not supported by quorvin yet"


@pytest.fixture
def frame():
    return q.DataFrame({"a": [1, 22], "b": ["x|y", "z"]})


def test_table_text(frame):
    assert frame.to_markdown() == (
        "|     |   a | b    |\n"
        "|----:|----:|:-----|\n"
        "|   0 |   1 | x\\|y |\n"
        "|   1 |  22 | z    |"
    )
    assert frame.to_markdown(index=False) == (
        "|   a | b    |\n|----:|:-----|\n|   1 | x\\|y |\n|  22 | z    |"
    )


def test_empty_frames():
    assert q.DataFrame({}).to_markdown() == "|     |\n|----:|"
    assert q.DataFrame({}).to_markdown(index=False) == ""


def test_widths_count_characters():
    text = q.DataFrame({"é": ["ü"]}).to_markdown(index=False)
    assert text == "| é   |\n|:----|\n| ü   |"


@pytest.mark.parametrize("mode", ["wt", "w", "at", "a"])
def test_modes_without_target_return_text(frame, mode):
    assert frame.to_markdown(mode=mode) == frame.to_markdown()


def test_write_and_append(frame, tmp_path):
    path = tmp_path / "t.md"
    path.write_text("old\n")
    assert frame.to_markdown(str(path), mode="w") is None
    assert path.read_text() == frame.to_markdown()
    assert frame.to_markdown(str(path), mode="a") is None
    assert frame.to_markdown(path, mode="at") is None
    assert path.read_text() == frame.to_markdown() * 3
    buf = io.StringIO()
    assert frame.to_markdown(buf) is None
    assert buf.getvalue() == frame.to_markdown()


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda f: f.to_markdown(mode="x"), "DataFrame.to_markdown(mode=...)"),
        (lambda f: f.to_markdown(mode="wb"), "DataFrame.to_markdown(mode=...)"),
        (lambda f: f.to_markdown(mode="x", storage_options={}), "DataFrame.to_markdown(mode=...)"),
        (lambda f: f.to_markdown(storage_options={}), "DataFrame.to_markdown(storage_options=...)"),
        (
            lambda f: f.to_markdown(tablefmt=None, floatfmt="g"),
            "DataFrame.to_markdown(tablefmt=...), a keyword dizuro passes to tabulate,",
        ),
        (
            lambda f: q.Series([1]).to_markdown(mode="x"),
            "DataFrame.to_markdown(mode=...)",
        ),
        (
            lambda f: q.Series([1]).to_markdown(headers="keys"),
            "DataFrame.to_markdown(headers=...), a keyword dizuro passes to tabulate,",
        ),
    ],
)
def test_refusals(frame, call, message, tmp_path):
    with pytest.raises(NotImplementedError) as info:
        call(frame)
    assert str(info.value) == message + NOT_SUPPORTED


def test_refusal_writes_nothing(frame, tmp_path):
    path = tmp_path / "t.md"
    with pytest.raises(NotImplementedError):
        frame.to_markdown(str(path), floatfmt="g")
    assert not path.exists()


def test_argument_types(frame):
    with pytest.raises(TypeError, match="mode"):
        frame.to_markdown(mode=None)
    with pytest.raises(TypeError, match="index"):
        frame.to_markdown(index=None)


def test_series_columns():
    assert q.Series([1]).to_markdown().splitlines()[0] == "|     |   0 |"
    assert q.Series([1], name="x").to_markdown().splitlines()[0] == "|     |   x |"
