import tokenize

import numpy as np
import pytest

from embedded_source import load

engine = load("python_engine")


class Undefined(Exception):
    pass


class Col(np.ndarray):
    """A column stand-in: numpy semantics plus isin."""

    def isin(self, values):
        return np.isin(np.asarray(self), list(values)).view(Col)

    def to_series(self):
        return self.copy()


def col(values):
    return np.asarray(values).view(Col)


class Index:
    def __init__(self, names, levels):
        self.names = names
        self._levels = levels

    def get_level_values(self, position):
        return col(self._levels[position])

    def to_series(self):
        return col(["index-series"])


class Frame:
    def __init__(self, columns, index=None):
        self._columns = columns
        self.index = index if index is not None else Index([None], [[0, 1, 2]])

    @property
    def columns(self):
        return list(self._columns)

    def __getitem__(self, key):
        return self._columns[key]


FRAME = Frame({
    "a": col([1, 5, 2]),
    "b": col([2, 6, 1]),
    "c": col([3, 4, 5]),
    "s": col(["a@b", "`q`", "z"]),
    "my col": col([10, 20, 30]),
    7: col([0, 0, 0]),
})


def run(expr, frame=FRAME, local_values=None):
    return engine.evaluate(expr, frame, local_values or {}, Undefined)


A, B, C = np.array([1, 5, 2]), np.array([2, 6, 1]), np.array([3, 4, 5])


@pytest.mark.parametrize("expr, want", [
    ("a < b < c", (A < B) & (B < C)),
    ("a < b <= c != a", (A < B) & (B <= C) & (C != A)),
    ("not (a > 1)", ~(A > 1)),
    ("a > 1 and b > 1 or c > 4", ((A > 1) & (B > 1)) | (C > 4)),
    ("a > 1 and b > 1 and c > 3", (A > 1) & (B > 1) & (C > 3)),
    ("a in [1, 2]", np.isin(A, [1, 2])),
    ("a not in [1, 2]", ~np.isin(A, [1, 2])),
    ("[5, 9] in a", np.isin(A, [5, 9])),
    ("[5, 9] not in a", ~np.isin(A, [5, 9])),
    ("-a + b", -A + B),
    ("  a * 2  ", A * 2),
    ("a + @x", A + 10),
    ("a + @x_1", A + 1),
    ("`my col` + 1", np.array([11, 21, 31])),
    ("`my col` + `my col`", np.array([20, 40, 60])),
    ('s == "a@b"', np.array([True, False, False])),
    ("s == '`q`'", np.array([False, True, False])),
])
def test_rewrite_and_resolution(expr, want):
    got = run(expr, local_values={"x": 10, "x_1": 1})
    np.testing.assert_array_equal(np.asarray(got), want)


def test_plain_membership_for_scalars():
    assert run("1 in [1, 2]") is True
    assert run("3 not in [1, 2]") is True
    assert run("'b' in 'abc'") is True


def test_column_named_index_wins_over_the_index():
    frame = Frame({"index": col([7, 8])})
    np.testing.assert_array_equal(run("index", frame), [7, 8])
    # Without such a column, "index" is the frame's index as a series.
    np.testing.assert_array_equal(run("index", Frame({"a": col([1])})), ["index-series"])


def test_index_levels_resolve_after_columns():
    index = Index([None, "lvl", "a"], [[0, 1], [3, 4], [8, 9]])
    frame = Frame({"a": col([1, 2])}, index)
    got = run("lvl", frame)
    np.testing.assert_array_equal(got, [3, 4])
    assert got.index is index
    # A level named like a column is shadowed by the column.
    np.testing.assert_array_equal(run("a", frame), [1, 2])


def test_non_text_column_labels_are_not_names():
    with pytest.raises(Undefined, match="name 'missing' is not defined"):
        run("missing")


@pytest.mark.parametrize("expr, name", [
    ("abs(a)", "abs"),
    ("len(a)", "len"),
    ("open", "open"),
])
def test_builtins_are_not_reachable_by_name(expr, name):
    with pytest.raises(Undefined) as info:
        run(expr)
    assert str(info.value) == f"name '{name}' is not defined"


@pytest.mark.parametrize("expr", [
    "().__class__",
    "().__class__.__base__.__subclasses__()",
    "a.__class__",
    "a.__array_interface__",
    "f'{a.__class__}'",
    "__import__('os')",
    "__builtins__",
    "(lambda: ().__class__)()",
])
def test_dunder_access_is_refused(expr):
    with pytest.raises(ValueError, match="names beginning with '__' are not allowed"):
        run(expr)


@pytest.mark.parametrize("expr", [
    # A running generator that names itself walks gi_frame.f_back up to evaluate's own
    # frame, whose f_builtins hold __import__: no dunder attribute on the way.
    "[0 for _ in [0] if (g := (g.gi_frame.f_back.f_back.f_back.f_builtins['__import__']"
    "('os').getcwd() for _ in [0]))] + [v for v in g]",
    "[v.gi_frame for v in [(w for w in a)]]",
    "(w for w in a).gi_code",
    "[v.cr_frame for v in a]",
    "[v.tb_frame.f_globals for v in a]",
])
def test_frame_attributes_are_refused(expr):
    with pytest.raises(ValueError, match="attributes of frames and generators are not allowed"):
        run(expr)


def test_nested_scopes_do_not_reach_builtins():
    # Comprehension bodies look names up in the globals, which hold no built-in.
    with pytest.raises(NameError, match="'exec'"):
        run("[exec('1') for v in a]")
    with pytest.raises(NameError, match="'abs'"):
        run("(lambda v: abs(v))(1)")


def test_native_calls_inside_expressions_can_import():
    import quorvin

    # describe_option imports from native code, which looks up the frame's __import__.
    assert run("@d('display.max_rows')", local_values={"d": quorvin.describe_option}) is None


@pytest.mark.parametrize("expr", [
    "'{0.__globals__}'.format(@f)",
    "'{0[0]}'.format(a)",
    "'{x.real}'.format_map(@m)",
    "'{0:{1.imag}}'.format(1, 2)",
    "@s.format(@f)",
])
def test_format_field_paths_are_refused(expr):
    def f():
        pass

    local_values = {"f": f, "m": {"x": 1}, "s": "{0.__code__}"}
    with pytest.raises(ValueError, match="format string with attribute or index fields"):
        run(expr, local_values=local_values)


def test_plain_format_strings_stay_usable():
    assert run("'{} {x:>3}'.format(1, x=2)") == "1   2"
    assert run("'{x}'.format_map(@m)", local_values={"m": {"x": "a"}}) == "a"
    assert run("@s.format(5)", local_values={"s": "<{:03d}>"}) == "<005>"


def test_internal_names_and_plain_attributes_stay_usable():
    np.testing.assert_array_equal(run("a.isin([5])"), [False, True, False])
    assert run("a.shape") == (3,)
    np.testing.assert_array_equal(run("@__qv_x", local_values={"__qv_x": 3}), 3)


def test_missing_local_value_is_undefined():
    with pytest.raises(Undefined, match="name 'nope' is not defined"):
        run("a + @nope")


@pytest.mark.parametrize("expr", ["a + (", "a = 1", "a b", "'open"])
def test_syntax_errors_propagate(expr):
    with pytest.raises((SyntaxError, tokenize.TokenError)):
        run(expr)


def test_each_occurrence_resolves_afresh():
    calls = []

    class Counting(Frame):
        def __getitem__(self, key):
            calls.append(key)
            return super().__getitem__(key)

    run("a + a", Counting({"a": col([1])}))
    assert calls == ["a", "a"]
