import __future__
import importlib
import sys
import types
import warnings

import pytest

import quorvin

FIRST_CLASSES = [
    "Series", "DataFrame", "TextFileReader", "PlotResult", "PlotAccessor", "DataFrameGroupBy",
    "SeriesGroupBy", "Resampler", "Styler", "Index", "IndexStringMethods", "IndexStrMethod",
    "DatetimeIndex", "TimedeltaIndex", "RangeIndex", "PeriodIndex", "CategoricalIndex",
    "MultiIndex", "Rolling", "GroupbyWindow", "GroupbyWindowMethod", "Expanding",
    "ExponentialMovingWindow", "_SeriesILoc", "_SeriesLoc", "_SeriesIAt", "_SeriesAt",
    "_DataFrameILoc", "_DataFrameLoc", "_DataFrameIAt", "_DataFrameAt", "SeriesStringMethods",
    "DatetimeProperties", "PeriodProperties", "PeriodPropertiesMethod", "CategoricalAccessor",
    "ListAccessor", "StructAccessor", "SparseAccessor", "Timestamp", "Timedelta", "Components",
    "Period", "NAType", "NaTType",
]
DTYPE_CLASSES = [
    "BooleanDtype", "Int8Dtype", "Int16Dtype", "Int32Dtype", "Int64Dtype", "UInt8Dtype",
    "UInt16Dtype", "UInt32Dtype", "UInt64Dtype", "Float32Dtype", "Float64Dtype", "StringDtype",
    "CategoricalDtype", "DatetimeTZDtype", "PeriodDtype", "IntervalDtype", "SparseDtype",
    "ArrowDtype",
]
LATER_CLASSES = [
    "Grouper", "Flags", "ExcelFile", "ExcelWriter", "HDFStore", "Interval", "IntervalIndex",
    "Categorical", "DateOffset", "_OptionContext", "_OptionsWrapper",
]
SUBMODULES = [
    "testing", "errors", "api", "offsets", "tseries", "plotting", "arrays", "io", "core",
    "compat", "util",
]
REGISTERED = [
    "quorvin.testing", "quorvin.errors", "quorvin.api.extensions", "quorvin.api",
    "quorvin.api.types", "quorvin.offsets", "quorvin.tseries.frequencies", "quorvin.tseries",
    "quorvin.tseries.offsets", "quorvin.plotting", "quorvin.arrays", "quorvin.io",
    "quorvin.core", "quorvin.compat", "quorvin.util",
]
ERROR_CLASSES = [
    "EmptyDataError", "ParserError", "MergeError", "NullFrequencyError", "OutOfBoundsDatetime",
    "OutOfBoundsTimedelta", "DataError", "DatabaseError", "DuplicateLabelError",
    "IndexingError", "IntCastingNaNError", "InvalidIndexError", "UnsortedIndexError",
    "SettingWithCopyError", "SpecificationError", "UndefinedVariableError",
    "UnsupportedFunctionCall", "AbstractMethodError", "DtypeWarning", "SettingWithCopyWarning",
    "PerformanceWarning", "ParserWarning", "IncompatibilityWarning", "AttributeConflictWarning",
    "CategoricalConversionWarning", "ChainedAssignmentError",
]
EMPTY_IO = ["common", "feather_format", "gbq", "html", "orc", "parsers", "sas", "spss",
            "stata", "xml", "api"]
EMPTY_CORE = [
    "accessor", "algorithms", "api", "apply", "array_algos", "arraylike", "arrays", "base",
    "common", "computation", "config_init", "construction", "generic", "indexers", "indexes",
    "indexing", "interchange", "internals", "methods", "missing", "nanops", "ops", "reshape",
    "roperator", "sample", "shared_docs", "sorting", "strings", "tools", "util",
]
NEW_MODULE_ATTRS = set(vars(types.ModuleType("x")))


def test_identity_and_constants():
    assert quorvin.__name__ == "quorvin"
    assert quorvin.__doc__ == "Quorvin Python module."
    assert quorvin.__version__ == "0.5.0"
    assert quorvin.util.version == "0.5.0"
    assert quorvin.dizuro is quorvin
    assert quorvin.annotations is __future__.annotations
    assert quorvin.NamedAgg._fields == ("column", "aggfunc")
    assert isinstance(quorvin.IndexSlice, quorvin._IndexSlice)
    assert isinstance(quorvin.options, quorvin._OptionsWrapper)
    assert isinstance(quorvin.NA, quorvin.NAType)
    assert isinstance(quorvin.NaT, quorvin.NaTType)


def test_top_level_all_in_registration_order():
    names = list(quorvin.__all__)
    classes = (["__version__"] + FIRST_CLASSES + ["NA", "NaT"] + DTYPE_CLASSES
               + ["_IndexSlice", "IndexSlice"] + LATER_CLASSES + ["options", "NamedAgg"])
    assert names[: len(classes)] == classes
    assert names[-len(SUBMODULES) - 2:] == SUBMODULES + ["dizuro", "annotations"]
    # Module functions sit between NamedAgg and the submodules, in the module's order.
    functions = names[len(classes): -len(SUBMODULES) - 2]
    option_order = ["get_option", "set_option", "reset_option", "describe_option",
                    "option_context", "set_eng_float_format"]
    assert [f for f in functions if f in option_order] == option_order
    for name in names:
        assert hasattr(quorvin, name), name
    # Each class once.
    class_names = FIRST_CLASSES + DTYPE_CLASSES + LATER_CLASSES
    assert all(names.count(c) == 1 for c in class_names)


def test_submodule_all_lists():
    assert quorvin.tseries.__all__ == ["offsets", "offsets", "frequencies", "frequencies"]
    assert quorvin.api.__all__ == ["types", "extensions"]
    assert quorvin.plotting.__all__ == ["PlotResult", "PlotAccessor", "PlotAccessor",
                                        "plot_params"]
    assert quorvin.io.formats.__all__ == ["style", "style"]
    io_children = ["formats", "clipboards", "excel", "json", "parquet", "sql", "pickle",
                   "pytables"] + EMPTY_IO
    assert quorvin.io.__all__ == [n for c in io_children for n in (c, c)]
    core_children = ["flags", "frame", "series", "groupby", "window", "resample",
                     "dtypes"] + EMPTY_CORE
    assert quorvin.core.__all__ == [n for c in core_children for n in (c, c)]
    assert quorvin.errors.__all__ == ERROR_CLASSES
    assert quorvin.compat.__all__[0] == "IS64" and len(quorvin.compat.__all__) == 14


def test_sys_modules_registration():
    ours = [k for k in sys.modules if k in REGISTERED]
    assert ours == REGISTERED
    assert sys.modules["quorvin.tseries.offsets"] is sys.modules["quorvin.offsets"]
    assert quorvin.tseries.offsets is quorvin.offsets
    assert sys.modules["quorvin.api.types"] is quorvin.api.types
    # Children of io and core are only attached.
    assert not any(k.startswith(("quorvin.io.", "quorvin.core.")) for k in sys.modules)
    import quorvin.errors as errors_mod
    assert errors_mod is quorvin.errors


@pytest.mark.parametrize("path, short", [
    ("testing", "testing"), ("api.types", "types"), ("api.extensions", "extensions"),
    ("tseries.frequencies", "frequencies"), ("io.formats.style", "style"),
    ("io.json", "json"), ("core.frame", "frame"), ("util", "util"),
])
def test_submodules_have_short_names(path, short):
    m = quorvin
    for part in path.split("."):
        m = getattr(m, part)
    assert isinstance(m, types.ModuleType)
    assert m.__name__ == short


def test_classes_in_submodules_are_the_process_wide_objects():
    assert quorvin.plotting.PlotAccessor is quorvin.PlotAccessor
    assert quorvin.plotting.PlotResult is quorvin.PlotResult
    assert quorvin.core.frame.DataFrame is quorvin.DataFrame
    assert quorvin.core.series.Series is quorvin.Series
    assert quorvin.core.window.Rolling is quorvin.Rolling
    assert quorvin.io.formats.style.Styler is quorvin.Styler
    assert quorvin.io.excel.ExcelWriter is quorvin.ExcelWriter
    assert quorvin.offsets.DateOffset is quorvin.DateOffset
    assert quorvin.api.types.PeriodDtype is quorvin.PeriodDtype
    assert quorvin.arrays.Categorical is quorvin.Categorical
    assert issubclass(quorvin.arrays.IntegerArray, quorvin.api.extensions.ExtensionArray)
    for name in ["IntegerArray", "ExtensionArray", "BooleanArray", "ParserError", "BDay"]:
        assert not hasattr(quorvin, name), name
    assert quorvin.plotting.plot_params == {"xaxis.compat": "false"}


def test_empty_children_hold_only_module_attributes():
    for name in EMPTY_IO:
        assert set(vars(getattr(quorvin.io, name))) == NEW_MODULE_ATTRS, name
    for name in EMPTY_CORE + ["dtypes"]:
        assert set(vars(getattr(quorvin.core, name))) == NEW_MODULE_ATTRS, name


def test_compat_constants():
    true_flags = {"IS64", "is_platform_linux"}
    for name in quorvin.compat.__all__:
        value = getattr(quorvin.compat, name)
        assert value is (name in true_flags), name


def test_class_modules_rewritten():
    for name in ERROR_CLASSES:
        cls = getattr(quorvin.errors, name)
        assert cls.__module__ == "quorvin.errors", name
        assert cls.__name__ == name
    for cls in [quorvin.DataFrame, quorvin.Timestamp, quorvin.arrays.BooleanArray,
                quorvin.api.extensions.ExtensionArray, quorvin._OptionsWrapper,
                quorvin.Int8Dtype]:
        assert cls.__module__ == "quorvin", cls
    assert repr(quorvin.errors.ParserError) == "<class 'quorvin.errors.ParserError'>"
    assert repr(quorvin.DataFrame) == "<class 'quorvin.DataFrame'>"


def test_error_class_bases():
    e = quorvin.errors
    assert issubclass(e.ParserError, ValueError)
    assert issubclass(e.UnsortedIndexError, KeyError)
    assert issubclass(e.ChainedAssignmentError, UserWarning)


@pytest.mark.parametrize("name", ["_restore", "get_option", "set_option", "reset_option",
                                  "describe_option", "option_context", "set_eng_float_format"])
def test_module_functions_are_builtins_bound_to_the_module(name):
    fn = getattr(quorvin, name)
    assert isinstance(fn, types.BuiltinFunctionType)
    assert fn.__self__ is quorvin
    assert fn.__module__ == "quorvin"
    assert fn.__name__ == name
    assert name in quorvin.__all__


def test_restore_function_signature():
    assert quorvin._restore.__text_signature__ == "(kind, payload)"
    assert quorvin._restore("NA", None) is quorvin.NA
    assert quorvin._restore(kind="NaT", payload=None) is quorvin.NaT
    with pytest.raises(TypeError, match=r"_restore\(\) missing 1 required positional argument: "
                                        r"'payload'"):
        quorvin._restore("NA")
    with pytest.raises(TypeError, match=r"_restore\(\) got an unexpected keyword argument 'x'"):
        quorvin._restore("NA", None, x=1)


@pytest.fixture
def fresh_import():
    saved = {k: v for k, v in sys.modules.items() if k == "quorvin" or k.startswith("quorvin.")}
    yield
    for k in [k for k in sys.modules if k == "quorvin" or k.startswith("quorvin.")]:
        del sys.modules[k]
    sys.modules.update(saved)


def test_reimport_shares_process_wide_objects(fresh_import):
    first = sys.modules["quorvin"]
    del sys.modules["quorvin"]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        second = importlib.import_module("quorvin")
    assert second is not first
    for name in ["DataFrame", "Series", "Index", "NA", "NaT", "Timestamp", "_OptionsWrapper"]:
        assert getattr(second, name) is getattr(first, name), name
    assert second.errors.ParserError is first.errors.ParserError
    for name in ["IndexSlice", "options", "NamedAgg", "errors", "io", "get_option"]:
        assert getattr(second, name) is not getattr(first, name), name
    assert second.__all__ == first.__all__ and second.__all__ is not first.__all__
    assert second.get_option.__self__ is second
    assert second.plotting.plot_params is not first.plotting.plot_params
    assert sys.modules["quorvin.errors"] is second.errors
    assert second.dizuro is second
    assert second.errors.ParserError.__module__ == "quorvin.errors"


def test_embedded_modules_are_built_at_first_access():
    engine = quorvin._python_engine
    assert engine is sys.modules["quorvin._python_engine"]
    assert engine.__file__ == "quorvin/python_engine.py"
    frozen = quorvin._frozen_list
    assert frozen is sys.modules["quorvin._frozen_list"]
    assert frozen.FrozenList.__module__ == "quorvin._frozen_list"
    assert "__getattr__" not in quorvin.__all__
    with pytest.raises(AttributeError, match="module 'quorvin' has no attribute 'nope'"):
        quorvin.nope
    assert not hasattr(quorvin, "_frozen")
