"""A short tour of the module: its namespace, submodules, errors and options."""
import sys

import quorvin as qv

print(f"quorvin {qv.__version__} — {qv.__doc__}")
print(f"{len(qv.__all__)} public names; first: {', '.join(qv.__all__[:6])}, ...")
print("submodules:", ", ".join(n for n in qv.__all__ if isinstance(getattr(qv, n), type(sys))
                               and n != "dizuro"))
print("registered:", ", ".join(k for k in sys.modules if k.startswith("quorvin.")))
print("NA:", type(qv.NA).__name__, "| NaT:", type(qv.NaT).__name__)
print("errors.ParserError is a ValueError:", issubclass(qv.errors.ParserError, ValueError))

print()
print("display.max_rows =", qv.get_option("display.max_rows"))
with qv.option_context("display.max_rows", 5):
    print("inside option_context:", qv.get_option("display.max_rows"))
print("after option_context:", qv.get_option("display.max_rows"))
qv.set_option("display.precision", 3)
print("options.display.precision =", qv.options.display.precision)
qv.reset_option("display.precision")
print("after reset_option:", qv.options.display.precision)
print()
print(qv.describe_option("display.max_rows", _print_desc=False))
