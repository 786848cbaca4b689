"""The embedded modules as the extension compiled them in (never the files of the tree)."""
import importlib


def load(stem):
    # An AttributeError or ImportError here means the build left the source out: the
    # tests fail rather than test the file in the tree.
    return getattr(importlib.import_module("quorvin"), f"_{stem}")
