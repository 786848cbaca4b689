#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nanobind/eval.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_error.h"
#include "frame/model/column_select.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame/model/label_serial.h"
#include "index/index_errors.h"
#include "index/label_convert.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/errors/layer_errors.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/timedelta_text.h"
#include "types/timestamp_text.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::py::test {

namespace {

using columnar::ColumnError;
using frame::FrameError;
using index::IndexEngineError;

std::string converted(const std::function<nb::python_error()>& convert) {
  return error_of([&] { throw convert(); });
}

std::string engine(const qv::Error& e) {
  return converted([&] { return engine_error_to_pyerr(e); });
}

bool pytz_importable() {
  PyObject* m = PyImport_ImportModule("pytz.exceptions");
  if (m == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(m);
  return true;
}

// Runs Python statements with `f` bound to the given object; returns the namespace.
nb::dict run_with(const char* name, nb::handle obj, const std::string& code) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns[name] = obj;
  nb::exec(nb::str(code.c_str()), ns);
  return ns;
}

constexpr const char* kPrefix = "compatibility gate rejected operation: ";

}  // namespace

TEST(ErrorClasses, BasesNamesAndIdentity) {
  struct Case {
    ExcClass cls;
    const char* name;
    const char* module;
    PyObject* base;
  };
  const Case cases[] = {
      {ExcClass::ParserError, "ParserError", "errors", PyExc_ValueError},
      {ExcClass::DateParseError, "DateParseError", "parsing", PyExc_ValueError},
      {ExcClass::IncompatibleFrequency, "IncompatibleFrequency", "period", PyExc_ValueError},
      {ExcClass::DataError, "DataError", "errors", PyExc_Exception},
      {ExcClass::UnsortedIndexError, "UnsortedIndexError", "errors", PyExc_KeyError},
      {ExcClass::UndefinedVariableError, "UndefinedVariableError", "errors", PyExc_NameError},
      {ExcClass::DatabaseError, "DatabaseError", "errors", PyExc_OSError},
      {ExcClass::AbstractMethodError, "AbstractMethodError", "errors", PyExc_NotImplementedError},
      {ExcClass::InvalidIndexError, "InvalidIndexError", "errors", PyExc_Exception},
      {ExcClass::ChainedAssignmentError, "ChainedAssignmentError", "errors", PyExc_UserWarning},
      {ExcClass::AttributeConflictWarning, "AttributeConflictWarning", "errors", PyExc_UserWarning},
  };
  for (const Case& c : cases) {
    nb::handle cls = exception_class(c.cls);
    EXPECT_EQ(cls.ptr(), exception_class(c.cls).ptr()) << c.name;
    EXPECT_EQ(std::string(nb::str(cls.attr("__name__")).c_str()), c.name);
    EXPECT_EQ(std::string(nb::str(cls.attr("__qualname__")).c_str()), c.name);
    const std::string module = nb::str(cls.attr("__module__")).c_str();
    // The module body later rewrites "errors" to "quorvin.errors".
    EXPECT_TRUE(module == c.module || module == std::string("quorvin.") + c.module) << module;
    EXPECT_TRUE(cls.attr("__doc__").is_none()) << c.name;
    nb::tuple bases = nb::borrow<nb::tuple>(cls.attr("__bases__"));
    ASSERT_EQ(bases.size(), 1u);
    EXPECT_EQ(bases[0].ptr(), c.base) << c.name;
  }
  // Every class of the table can be made.
  for (std::size_t i = 0; i < kExcClassCount; ++i)
    EXPECT_TRUE(PyExceptionClass_Check(exception_class(static_cast<ExcClass>(i)).ptr()));
}

TEST(ErrorClasses, PanicExceptionIsBaseExceptionOnly) {
  nb::handle cls = panic_exception_class();
  EXPECT_EQ(cls.ptr(), panic_exception_class().ptr());
  EXPECT_EQ(PyObject_IsSubclass(cls.ptr(), PyExc_BaseException), 1);
  EXPECT_EQ(PyObject_IsSubclass(cls.ptr(), PyExc_Exception), 0);
  EXPECT_EQ(std::string(nb::str(cls.attr("__name__")).c_str()), "PanicException");
}

TEST(EngineErrorConversion, ClassificationTable) {
  struct Case {
    std::function<void()> raise;
    std::string expected;
  };
  auto compat = [](std::string t, ErrorCategory c = ErrorCategory::ValueError) {
    return [t, c] { throw FrameError::compatibility_rejected(t, c); };
  };
  auto bare = [](std::string t) { return [t] { throw qv::CompatibilityRejected(t); }; };
  const std::string reindex = "Reindexing only valid with uniquely valued Index objects";
  const std::vector<Case> cases = {
      // exact special text, and the same with one blank
      {compat(reindex), "InvalidIndexError: " + reindex},
      {compat(reindex + " "), "ValueError: " + std::string(kPrefix) + reindex + " "},
      // memory: case-sensitive prefix
      {compat("cannot allocate memory for 9 rows"), "MemoryError: cannot allocate memory for 9 rows"},
      {compat("Cannot allocate memory for 9 rows"), "ValueError: " + std::string(kPrefix) + "Cannot allocate memory for 9 rows"},
      // known texts shown bare, with the class their fixed words stand for
      {compat("Unordered Categoricals can only compare equality or not"),
       "TypeError: Unordered Categoricals can only compare equality or not"},
      {compat("operator 'sub' not implemented for bool dtypes"),
       "NotImplementedError: operator 'sub' not implemented for bool dtypes"},
      {compat("Limit must be greater than 0"), "ValueError: Limit must be greater than 0"},
      {compat("sum is not supported for object dtype"), "TypeError: sum is not supported for object dtype"},
      {compat("cannot insert a, already exists"), "ValueError: cannot insert a, already exists"},
      // unknown texts get the prefix
      {compat("set_flags: duplicate labels are present"),
       "ValueError: " + std::string(kPrefix) + "set_flags: duplicate labels are present"},
      // the raiser's category holds: user data in the text cannot change the class
      {compat("column not implemented not found", ErrorCategory::KeyError),
       "KeyError: '" + std::string(kPrefix) + "column not implemented not found'"},
      {compat("duplicate astype selector: not implemented"),
       "ValueError: " + std::string(kPrefix) + "duplicate astype selector: not implemented"},
      {compat("could not convert string to float: column a not found"),
       "TypeError: could not convert string to float: column a not found"},
      {compat("Bin edges must be unique: not implemented"), "ValueError: Bin edges must be unique: not implemented"},
      {compat("whatever went wrong", ErrorCategory::TypeError),
       "TypeError: " + std::string(kPrefix) + "whatever went wrong"},
      {compat("Limit must be greater than 0", ErrorCategory::NotImplementedError),
       "NotImplementedError: Limit must be greater than 0"},
      // errors raised without a category: the word rules, first rule wins
      {bare("this is NOT IMPLEMENTED yet"), "NotImplementedError: " + std::string(kPrefix) + "this is NOT IMPLEMENTED yet"},
      {bare("not implemented: could not convert"),
       "NotImplementedError: " + std::string(kPrefix) + "not implemented: could not convert"},
      {bare("label z not found"), "KeyError: '" + std::string(kPrefix) + "label z not found'"},
      {bare("key not found"), "KeyError: '" + std::string(kPrefix) + "key not found'"},
      {bare("cannot reduce non-numeric columns"), "TypeError: " + std::string(kPrefix) + "cannot reduce non-numeric columns"},
      {bare("invalid comparison between dtype=category and int"),
       "TypeError: " + std::string(kPrefix) + "invalid comparison between dtype=category and int"},
      {bare("rolling worker thread panicked"), "ValueError: " + std::string(kPrefix) + "rolling worker thread panicked"},
      {bare("Unordered Categoricals can only compare equality or not"),
       "TypeError: Unordered Categoricals can only compare equality or not"},
      {bare(reindex), "InvalidIndexError: " + reindex},
      // other variants
      {[] { throw FrameError::length_mismatch(3, 5); }, "ValueError: index length (3) does not match column length (5)"},
      {[] { throw FrameError::assertion_failed("x"); }, "ValueError: assertion failed: x"},
      {[] { throw ColumnError::int_casting_nan(); },
       "ValueError: Cannot convert non-finite values (NA or inf) to integer"},
      {[] { throw ColumnError::invalid_mask_type(types::DType(types::DTypeKind::Int64)); },
       "TypeError: mask must be Bool dtype; found Int64"},
      {[] { throw ColumnError::dtype_mismatch(types::DType(types::DTypeKind::Int64), types::DType(types::DTypeKind::Float64)); },
       "TypeError: column dtype mismatch: left=Int64, right=Float64"},
      {[] { throw ColumnError::unsupported_cast("no cast"); }, "ValueError: no cast"},
      {[] { throw types::TypesError::lossy_float_to_int(1.5); }, "TypeError: cannot cast float 1.5 to int64 without loss"},
      {[] { throw IndexEngineError::out_of_bounds(7, 3); }, "IndexError: position 7 out of bounds for length 3"},
      {[] { throw IndexEngineError::key_error("k"); }, "ValueError: k"},
      {[] { throw IndexEngineError::label_not_found(types::IndexLabel::int64(5)); }, "ValueError: 5"},
      {[] { throw IndexEngineError::time_zone_mismatch("zones differ"); }, "TypeError: zones differ"},
      {[] { throw IndexEngineError::invalid_argument("bad"); }, "ValueError: invalid argument: bad"},
      {[] { throw qv::Error(ErrorCategory::MemoryError, "too big"); }, "MemoryError: too big"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      c.raise();
    } catch (const qv::Error& e) {
      got = engine(e);
    }
    EXPECT_EQ(got, c.expected) << "index " << (&c - cases.data());
  }
}

TEST(EngineErrorConversion, CategoryOfKnownKindsIsFixed) {
  EXPECT_TRUE(engine(ColumnError::invalid_mask_type(types::DType(types::DTypeKind::Int64))).starts_with("TypeError: "));
  EXPECT_TRUE(engine(ColumnError::dtype_mismatch(types::DType(types::DTypeKind::Int64), types::DType(types::DTypeKind::Float64))).starts_with("TypeError: "));
  EXPECT_TRUE(engine(types::TypesError::lossy_float_to_int(1.5)).starts_with("TypeError: "));
  // Through the general path a missing label is a ValueError; index_error_to_pyerr raises KeyError.
  const auto missing = IndexEngineError::label_not_found(types::IndexLabel::int64(5));
  EXPECT_TRUE(engine(missing).starts_with("ValueError: "));
}

// Every engine error class, and every kind of the classified ones, with the Python class its
// category stands for; the message is the error's own text unless given.
TEST(EngineErrorConversion, EveryEngineErrorKindHasItsClass) {
  using types::DType;
  using types::DTypeKind;
  const DType i64(DTypeKind::Int64), f64(DTypeKind::Float64);
  struct Case {
    std::function<void()> raise;
    const char* cls;
    std::string message;  // "" = the error's own message
  };
  const std::vector<Case> cases = {
      {[] { throw ColumnError::length_mismatch(1, 2); }, "ValueError", ""},
      {[] { throw ColumnError::invalid_length("repeat", 1, 2); }, "ValueError", ""},
      {[] { throw ColumnError::invalid_sorter(3, "repeated position"); }, "ValueError", ""},
      {[&] { throw ColumnError::invalid_mask_type(i64); }, "TypeError", "mask must be Bool dtype; found Int64"},
      {[&] { throw ColumnError::dtype_mismatch(i64, f64); }, "TypeError",
       "column dtype mismatch: left=Int64, right=Float64"},
      {[] { throw ColumnError::negative_integer_power(); }, "ValueError",
       "Integers to negative integer powers are not allowed."},
      {[] { throw ColumnError::uint64_out_of_range(9223372036854775808ULL); }, "ValueError",
       "uint64 value 9223372036854775808 is at or above 2**63, which a column cannot hold yet"},
      {[] { throw ColumnError::int_casting_nan(); }, "ValueError", ""},
      {[] { throw ColumnError::unsupported_cast("cannot cast"); }, "ValueError", "cannot cast"},
      {[&] { throw types::TypesError::incompatible_dtypes(i64, f64); }, "TypeError", ""},
      {[&] { throw types::TypesError::invalid_cast(f64, i64); }, "TypeError", ""},
      {[] { throw types::TypesError::invalid_bool_int(2); }, "TypeError", ""},
      {[] { throw types::TypesError::value_is_missing(types::NullKind::Null); }, "TypeError", ""},
      {[] { throw types::TypesError::value_not_parseable("x", "Timestamp"); }, "TypeError", ""},
      {[] { throw IndexEngineError::invalid_alignment_vectors(); }, "ValueError",
       "alignment vectors must have equal lengths"},
      {[] { throw IndexEngineError::length_mismatch(2, 3, "set_names"); }, "ValueError", ""},
      {[] { throw IndexEngineError::label_not_found(types::IndexLabel::utf8("a")); }, "ValueError", ""},
      {[] { throw IndexEngineError::time_zone(types::TzError::non_existent("2024-03-31 02:30:00")); },
       "ValueError", "2024-03-31 02:30:00"},
      {[] { throw types::TimedeltaError::overflow(); }, "ValueError", ""},
      {[] { throw types::TimedeltaError::invalid("1 fortnight"); }, "ValueError", ""},
      {[] { throw types::TimestampOverflowError(9223372036854775807LL, 1, "add"); }, "ValueError",
       "Out of bounds nanosecond timestamp: 9223372036854775808"},
      {[] { throw index::DateRangeError(index::DateRangeError::Kind::TooFewDates); }, "ValueError",
       "need at least 3 dates to infer frequency"},
      {[] { throw index::RangeParameterError(index::RangeParameterError::Kind::ZeroFreq); }, "ValueError",
       "freq must be non-zero"},
      {[] { throw frame::LabelSerialError(); }, "TypeError", "a host-language object cell cannot be serialized"},
      {[] { index::check_index_output_size(UINT64_MAX, 8); }, "MemoryError",
       "cannot allocate memory for 18446744073709551615 index labels"},
  };
  for (const Case& c : cases) {
    std::string got, own;
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised for " << c.cls << " " << c.message;
    } catch (const qv::Error& e) {
      own = e.message();
      got = engine(e);
    }
    EXPECT_EQ(got, std::string(c.cls) + ": " + (c.message.empty() ? own : c.message));
  }
  if (pytz_importable()) return;
  // Through the general path an unknown zone is KeyError with the zone text alone.
  EXPECT_EQ(engine(IndexEngineError::time_zone(types::TzError::unknown("Mars/Base"))), "KeyError: 'Mars/Base'");
}

TEST(EngineErrorConversion, ClassifierGivesCategoryAndBareText) {
  struct Case {
    std::function<void()> raise;
    ErrorCategory category;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { throw IndexEngineError::time_zone(types::TzError::unknown("Mars/Base")); }, ErrorCategory::KeyError,
       "Mars/Base"},
      {[] { throw types::TzError::ambiguous("x"); }, ErrorCategory::ValueError,
       "Cannot infer dst time from x, try using the 'ambiguous' argument"},
      {[] { throw IndexEngineError::out_of_bounds(7, 3); }, ErrorCategory::IndexError,
       "position 7 out of bounds for length 3"},
      {[] { throw FrameError::compatibility_rejected("could not convert string to float: 'a'"); },
       ErrorCategory::TypeError, "could not convert string to float: 'a'"},
      {[] { throw FrameError::compatibility_rejected("keep must be either \"first\", \"last\" or \"all\""); },
       ErrorCategory::ValueError, "keep must be either \"first\", \"last\" or \"all\""},
      // the exact InvalidIndexError text is only special to the converter, not the classifier
      {[] { throw FrameError::compatibility_rejected("Reindexing only valid with uniquely valued Index objects"); },
       ErrorCategory::ValueError, std::string(kPrefix) + "Reindexing only valid with uniquely valued Index objects"},
      // full Unicode lower-casing: the Kelvin sign lowers to an ASCII k
      {[] { throw qv::CompatibilityRejected("\xE2\x84\xAA" "EY NOT FOUND"); }, ErrorCategory::KeyError,
       std::string(kPrefix) + "\xE2\x84\xAA" "EY NOT FOUND"},
      {[] { throw qv::CompatibilityRejected("caf\xC3\x89 NOT IMPLEMENTED"); }, ErrorCategory::NotImplementedError,
       std::string(kPrefix) + "caf\xC3\x89 NOT IMPLEMENTED"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (const qv::Error& e) {
      const EngineErrorClass got = classify_engine_error(e);
      EXPECT_EQ(static_cast<int>(got.category), static_cast<int>(c.category)) << c.message;
      EXPECT_EQ(got.message, c.message);
    }
  }
  EXPECT_FALSE(PyErr_Occurred());
}

// The engine's own raise sites keep the class they chose, whatever the label in the text.
TEST(EngineErrorConversion, EngineRaiseSitesKeepTheirCategory) {
  const frame::DataFrame empty = frame::empty_frame();
  const std::string names[] = {"not implemented"};
  const std::string got = error_of([&] {
    try {
      frame::select_columns(empty, names);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  });
  EXPECT_EQ(got, "KeyError: \"" + std::string(kPrefix) + "column 'not implemented' not found\"");
}

// A rejection raised below the frame layer shows the same prefix through every converter.
TEST(EngineErrorConversion, BareRejectionDisplaysWithThePrefix) {
  const qv::CompatibilityRejected bare("set_index does not support missing label values");
  const std::string shown = std::string(kPrefix) + bare.message();
  EXPECT_EQ(engine_error_display(bare), shown);
  EXPECT_EQ(engine(bare), "ValueError: " + shown);
  EXPECT_EQ(converted([&] { return frame_error_to_value_error(bare); }), "ValueError: " + shown);
  EXPECT_EQ(converted([&] { return frame_error_as_value_error(bare); }), "ValueError: " + shown);
  EXPECT_EQ(converted([&] { return frame_error_to_key_error(bare); }), "KeyError: '" + shown + "'");
  EXPECT_EQ(engine_error_display(FrameError::assertion_failed("x")), "assertion failed: x");
}

TEST(EngineErrorConversion, TimeZoneErrors) {
  const bool pytz = pytz_importable();
  const std::string unknown = engine(types::TzError::unknown("Mars/Base"));
  EXPECT_EQ(unknown, pytz ? "UnknownTimeZoneError: 'Mars/Base'" : "KeyError: 'Mars/Base'");
  EXPECT_EQ(engine(IndexEngineError::time_zone(types::TzError::unknown("Mars/Base"))), unknown);
  const std::string ambiguous = engine(types::TzError::ambiguous("2024-10-27 02:30:00"));
  EXPECT_EQ(ambiguous, std::string(pytz ? "AmbiguousTimeError" : "ValueError") +
                           ": Cannot infer dst time from 2024-10-27 02:30:00, try using the 'ambiguous' argument");
  EXPECT_EQ(engine(types::TzError::non_existent("2024-03-31 02:30:00")),
            std::string(pytz ? "NonExistentTimeError" : "ValueError") + ": 2024-03-31 02:30:00");
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(EngineErrorConversion, TimeZoneErrorsUsePytzClassesWhenPresent) {
  if (pytz_importable()) GTEST_SKIP() << "a real pytz is installed";
  // A stand-in pytz.exceptions module with the three classes looked up by name.
  run_with("unused", nb::none(),
           "import sys, types\n"
           "pytz = types.ModuleType('pytz'); exc = types.ModuleType('pytz.exceptions')\n"
           "class UnknownTimeZoneError(KeyError): pass\n"
           "class AmbiguousTimeError(Exception): pass\n"
           "exc.UnknownTimeZoneError = UnknownTimeZoneError\n"
           "exc.AmbiguousTimeError = AmbiguousTimeError\n"
           "pytz.exceptions = exc\n"
           "sys.modules['pytz'] = pytz; sys.modules['pytz.exceptions'] = exc\n");
  const std::string unknown = engine(IndexEngineError::time_zone(types::TzError::unknown("Mars/Base")));
  const std::string ambiguous = engine(types::TzError::ambiguous("x"));
  // NonExistentTimeError is missing from the stand-in: the fall-back class.
  const std::string missing_class = engine(types::TzError::non_existent("y"));
  run_with("unused", nb::none(), "import sys\nsys.modules.pop('pytz', None); sys.modules.pop('pytz.exceptions', None)\n");
  EXPECT_EQ(unknown, "UnknownTimeZoneError: 'Mars/Base'");
  EXPECT_EQ(ambiguous, "AmbiguousTimeError: Cannot infer dst time from x, try using the 'ambiguous' argument");
  EXPECT_EQ(missing_class, "ValueError: y");
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(EngineErrorConversion, SpecialConverters) {
  EXPECT_EQ(converted([] { return index_error_to_pyerr(IndexEngineError::out_of_bounds(7, 3)); }),
            "IndexError: position 7 out of bounds for length 3");
  EXPECT_EQ(converted([] { return index_error_to_pyerr(IndexEngineError::label_not_found(types::IndexLabel::int64(5))); }),
            "KeyError: 5");
  EXPECT_EQ(converted([] { return index_error_to_pyerr(IndexEngineError::key_error("k")); }), "KeyError: 'k'");
  EXPECT_EQ(converted([] { return index_error_to_pyerr(IndexEngineError::time_zone_mismatch("tz")); }), "TypeError: tz");
  EXPECT_EQ(converted([] { return index_error_to_pyerr(IndexEngineError::invalid_argument("bad")); }), "ValueError: invalid argument: bad");

  EXPECT_EQ(converted([] { return frame_error_to_value_error(ColumnError::int_casting_nan()); }),
            "IntCastingNaNError: Cannot convert non-finite values (NA or inf) to integer");
  EXPECT_EQ(converted([] { return frame_error_to_value_error(ColumnError::unsupported_cast("no cast")); }),
            "TypeError: no cast");
  EXPECT_EQ(converted([] { return frame_error_to_value_error(FrameError::compatibility_rejected("t")); }),
            "ValueError: " + std::string(kPrefix) + "t");
  EXPECT_EQ(converted([] { return frame_error_as_value_error(ColumnError::int_casting_nan()); }),
            "ValueError: Cannot convert non-finite values (NA or inf) to integer");
  EXPECT_EQ(converted([] { return frame_error_into_value_error(ColumnError::int_casting_nan()); }),
            "IntCastingNaNError: Cannot convert non-finite values (NA or inf) to integer");
  EXPECT_EQ(converted([] { return frame_error_to_key_error(FrameError::compatibility_rejected("t")); }),
            "KeyError: '" + std::string(kPrefix) + "t'");
  EXPECT_EQ(converted([] { return column_error_to_pyerr(ColumnError::invalid_mask_type(types::DType(types::DTypeKind::Int64))); })
                .substr(0, 12),
            "ValueError: ");
  EXPECT_EQ(converted([] { return length_mismatch_to_pyerr(FrameError::length_mismatch(4, 3)); }),
            "ValueError: Length mismatch: Expected axis has 3 elements, new values have 4 elements");
  EXPECT_EQ(converted([] { return length_mismatch_to_pyerr(IndexEngineError::out_of_bounds(1, 0)); }),
            "IndexError: position 1 out of bounds for length 0");
  EXPECT_EQ(converted([] { return key_error("k"); }), "KeyError: 'k'");
  EXPECT_EQ(converted([] { return value_error("v"); }), "ValueError: v");
}

TEST(EngineErrorConversion, TranslatorsTurnEscapesIntoExceptions) {
  install_error_translators();
  install_error_translators();  // idempotent
  nb::object panics = nb::cpp_function([] { QV_PANIC("pos in bounds"); });
  nb::object fails = nb::cpp_function([] { throw FrameError::compatibility_rejected("Limit must be greater than 0"); });
  nb::dict ns = run_with("panics", panics,
                         "try:\n"
                         "    panics()\n"
                         "except BaseException as e:\n"
                         "    caught = (type(e).__name__, str(e), isinstance(e, Exception))\n");
  nb::tuple caught = nb::borrow<nb::tuple>(ns["caught"]);
  EXPECT_EQ(std::string(nb::str(caught[0]).c_str()), "PanicException");
  EXPECT_EQ(std::string(nb::str(caught[1]).c_str()), "pos in bounds");
  EXPECT_TRUE(caught[2].is(nb::borrow(Py_False)));
  EXPECT_EQ(error_of([&] { fails(); }), "ValueError: Limit must be greater than 0");
}

TEST(ArgumentChecks, RefusalsAndKeywordChecks) {
  EXPECT_EQ(error_of([] { raise_not_supported("Series.sum(level=...)"); }),
            "NotImplementedError: Series.sum(level=...) is not supported by quorvin yet");
  EXPECT_EQ(error_of([] { reject_unsupported_kwargs("f", {{"a", true}, {"b", false}, {"c", false}}); }),
            "NotImplementedError: f(b=...) is not supported by quorvin yet");
  EXPECT_EQ(error_of([] { reject_unsupported_kwargs("f", {{"a", true}}); }), "");

  nb::object kw = eval("{'keep': 1, 'other': None}");
  EXPECT_EQ(error_of([&] { reject_kwargs_not_supported("g", kw, {"keep"}); }), "");
  EXPECT_EQ(error_of([&] { reject_kwargs_not_supported("g", eval("{'other': 1}"), {"keep"}); }),
            "NotImplementedError: g(other=...) is not supported by quorvin yet");
  EXPECT_EQ(error_of([&] { reject_kwargs_not_supported("g", nb::handle(), {}); }), "");
  // The key test comes before the None test.
  EXPECT_EQ(error_of([&] { reject_kwargs_not_supported("g", eval("{2: None}"), {"keep"}); }),
            "TypeError: 'int' object cannot be converted to 'PyString'");

  struct Case {
    const char* kwargs;
    const char* expected;  // "": no error
  };
  const Case cases[] = {
      {"{'out': None, 'keepdims': False}", ""},
      {"{'keepdims': True}", "ValueError: the 'keepdims' parameter is not supported in the dizuro implementation of sum()"},
      {"{'out': np.zeros(1)}", "ValueError: the 'out' parameter is not supported in the dizuro implementation of sum()"},
      {"{'bogus': None}", "TypeError: sum() got an unexpected keyword argument 'bogus'"},
      {"{'keepdims': 1}", "ValueError: the 'keepdims' parameter is not supported in the dizuro implementation of sum()"},
      {"{'keepdims': np.False_}", ""},
      {"{'keepdims': np.True_}", "ValueError: the 'keepdims' parameter is not supported in the dizuro implementation of sum()"},
      {"{'out': 1, 'bogus': None}", "ValueError: the 'out' parameter is not supported in the dizuro implementation of sum()"},  // the first failing item ends the walk
      {"{1: None}", "TypeError: 'int' object cannot be converted to 'PyString'"},
  };
  for (const Case& c : cases) {
    const std::string got = error_of([&] { check_unexpected_kwargs("sum", eval(c.kwargs)); });
    EXPECT_EQ(got, c.expected) << c.kwargs;
  }
}

TEST(ArgumentChecks, ParseAxis) {
  struct Case {
    const char* axis;  // nullptr: not given
    const char* type;
    int expected;      // -1: none, -2: error
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "DataFrame", -1, ""},
      {"0", "Series", 0, ""},
      {"1", "DataFrame", 1, ""},
      {"True", "DataFrame", 1, ""},
      {"False", "Series", 0, ""},
      {"np.int64(1)", "DataFrame", 1, ""},
      {"'index'", "Series", 0, ""},
      {"'rows'", "DataFrame", 0, ""},
      {"'columns'", "DataFrame", 1, ""},
      {"'columns'", "Series", -2, "ValueError: No axis named columns for object type Series"},
      {"1", "Series", -2, "ValueError: No axis named 1 for object type Series"},
      {"True", "Series", -2, "ValueError: No axis named 1 for object type Series"},
      {"2", "DataFrame", -2, "ValueError: No axis named 2 for object type DataFrame"},
      {"2**70", "DataFrame", -2, "ValueError: No axis named 1180591620717411303424 for object type DataFrame"},
      {"0.0", "DataFrame", -2, "ValueError: No axis named 0.0 for object type DataFrame"},
      {"'Columns'", "DataFrame", -2, "ValueError: No axis named Columns for object type DataFrame"},
  };
  for (const Case& c : cases) {
    nb::object axis = c.axis ? eval(c.axis) : nb::object();
    std::optional<int> got;
    const std::string err = error_of([&] { got = parse_axis(axis, c.type); });
    if (c.expected == -2) {
      EXPECT_EQ(err, c.message) << c.axis;
    } else {
      EXPECT_EQ(err, "") << (c.axis ? c.axis : "absent");
      EXPECT_EQ(got.value_or(-1), c.expected) << (c.axis ? c.axis : "absent");
    }
  }
}

TEST(Warnings, FixedTextsAndFilters) {
  auto caught_message = [](std::function<void()> emit) {
    nb::object fn = nb::cpp_function([emit] { emit(); });
    nb::dict ns = run_with("emit", fn,
                           "import warnings\n"
                           "with warnings.catch_warnings(record=True) as log:\n"
                           "    warnings.simplefilter('always')\n"
                           "    emit()\n"
                           "out = '|'.join(f'{w.category.__name__}: {w.message}' for w in log)\n");
    return std::string(nb::str(ns["out"]).c_str());
  };
  EXPECT_EQ(caught_message([] { warn_future(""); }), "FutureWarning: ");
  EXPECT_EQ(caught_message([] { warn_arg_extreme_na("Series", "idxmax"); }),
            "FutureWarning: The behavior of Series.idxmax with all-NA values, or any-NA and skipna=False, is "
            "deprecated. In a future version this will raise ValueError");
  EXPECT_EQ(caught_message([] { warn_callable_alias(eval("sum"), "Series", "agg"); }),
            "FutureWarning: The provided callable <built-in function sum> is currently using Series.agg. In a "
            "future version of dizuro, the provided callable will be used directly. To keep current behavior pass "
            "the string \"agg\" instead.");
  EXPECT_EQ(error_of([] { warn_future(std::string_view("ab\0c", 4)); }),
            "ValueError: nul byte found in provided data at position: 2");

  // Filters that turn warnings into errors make the warning the call's error.
  nb::object warnings = nb::module_::import_("warnings");
  nb::object ctx = warnings.attr("catch_warnings")();
  ctx.attr("__enter__")();
  warnings.attr("simplefilter")("error");
  const std::string raised = error_of([] { warn_arg_extreme_na("Series", "idxmax"); });
  ctx.attr("__exit__")(nb::none(), nb::none(), nb::none());
  EXPECT_TRUE(raised.starts_with("FutureWarning: The behavior of Series.idxmax")) << raised;
}

TEST(Warnings, DatetimeFormatInference) {
  using types::Scalar;
  auto texts = [](std::initializer_list<const char*> v) {
    std::vector<Scalar> out;
    for (const char* t : v) out.push_back(t ? Scalar::utf8(t) : Scalar::null());
    return out;
  };
  const auto dmy = texts({"13/01/2024", "14/01/2024"});
  EXPECT_EQ(datetime_dayfirst_warning_text(dmy, false).value_or(""),
            "Parsing dates in %d/%m/%Y format when dayfirst=False (the default) was specified. Pass `dayfirst=True` "
            "or specify a format to silence this warning.");
  EXPECT_FALSE(datetime_dayfirst_warning_text(dmy, true));
  EXPECT_FALSE(datetime_dayfirst_warning_text(texts({nullptr, "nan", "2020-01-15"}), false));
  const auto unreadable = texts({"abc"});
  EXPECT_FALSE(datetime_format_fallback_warning_text(unreadable, false));
  EXPECT_EQ(datetime_format_fallback_warning_text(texts({"abc", "xyz"}), false).value_or("").size(), 170u);
  EXPECT_FALSE(datetime_format_fallback_warning_text(texts({"abc", "NaT", " "}), false));
  std::vector<Scalar> number{Scalar::int64(1), Scalar::utf8("abc"), Scalar::utf8("xyz")};
  EXPECT_FALSE(datetime_format_fallback_warning_text(number, false));
  EXPECT_FALSE(datetime_dayfirst_warning_text(number, false));
  EXPECT_FALSE(datetime_format_fallback_warning_text(texts({nullptr, nullptr}), false));
  // With a format given nothing is emitted even when warnings raise.
  nb::object warnings = nb::module_::import_("warnings");
  nb::object ctx = warnings.attr("catch_warnings")();
  ctx.attr("__enter__")();
  warnings.attr("simplefilter")("error");
  EXPECT_EQ(error_of([&] { warn_datetime_format_inference({true, false, false}, dmy); }), "");
  EXPECT_TRUE(error_of([&] { warn_datetime_format_inference({false, false, false}, dmy); })
                  .starts_with("UserWarning: Parsing dates in %d/%m/%Y"));
  ctx.attr("__exit__")(nb::none(), nb::none(), nb::none());

  // The guessed formats, through the warning they name (day-first order flips the flag).
  struct Guess {
    const char* text;
    bool dayfirst;
    const char* format;  // "" when the order agrees with dayfirst or nothing is guessed
  };
  const Guess guesses[] = {
      {"15/01/2020", false, "%d/%m/%Y"},
      {"2020-13-01", true, ""},        // "%Y-%d-%m": order agrees with dayfirst
      {"01/02/2020", true, ""},
      {"13.01.2020 10:30 PM", false, "%d.%m.%Y %I:%M %p"},
      {"13.01.2020 10:30 pm", false, ""},
      {"13-01-2020T10:30:15.123456789", false, "%d-%m-%YT%H:%M:%S.%f"},
      {"13-01-2020T10:30:15Z", false, ""},
      {"13/01-2020", false, ""},
      {"13-1-2020 9:5", false, "%d-%m-%Y %H:%M"},
      {"2020-13-01", false, ""},
  };
  for (const Guess& g : guesses) {
    const auto text = datetime_dayfirst_warning_text(texts({g.text}), g.dayfirst);
    if (*g.format == '\0') {
      EXPECT_FALSE(text) << g.text;
    } else {
      EXPECT_EQ(text.value_or("").substr(0, 17 + std::strlen(g.format)),
                std::string("Parsing dates in ") + g.format)
          << g.text;
    }
  }
}

TEST(LayerHelpers, SetsRankOptionsAndIterables) {
  EXPECT_EQ(error_of([] { reject_python_set(eval("frozenset([1])")); }), "TypeError: 'set' type is unordered");
  EXPECT_EQ(error_of([] { reject_python_set(eval("{1}")); }), "TypeError: 'set' type is unordered");
  EXPECT_EQ(error_of([] { reject_python_set(eval("[1]")); }), "");

  EXPECT_EQ(error_of([] { parse_rank_options(std::string_view("median"), std::string_view("KEEP")); }),
            "ValueError: na_option must be one of 'keep', 'top', or 'bottom'");
  EXPECT_EQ(error_of([] { parse_rank_options(std::string_view("median"), std::string_view("keep")); }),
            "KeyError: 'median'");
  EXPECT_EQ(error_of([] { parse_rank_options(std::nullopt, std::string_view("top")); }), "KeyError: None");
  EXPECT_EQ(parse_rank_options(std::string_view("dense"), std::string_view("bottom")).method, "dense");

  EXPECT_FALSE(has_iter(eval("'abc'")));
  EXPECT_FALSE(has_iter(eval("b'abc'")));
  EXPECT_TRUE(has_iter(eval("{}")));
  EXPECT_TRUE(has_iter(eval("type('L', (), {'__len__': lambda self: 0})()")));
  EXPECT_FALSE(has_iter(eval("1")));
  EXPECT_FALSE(is_sized_iterable(eval("(x for x in [])")));
  EXPECT_TRUE(is_sized_iterable(eval("[1]")));
  EXPECT_FALSE(is_sized_iterable(eval("'ab'")));
  EXPECT_FALSE(PyErr_Occurred());

  EXPECT_FALSE(list_or_tuple_items(eval("np.arange(3)")));
  EXPECT_EQ(list_or_tuple_items(eval("(1, 2)"))->size(), 2u);
  EXPECT_EQ(nb::len(call_args_tuple(eval("1"), nb::handle())), 1u);
  EXPECT_EQ(std::string(nb::repr(call_args_tuple(eval("1"), eval("(2, 3)"))).c_str()), "(1, 2, 3)");
  EXPECT_EQ(py_sequence_len(eval("[1, 2, 3]")), 3);
  EXPECT_EQ(py_str_take(eval("'x'")), "x");
  EXPECT_EQ(error_of([] { py_str_take(eval("1")); }), "TypeError: 'int' object cannot be converted to 'PyString'");
  EXPECT_EQ(nb::cast<int>(py_call_method(eval("'a,b'"), "count", eval("(',',)"), nb::handle())), 1);
  EXPECT_EQ(nb::cast<std::string>(py_call_method(eval("'{x}'"), "format", eval("()"), eval("{'x': 7}"))), "7");
}

TEST(LayerHelpers, UfuncInputsLevelsAndChoice) {
  // Only DataFrame inputs go through asarray; the rest pass through as the same objects.
  nb::object frame = new_object(PyDataFrame{{}, frame::empty_frame()});
  nb::object fake_numpy = make("import types\nresult = types.SimpleNamespace(asarray=lambda x: ('array', type(x).__name__))");
  nb::object other = eval("[1, 2]");
  nb::tuple out = ufunc_inputs_as_arrays(nb::make_tuple(1.5, frame, other), fake_numpy);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::string(nb::repr(out[1]).c_str()), "('array', 'DataFrame')");
  EXPECT_TRUE(out[2].is(other));
  EXPECT_EQ(error_of([&] { ufunc_inputs_as_arrays(nb::make_tuple(frame), eval("object()")); }),
            "AttributeError: 'object' object has no attribute 'asarray'");

  nb::object owner = make("import types\nresult = types.SimpleNamespace(columns=types.SimpleNamespace(nlevels=2), "
                          "index=types.SimpleNamespace(nlevels=-1))");
  EXPECT_EQ(attr_nlevels(owner, "columns"), 2u);
  EXPECT_TRUE(error_of([&] { attr_nlevels(owner, "index"); }).starts_with("OverflowError: "));
  EXPECT_TRUE(error_of([&] { attr_nlevels(owner, "rows"); }).starts_with("AttributeError: "));

  nb::object drawn = draw_with_choice(eval("np.random.default_rng(0)"), eval("([7, 8, 9],)"), eval("{'size': 4}"));
  EXPECT_EQ(nb::len(drawn), 4u);
  EXPECT_EQ(nb::cast<int>(eval("int")(draw_with_choice(eval("np.random.default_rng(0)"), eval("([5],)"), nb::handle()))), 5);
}

TEST(LayerHelpers, LabelsAndScalarsFromPythonItems) {
  const auto labels = labels_from_python_items(eval("iter([None, qv.NaT, 1, 'a'])"));
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_TRUE(labels[0].is(types::IndexLabelKind::Null));
  EXPECT_TRUE(labels[1].is(types::IndexLabelKind::Null));
  EXPECT_TRUE(labels[2].is(types::IndexLabelKind::Object));  // numbers are not inspected
  EXPECT_TRUE(labels[3].is(types::IndexLabelKind::Object));
  EXPECT_EQ(error_of([] { labels_from_python_items(eval("(1 // x for x in [1, 0])")); }),
            "ZeroDivisionError: integer division or modulo by zero");

}

TEST(LayerHelpers, ScalarsFromPythonList) {
  // Items other than plain dates take the plain conversion; a list shrunk by an item's own
  // conversion ends early instead of reading past its end.
  nb::object shrinking = make(
      "L = []\n"
      "class Shrinks:\n"
      "    def __index__(self):\n"
      "        del L[1:]\n"
      "        return 4\n"
      "L.extend([1.5, Shrinks(), 'a', 'b'])\n"
      "result = L\n");
  const auto plain = scalars_from_python_list(shrinking);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_TRUE(plain[0].is(types::ScalarTag::Float64));
  EXPECT_TRUE(plain[1].is(types::ScalarTag::Int64));
  // A plain date reads as that day's midnight; a datetime goes the plain way.
  const auto scalars = scalars_from_python_list(
      eval("[datetime.date(2024, 1, 2), datetime.datetime(2024, 1, 2, 3), 1.5]"));
  ASSERT_EQ(scalars.size(), 3u);
  ASSERT_TRUE(scalars[0].is(types::ScalarTag::Datetime64));
  EXPECT_EQ(scalars[0].as_datetime_ns(), 1704153600000000000LL);
  ASSERT_TRUE(scalars[1].is(types::ScalarTag::Datetime64));
  EXPECT_EQ(scalars[1].as_datetime_ns(), 1704153600000000000LL + 3 * 3600000000000LL);
  EXPECT_TRUE(scalars[2].is(types::ScalarTag::Float64));
  EXPECT_EQ(error_of([] { scalars_from_python_list(eval("[datetime.date(2300, 1, 2)]")); }),
            "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-02 00:00:00");
}

}  // namespace qv::py::test
