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
