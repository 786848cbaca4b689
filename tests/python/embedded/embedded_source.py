"""Loads an embedded module: the one the extension built, else its source from the tree."""
import pathlib
import sys
import types

_EMBEDDED = pathlib.Path(__file__).resolve().parents[3] / "src" / "python" / "embedded"


def load(stem):
    built = sys.modules.get(f"quorvin._{stem}")
    if built is not None:
        return built
    path = _EMBEDDED / f"{stem}.py"
    if not path.exists():
        raise FileNotFoundError(stem)
    module = types.ModuleType(f"_qv_test_{stem}")
    exec(compile(path.read_text(), str(path), "exec"), module.__dict__)
    return module
