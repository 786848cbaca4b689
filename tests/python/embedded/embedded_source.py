"""Loads an embedded module: the one the extension built, else its source from the tree."""
import importlib.util
import pathlib
import sys

_EMBEDDED = pathlib.Path(__file__).resolve().parents[3] / "src" / "python" / "embedded"


def load(stem):
    built = sys.modules.get(f"quorvin._{stem}")
    if built is not None:
        return built
    for name in (f"{stem}.py", f"{stem}.py.pending"):
        path = _EMBEDDED / name
        if path.exists():
            module_name = f"_qv_test_{stem}"
            spec = importlib.util.spec_from_loader(module_name, loader=None)
            module = importlib.util.module_from_spec(spec)
            exec(compile(path.read_text(), str(path), "exec"), module.__dict__)
            return module
    raise FileNotFoundError(stem)
