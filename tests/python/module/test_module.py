import shutil
import subprocess
import sys

import pytest

import quorvin


def test_module_identity():
    assert quorvin.__name__ == "quorvin"
    assert quorvin.__doc__ == "Quorvin Python module."
    assert quorvin.__version__ == "0.5.0"


def test_reimport_gives_a_working_module():
    saved = {k: v for k, v in sys.modules.items() if k == "quorvin" or k.startswith("quorvin.")}
    try:
        del sys.modules["quorvin"]
        import quorvin as again

        assert again is not quorvin
        assert again.__version__ == "0.5.0"
        assert again.__doc__ == "Quorvin Python module."
    finally:
        sys.modules.update(saved)


@pytest.mark.skipif(shutil.which("nm") is None, reason="nm not available")
def test_only_init_symbol_is_exported():
    out = subprocess.run(
        ["nm", "-D", "--defined-only", quorvin.__file__],
        check=True, capture_output=True, text=True,
    ).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert names == ["PyInit_quorvin"]


@pytest.mark.parametrize(
    "name, signature",
    [
        ("merge", '(left, right, how="inner", on=None, left_on=None, right_on=None, left_index=False, '
                  'right_index=False, sort=False, suffixes=None, copy=None, indicator=None, validate=None)'),
        ("pivot", "(data, columns=None, index=None, values=None)"),
        ("crosstab", '(index, columns, values=None, rownames=None, colnames=None, aggfunc=None, margins=False, '
                     'margins_name="All", dropna=True, normalize=None)'),
        ("concat", '(objs, *, axis=None, join="outer", ignore_index=False, keys=None, sort=False, copy=None, '
                   '**kwargs)'),
        ("wide_to_long", '(df, stubnames, i, j, sep="", suffix="\\\\d+")'),
        ("get_option", "(pat)"),
    ],
)
def test_module_functions_carry_their_signature_and_raise_python_errors(name, signature):
    func = getattr(quorvin, name)
    assert func.__name__ == name and func.__module__ == "quorvin"
    assert func.__text_signature__ == signature
    with pytest.raises(TypeError):
        func(no_such_argument=1)
