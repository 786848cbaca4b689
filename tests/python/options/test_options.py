import threading

import numpy as np
import pytest

import quorvin as qv


@pytest.fixture(autouse=True)
def fresh_registry():
    qv.reset_option("all")
    yield
    qv.reset_option("all")


# ---- resolution and reading ----

@pytest.mark.parametrize("pat, key", [
    ("display.max_rows", "display.max_rows"),
    ("max_rows", "display.max_rows"),
    ("precision", "display.precision"),
    ("zip.reader", "io.excel.zip.reader"),
])
def test_get_option_resolves_patterns(pat, key):
    assert qv.get_option(pat) == qv.get_option(key)


def test_defaults_have_their_types():
    assert qv.get_option("max_rows") == 60
    assert qv.get_option("display.expand_frame_repr") is True
    assert qv.get_option("display.float_format") is None
    assert qv.get_option("display.large_repr") == "truncate"
    assert qv.get_option("plotting.backend") == "matplotlib"
    assert qv.get_option("display.max_info_rows") == 1690785


@pytest.mark.parametrize("pat, exc, message", [
    ("rows", ValueError, "Option pattern 'rows' matches multiple options: "
     '["display.max_info_rows", "display.max_rows", "display.min_rows"]'),
    ("width", ValueError, "Option pattern 'width' matches multiple options: "
     '["display.max_colwidth", "display.width"]'),
    ("DISPLAY.MAX_ROWS", KeyError, "No such option: 'DISPLAY.MAX_ROWS'"),
    ("no_such_thing", KeyError, "No such option: 'no_such_thing'"),
])
def test_resolution_errors(pat, exc, message):
    with pytest.raises(exc) as info:
        qv.get_option(pat)
    assert info.value.args[0] == message


def test_empty_pattern_matches_all_thirty():
    with pytest.raises(ValueError) as info:
        qv.get_option("")
    assert info.value.args[0].count('"') == 60


def test_argument_checks():
    with pytest.raises(TypeError, match="argument 'pat'"):
        qv.get_option(1)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'pat'"):
        qv.get_option()
    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        qv.get_option("max_rows", x=1)
    assert qv.get_option(pat="max_rows") == 60


class Outer:
    class Key:
        pass


def test_refused_arguments_name_their_type_alike_on_every_path():
    # The qualified name of the type, whichever check refuses the value.
    cases = [
        (lambda: qv.get_option(Outer.Key()), "argument 'pat': 'Outer.Key' object cannot be converted to 'PyString'"),
        (lambda: qv.set_option(Outer.Key(), 1), "'Outer.Key' object cannot be converted to 'PyString'"),
        (lambda: qv.get_option(np.arange(2)), "argument 'pat': 'ndarray' object cannot be converted to 'PyString'"),
        (lambda: qv.describe_option("display", _print_desc=Outer.Key()),
         "argument '_print_desc': 'Outer.Key' object cannot be converted to 'PyBool'"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message


def test_module_functions_are_bound_to_the_module():
    for name in ["get_option", "set_option", "reset_option", "describe_option",
                 "option_context", "set_eng_float_format"]:
        fn = getattr(qv, name)
        assert fn.__self__ is qv
        assert fn.__module__ == "quorvin"
    assert qv.describe_option.__text_signature__ == "(pat=None, _print_desc=True)"
    assert qv.reset_option.__text_signature__ == '(pat="all")'


# ---- setting and resetting ----

@pytest.mark.parametrize("value, expected", [
    (0, 0), (None, None), (True, True), (np.int64(3), 3),
])
def test_max_rows_accepts(value, expected):
    qv.set_option("display.max_rows", value)
    got = qv.get_option("display.max_rows")
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("key, value, message", [
    ("display.max_rows", -1, "Value must be a nonnegative integer or None"),
    ("display.max_rows", 5.0, "Value must be a nonnegative integer or None"),
    ("display.max_rows", 2**70, "Value must be a nonnegative integer or None"),  # a Float
    ("display.precision", "3", "Value must be a nonnegative integer or None"),
    ("display.float_format", "{:.2f}", "Value must be a callable"),
])
def test_value_rules_refuse_and_leave_the_value(key, value, message):
    before = qv.get_option(key)
    with pytest.raises(ValueError) as info:
        qv.set_option(key, value)
    assert info.value.args[0] == message
    assert qv.get_option(key) == before


def test_value_conversion():
    qv.set_option("display.width", "60")
    assert qv.get_option("display.width") == "60"  # no rule on width: the text stays a text
    qv.set_option("display.float_format", len)
    assert qv.get_option("display.float_format") is len
    with pytest.raises(TypeError,
                       match="Option value must be None, int, float, bool, str or a callable"):
        qv.set_option("display.width", [1])


def test_set_option_pairs_before_a_failure_stay_set():
    with pytest.raises(KeyError, match="No such option: 'nope'"):
        qv.set_option("display.max_rows", 5, "display.width", "wide", "nope", 1)
    assert qv.get_option("display.max_rows") == 5
    assert qv.get_option("display.width") == "wide"


@pytest.mark.parametrize("args", [(), ("display.max_rows",), ("a", 1, "b")])
def test_set_option_needs_pairs(args):
    with pytest.raises(ValueError,
                       match=r"set_option takes an even number of arguments \(key, value pairs\)"):
        qv.set_option(*args)


def test_set_option_key_must_be_str():
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'PyString'"):
        qv.set_option(1, 2)


def test_reset_option():
    qv.set_option("display.max_rows", 5, "display.width", 10)
    qv.reset_option("max_rows")
    assert qv.get_option("display.max_rows") == 60
    assert qv.get_option("display.width") == 10
    qv.reset_option(None)
    assert qv.get_option("display.width") == 80
    qv.set_option("display.width", 10)
    qv.reset_option()
    assert qv.get_option("display.width") == 80
    with pytest.raises(ValueError, match="matches multiple options"):
        qv.reset_option("rows")


# ---- describe_option ----

def test_describe_option_text():
    qv.set_option("display.float_format", len)
    assert qv.describe_option("max_", _print_desc=False) == "\n".join([
        "display.max_columns : [currently: Int(0)]",
        "display.max_colwidth : [currently: Int(50)]",
        "display.max_info_columns : [currently: Int(100)]",
        "display.max_info_rows : [currently: Int(1690785)]",
        "display.max_rows : [currently: Int(60)]",
    ])
    assert qv.describe_option("float_format", _print_desc=False) == \
        "display.float_format : [currently: Object(<callable>)]"
    assert qv.describe_option("no such", _print_desc=False) == ""
    everything = qv.describe_option(_print_desc=False).split("\n")
    assert len(everything) == 30 and everything == sorted(everything)


@pytest.mark.parametrize("value, form", [
    (0.5, "Float(0.5)"), (60.0, "Float(60.0)"), (True, "Bool(true)"), (None, "None"),
    ('a"b\\c\n', 'Str("a\\"b\\\\c\\n")'),
])
def test_describe_option_value_forms(value, form):
    qv.set_option("display.width", value)
    assert qv.describe_option("display.width", _print_desc=False) == \
        f"display.width : [currently: {form}]"


def test_describe_option_prints(capsys):
    assert qv.describe_option("large_repr") is None
    assert capsys.readouterr().out == 'display.large_repr : [currently: Str("truncate")]\n'
    with pytest.raises(TypeError, match="argument '_print_desc'"):
        qv.describe_option("x", _print_desc=1)


def test_set_eng_float_format():
    qv.set_eng_float_format()
    assert qv.get_option("display.float_format") == "eng:acc=3,prefix=false"
    qv.set_eng_float_format(accuracy=1, use_eng_prefix=True)
    assert qv.get_option("display.float_format") == "eng:acc=1,prefix=true"
    with pytest.raises(TypeError, match="argument 'accuracy'"):
        qv.set_eng_float_format(-1)
    assert qv.get_option("display.float_format") == "eng:acc=1,prefix=true"
    with pytest.raises(TypeError, match="argument 'use_eng_prefix'"):
        qv.set_eng_float_format(3, 1)


# ---- option_context ----

def test_option_context_restores_after_the_block_and_after_an_error():
    with qv.option_context("display.max_rows", 5) as bound:
        assert bound is None
        assert qv.get_option("display.max_rows") == 5
    assert qv.get_option("display.max_rows") == 60
    with pytest.raises(ZeroDivisionError):
        with qv.option_context("max_rows", 7):
            assert qv.get_option("display.max_rows") == 7
            1 / 0
    assert qv.get_option("display.max_rows") == 60


def test_option_context_repeated_keys_and_reentry_restore_the_outer_value():
    with qv.option_context("display.max_rows", 5, "max_rows", 7):
        assert qv.get_option("display.max_rows") == 7
    assert qv.get_option("display.max_rows") == 60

    ctx = qv.option_context("display.max_rows", 5)
    with ctx:
        qv.set_option("display.max_rows", 6)
        with ctx:
            assert qv.get_option("display.max_rows") == 5
        assert qv.get_option("display.max_rows") == 6
    assert qv.get_option("display.max_rows") == 60
    with ctx:  # entered again later: restores what is in force then
        pass
    assert qv.get_option("display.max_rows") == 60

    with qv.option_context("display.max_rows", 1):
        with qv.option_context("display.max_rows", 2, "display.width", 3):
            assert qv.get_option("display.max_rows") == 2
        assert (qv.get_option("display.max_rows"), qv.get_option("display.width")) == (1, 80)
    assert qv.get_option("display.max_rows") == 60


def test_option_context_checks_before_creating():
    with qv.option_context():
        assert qv.get_option("display.max_rows") == 60
    with pytest.raises(ValueError, match="option_context takes an even number of arguments"):
        qv.option_context("display.max_rows")
    with pytest.raises(KeyError, match="No such option: 'nope'"):
        qv.option_context("nope", 1)
    with pytest.raises(ValueError, match="Value must be a nonnegative integer or None"):
        qv.option_context("display.max_rows", -1)
    ctx = qv.option_context("display.max_rows", 5)
    assert type(ctx).__name__ == "_OptionContext"
    assert type(ctx).__enter__.__text_signature__ == "($self, /)"
    assert type(ctx).__exit__.__text_signature__ == "($self, *_args)"
    assert ctx.__exit__(None, None, None, "ignored") is None  # nothing entered: no change
    assert qv.get_option("display.max_rows") == 60  # takes effect only when entered
    with pytest.raises(TypeError):
        type(ctx)()
    with pytest.raises(TypeError):
        type("Sub", (type(ctx),), {})


class CountingIndex:
    """A value whose conversion is observable."""

    calls = 0

    def __index__(self):
        CountingIndex.calls += 1
        return 5


@pytest.mark.parametrize("call", [qv.set_option, qv.option_context])
@pytest.mark.parametrize("args, exc, message", [
    # The first bad pair is reported, and no later value is converted.
    (("nope", 1, "display.max_rows", CountingIndex()), KeyError, "No such option: 'nope'"),
    ((1, 2, "display.width", CountingIndex()), TypeError, "'int' object cannot be converted"),
    (("display.max_rows", -1, "nope", CountingIndex()), ValueError, "nonnegative integer"),
    (("display.max_rows", [1], 3, CountingIndex()), TypeError, "Option value must be None"),
    (("nope", "\ud800"), KeyError, "No such option: 'nope'"),
])
def test_pairs_are_checked_one_at_a_time_in_order(call, args, exc, message):
    CountingIndex.calls = 0
    with pytest.raises(exc, match=message):
        call(*args)
    assert CountingIndex.calls == 0
    assert qv.get_option("display.max_rows") == 60


# ---- the options object ----

def test_options_object_reads_paths():
    o = qv.options
    assert o.display.max_rows == 60
    assert type(o.display).__name__ == "_OptionsWrapper"
    assert o.io.excel.zip.reader == "zipfile"
    assert o["display.max_rows"] == 60
    assert o.display["max_rows"] == 60
    assert o.__class__ is type(o)  # ordinary attributes answer first
    with pytest.raises(AttributeError, match="max_rows"):
        o.max_rows  # reading needs the exact path
    with pytest.raises(AttributeError, match="No such option: 'display.nope'"):
        o["display.nope"]


def test_options_object_sets_by_pattern():
    qv.options.max_rows = 5  # assignment resolves patterns
    assert qv.get_option("display.max_rows") == 5
    qv.options.display.width = 100
    qv.options["display.min_rows"] = 3
    assert (qv.get_option("display.width"), qv.get_option("display.min_rows")) == (100, 3)
    with pytest.raises(ValueError, match="Value must be a nonnegative integer or None"):
        qv.options.display.max_rows = -1
    assert qv.get_option("display.max_rows") == 5
    with pytest.raises(ValueError, match="matches multiple options"):
        qv.options.rows = 1
    assert not hasattr(qv.options, "__dict__")


def test_options_object_refuses_deletion_and_non_str_keys():
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del qv.options.display
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del qv.options["display.max_rows"]
    with pytest.raises(TypeError, match="argument 'key'"):
        qv.options[1]
    with pytest.raises(TypeError, match="argument 'key'"):
        qv.options[1] = 2


# ---- Python code re-entering the option functions while one runs ----
# Run in a child process: a deadlock there holds the interpreter lock, so it must fail by
# timeout instead of hanging the test session.

def run_child(code):
    import os
    import subprocess
    import sys
    import textwrap
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=os.environ.copy(),
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_reentrant_value_conversion_does_not_deadlock():
    out = run_child("""
        import quorvin as qv

        class ReadsOptions:
            def __init__(self, value):
                self.value = value

            def __index__(self):
                qv.set_option("display.width", qv.get_option("display.max_rows") + 1)
                return self.value

        qv.set_option("display.max_rows", ReadsOptions(7))
        with qv.option_context("display.min_rows", ReadsOptions(2)):
            pass
        qv.options.max_rows = ReadsOptions(9)
        print(qv.get_option("display.max_rows"), qv.get_option("display.width"))
    """)
    assert out == "9 8\n"


def test_reentrant_print_and_callable_release_do_not_deadlock():
    out = run_child("""
        import builtins
        import quorvin as qv

        real_print = builtins.print
        builtins.print = lambda text: real_print(text, qv.get_option("max_rows"))

        class Finaliser:
            def __call__(self):
                pass

            def __del__(self):
                real_print("released", qv.get_option("display.max_rows"))

        qv.describe_option("display.max_rows")
        qv.set_option("display.float_format", Finaliser())
        qv.set_option("display.float_format", None)  # drops the last reference
        with qv.option_context("display.float_format", Finaliser()):
            pass
        qv.reset_option("all")
        real_print("done")
    """)
    assert out.splitlines() == [
        "display.max_rows : [currently: Int(60)] 60", "released 60", "released 60", "done"]


def test_threads_setting_options_concurrently():
    errors = []

    def work(n):
        try:
            for _ in range(200):
                with qv.option_context("display.precision", n):
                    qv.get_option("display.precision")
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    assert errors == []
