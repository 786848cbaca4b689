// The module's exception classes and the conversion of engine failures into Python
// exceptions at the binding boundary.
#include "python/errors/py_errors.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "columnar/storage/column_error.h"
#include "frame/model/frame_error.h"
#include "index/index_errors.h"
#include "python/convert/to_python.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::py {

namespace {

struct ExcClassInfo {
  const char* dotted_name;
  PyObject* (*base)();
};

PyObject* base_value_error() { return PyExc_ValueError; }
PyObject* base_exception() { return PyExc_Exception; }
PyObject* base_key_error() { return PyExc_KeyError; }
PyObject* base_name_error() { return PyExc_NameError; }
PyObject* base_os_error() { return PyExc_OSError; }
PyObject* base_not_implemented() { return PyExc_NotImplementedError; }
PyObject* base_user_warning() { return PyExc_UserWarning; }

// In ExcClass order.
constexpr std::array<ExcClassInfo, kExcClassCount> kExcClassInfos = {{
    {"errors.ParserError", base_value_error},
    {"errors.MergeError", base_value_error},
    {"errors.NullFrequencyError", base_value_error},
    {"errors.OutOfBoundsDatetime", base_value_error},
    {"errors.OutOfBoundsTimedelta", base_value_error},
    {"parsing.DateParseError", base_value_error},
    {"errors.EmptyDataError", base_value_error},
    {"period.IncompatibleFrequency", base_value_error},
    {"errors.DataError", base_exception},
    {"errors.UnsortedIndexError", base_key_error},
    {"errors.SettingWithCopyError", base_value_error},
    {"errors.SpecificationError", base_exception},
    {"errors.UndefinedVariableError", base_name_error},
    {"errors.UnsupportedFunctionCall", base_value_error},
    {"errors.DatabaseError", base_os_error},
    {"errors.DuplicateLabelError", base_value_error},
    {"errors.IndexingError", base_exception},
    {"errors.IntCastingNaNError", base_value_error},
    {"errors.InvalidIndexError", base_exception},
    {"errors.AbstractMethodError", base_not_implemented},
    {"errors.DtypeWarning", base_user_warning},
    {"errors.CategoricalConversionWarning", base_user_warning},
    {"errors.ChainedAssignmentError", base_user_warning},
    {"errors.SettingWithCopyWarning", base_user_warning},
    {"errors.PerformanceWarning", base_user_warning},
    {"errors.ParserWarning", base_user_warning},
    {"errors.IncompatibilityWarning", base_user_warning},
    {"errors.AttributeConflictWarning", base_user_warning},
}};

// Process-wide strong references; filled under the interpreter lock. Never released: the
// classes live as long as the process, shared by every module object.
std::array<PyObject*, kExcClassCount> g_exc_classes{};
PyObject* g_panic_class = nullptr;

// The text of the pending Python error, consumed ("" when none).
std::string take_error_text() {
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  std::string text;
  if (value != nullptr) {
    if (PyObject* s = PyObject_Str(value)) {
      Py_ssize_t n = 0;
      if (const char* p = PyUnicode_AsUTF8AndSize(s, &n)) text.assign(p, static_cast<std::size_t>(n));
      Py_DECREF(s);
    }
    PyErr_Clear();
  }
  if (type != nullptr) {
    const char* name = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    text = text.empty() ? std::string(name) : fmt::format("{}: {}", name, text);
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return text;
}

// Creates one class, keeping the first stored if creation re-entered the interpreter.
PyObject* create_class_once(PyObject*& cell, const char* dotted_name, PyObject* base, const char* doc) {
  if (cell != nullptr) return cell;
  PyObject* cls = PyErr_NewExceptionWithDoc(dotted_name, doc, base, nullptr);
  if (cls == nullptr) QV_PANIC("Failed to initialize new exception type. " + take_error_text());
  if (cell != nullptr) {
    Py_DECREF(cls);
    return cell;
  }
  cell = cls;
  return cell;
}

PyObject* py_text(std::string_view text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (s == nullptr) {
    PyErr_Clear();
    s = PyUnicode_FromString("");
  }
  return s;
}

// An exception whose one argument is `arg` itself (PyErr_SetObject would unpack a tuple or
// drop None).
void set_error_arg(PyObject* cls, PyObject* arg) {
  PyObject* exc = PyObject_CallOneArg(cls, arg);
  if (exc == nullptr) return;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  Py_DECREF(exc);
}

void set_error_text(PyObject* cls, std::string_view message) {
  PyObject* s = py_text(message);
  if (s == nullptr) return;  // MemoryError already set
  PyErr_SetObject(cls, s);
  Py_DECREF(s);
}

// ----- classification of CompatibilityRejected texts -----

enum class Match : std::uint8_t { Prefix, Equals, Contains, Suffix, PrefixSuffix };

struct KnownText {
  Match match;
  std::string_view a;  // prefix / whole text / fragment / suffix
  std::string_view b;  // suffix of PrefixSuffix
};

constexpr std::array<KnownText, 36> kKnownTexts = {{
    {Match::Prefix, "agg function failed [how->", {}},
    {Match::Prefix, "could not convert string to float: ", {}},
    {Match::Contains, " type does not support ", {}},
    {Match::Prefix, "numpy boolean subtract", {}},
    {Match::Equals, "Index contains duplicate entries, cannot reshape", {}},
    {Match::Equals, "cannot reindex on an axis with duplicate labels", {}},
    {Match::Prefix, "array is too big; ", {}},
    {Match::Equals, "Limit must be greater than 0", {}},
    {Match::Prefix, "Invalid fill method. ", {}},
    {Match::PrefixSuffix, "operator '", "not implemented for bool dtypes"},
    {Match::Prefix, "'<' not supported between instances of ", {}},
    {Match::Equals, "Cannot perform rank with non-ordered Categorical", {}},
    {Match::Prefix, "Bin edges must be unique: ", {}},
    {Match::Prefix, "Cannot setitem on a Categorical with a new category", {}},
    {Match::Prefix, "DataFrame columns must be unique for orient=", {}},
    {Match::PrefixSuffix, "cannot insert ", ", already exists"},
    {Match::Prefix, "Cannot specify 'allow_duplicates=True' when ", {}},
    {Match::Prefix, "function is not implemented for this dtype: [how->", {}},
    {Match::Suffix, " is not supported for object dtype", {}},
    {Match::Equals, "Categoricals can only be compared if 'categories' are the same.", {}},
    {Match::Equals, "Unordered Categoricals can only compare equality or not", {}},
    {Match::Equals, "keep must be either \"first\", \"last\" or \"all\"", {}},
    {Match::Prefix, "Cannot compare a Categorical for op ", {}},
    {Match::Prefix, "Invalid comparison between dtype=category and ", {}},
    {Match::Contains, " cannot reduce non-numeric columns across axis=", {}},
    {Match::Prefix, "could not convert column '", {}},
    {Match::Prefix, "float() argument must be a string or a real number, not ", {}},
    {Match::Prefix, "quantile must be between 0 and 1, got ", {}},
    {Match::Prefix, "quantile: interpolation must be one of ", {}},
    {Match::Prefix, "describe: percentiles ", {}},
    {Match::PrefixSuffix, "arg", " of empty series"},
    {Match::PrefixSuffix, "attempt to get arg", " of an empty sequence"},
    {Match::Prefix, "unsupported correlation method: '", {}},
    {Match::Prefix, "fill_method must be one of ", {}},
    {Match::Prefix, "unsupported operand type(s) for /: ", {}},
    {Match::Prefix, "cannot perform __truediv__ with this index type: ", {}},
}};

bool matches(const KnownText& k, std::string_view t) {
  switch (k.match) {
    case Match::Prefix: return t.starts_with(k.a);
    case Match::Equals: return t == k.a;
    case Match::Contains: return t.find(k.a) != std::string_view::npos;
    case Match::Suffix: return t.ends_with(k.a);
    case Match::PrefixSuffix:
      return t.size() >= k.a.size() + k.b.size() && t.starts_with(k.a) && t.ends_with(k.b);
  }
  return false;
}

bool contains(std::string_view s, std::string_view w) { return s.find(w) != std::string_view::npos; }

constexpr std::string_view kTypeErrorWords[] = {
    "cannot reduce non-numeric", "agg function failed", "could not convert", "not allowed for dtype",
    "unsupported operand type", "cannot perform __", "not supported for the input types",
    "cannot interpolate with all object-dtype", "categorical is not ordered for operation",
    "unordered categoricals can only compare", "categoricals can only be compared if",
    "cannot compare a categorical", "already tz-aware", "cannot convert tz-naive", "type does not support",
    "numpy boolean subtract", "not supported between instances of", "rank is not supported for",
    "cannot perform rank with non-ordered categorical", "cannot setitem on a categorical with a new category",
};

// The word rules over an already lower-cased text.
ErrorCategory category_of_words(std::string_view l) {
  if (contains(l, "not implemented") || contains(l, "unimplemented")) return ErrorCategory::NotImplementedError;
  if ((contains(l, "column") && contains(l, "not found")) || contains(l, "key not found") ||
      (contains(l, "label") && contains(l, "not found")) || contains(l, "not found in index"))
    return ErrorCategory::KeyError;
  for (std::string_view w : kTypeErrorWords)
    if (contains(l, w)) return ErrorCategory::TypeError;
  if (l.starts_with("invalid comparison between dtype=category and ") ||
      l.ends_with(" is not supported for object dtype"))
    return ErrorCategory::TypeError;
  return ErrorCategory::ValueError;
}

std::string ascii_lower(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Full Unicode lower-casing through Python's str.lower when the interpreter lock is held
// (a few non-ASCII capitals lower to ASCII letters); ASCII otherwise.
std::string unicode_lower(std::string_view t) {
  bool ascii = true;
  for (unsigned char c : t) ascii = ascii && c < 0x80;
  if (ascii || !Py_IsInitialized() || !PyGILState_Check()) return ascii_lower(t);
  nb::error_scope keep;  // never disturb an error already pending
  std::string out;
  if (PyObject* s = PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "surrogateescape")) {
    if (PyObject* l = PyObject_CallMethod(s, "lower", nullptr)) {
      Py_ssize_t n = 0;
      if (const char* p = PyUnicode_AsUTF8AndSize(l, &n)) out.assign(p, static_cast<std::size_t>(n));
      Py_DECREF(l);
    }
    Py_DECREF(s);
  }
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return ascii_lower(t);
  }
  return out;
}

// The category each known text stands for, from the words of its fixed parts only, so data
// around them cannot change the class.
ErrorCategory known_text_category(const KnownText& k) {
  std::string fixed = ascii_lower(k.a);
  fixed += ascii_lower(k.b);
  return category_of_words(fixed);
}

constexpr std::string_view kCompatPrefix = "compatibility gate rejected operation: ";
constexpr std::string_view kReindexUnique = "Reindexing only valid with uniquely valued Index objects";

// `carried` is empty for errors raised without a category of their own.
EngineErrorClass classify_rejection(std::string_view t, std::optional<ErrorCategory> carried) {
  if (t.size() >= 22 && t.starts_with("cannot allocate memory"))
    return {ErrorCategory::MemoryError, std::string(t)};
  const KnownText* known = nullptr;
  for (const KnownText& k : kKnownTexts)
    if (matches(k, t)) {
      known = &k;
      break;
    }
  std::string message = known != nullptr ? std::string(t) : std::string(kCompatPrefix) + std::string(t);
  ErrorCategory category;
  if (carried && *carried != ErrorCategory::ValueError)
    category = *carried;  // chosen where the error was raised
  else if (known != nullptr)
    category = known_text_category(*known);
  else if (carried)
    category = *carried;
  else
    category = category_of_words(unicode_lower(t));
  return {category, std::move(message)};
}

using columnar::ColumnError;
using frame::FrameError;
using index::IndexEngineError;
using types::TzError;

// The Python exception class of a time-zone error and its argument.
void set_tz_error(const TzError& e) {
  const char* class_name = "UnknownTimeZoneError";
  std::string message = e.message();
  switch (e.kind()) {
    case TzError::Kind::Unknown: message = e.text(); break;
    case TzError::Kind::NonExistent: class_name = "NonExistentTimeError"; break;
    case TzError::Kind::Ambiguous: class_name = "AmbiguousTimeError"; break;
  }
  PyGILState_STATE gil = PyGILState_Ensure();
  PyObject* exc = nullptr;
  if (PyObject* mod = PyImport_ImportModule("pytz.exceptions")) {
    if (PyObject* cls = PyObject_GetAttrString(mod, class_name)) {
      PyObject* arg = py_text(message);
      if (arg != nullptr) {
        exc = PyObject_CallOneArg(cls, arg);
        Py_DECREF(arg);
      }
      Py_DECREF(cls);
    }
    Py_DECREF(mod);
  }
  if (exc != nullptr && PyExceptionInstance_Check(exc)) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  } else {
    PyErr_Clear();
    set_error_text(e.kind() == TzError::Kind::Unknown ? PyExc_KeyError : PyExc_ValueError, message);
  }
  Py_XDECREF(exc);
  PyGILState_Release(gil);
}

const TzError* wrapped_tz_error(const qv::Error& e) {
  if (const auto* tz = dynamic_cast<const TzError*>(&e)) return tz;
  if (const auto* ie = dynamic_cast<const IndexEngineError*>(&e))
    if (ie->kind() == IndexEngineError::Kind::TimeZone) return &ie->tz_error();
  return nullptr;
}

void set_classified(const qv::Error& e) {
  EngineErrorClass c = classify_engine_error(e);
  set_error_text(category_exception_class(c.category).ptr(), c.message);
}

}  // namespace

nb::handle exception_class(ExcClass c) {
  const auto i = static_cast<std::size_t>(c);
  QV_CHECK(i < kExcClassCount, "exception class in range");
  const ExcClassInfo& info = kExcClassInfos[i];
  return create_class_once(g_exc_classes[i], info.dotted_name, info.base(), nullptr);
}

nb::handle panic_exception_class() {
  return create_class_once(g_panic_class, "quorvin.PanicException", PyExc_BaseException,
                           "An internal invariant of quorvin failed; the operation was abandoned.");
}

void raise_py(nb::handle exc_class, std::string_view message) {
  set_error_text(exc_class.ptr(), message);
  throw nb::python_error();
}

void set_error_with_arg(nb::handle exc_class, nb::handle arg) { set_error_arg(exc_class.ptr(), arg.ptr()); }

void raise_py(ExcClass c, std::string_view message) { raise_py(exception_class(c), message); }

std::string engine_error_display(const qv::Error& e) {
  if (dynamic_cast<const qv::CompatibilityRejected*>(&e) != nullptr) return std::string(kCompatPrefix) + e.message();
  return frame::frame_error_display(e);
}

nb::handle category_exception_class(ErrorCategory c) {
  switch (c) {
    case ErrorCategory::IndexError: return PyExc_IndexError;
    case ErrorCategory::TypeError: return PyExc_TypeError;
    case ErrorCategory::ValueError: return PyExc_ValueError;
    case ErrorCategory::KeyError: return PyExc_KeyError;
    case ErrorCategory::NotImplementedError: return PyExc_NotImplementedError;
    case ErrorCategory::MemoryError: return PyExc_MemoryError;
  }
  return PyExc_ValueError;
}

EngineErrorClass classify_engine_error(const qv::Error& e) {
  if (const auto* f = dynamic_cast<const FrameError*>(&e)) {
    if (f->kind() == FrameError::Kind::CompatibilityRejected) return classify_rejection(f->text(), f->category());
    return {ErrorCategory::ValueError, frame::frame_error_display(e)};
  }
  // Raised without a category: the words decide.
  if (dynamic_cast<const qv::CompatibilityRejected*>(&e) != nullptr) return classify_rejection(e.message(), {});
  if (dynamic_cast<const types::TypesError*>(&e) != nullptr) return {ErrorCategory::TypeError, e.message()};
  if (const auto* c = dynamic_cast<const ColumnError*>(&e)) {
    const bool type_error =
        c->kind() == ColumnError::Kind::InvalidMaskType || c->kind() == ColumnError::Kind::DTypeMismatch;
    return {type_error ? ErrorCategory::TypeError : ErrorCategory::ValueError, e.message()};
  }
  if (const auto* ie = dynamic_cast<const IndexEngineError*>(&e)) {
    switch (ie->kind()) {
      case IndexEngineError::Kind::OutOfBounds:
        return {ErrorCategory::IndexError,
                fmt::format("position {} out of bounds for length {}", ie->position(), ie->length())};
      case IndexEngineError::Kind::TimeZone: return classify_engine_error(ie->tz_error());
      case IndexEngineError::Kind::TimeZoneMismatch: return {ErrorCategory::TypeError, ie->text()};
      default: return {ErrorCategory::ValueError, e.message()};
    }
  }
  if (const auto* tz = dynamic_cast<const TzError*>(&e)) {
    if (tz->kind() == TzError::Kind::Unknown) return {ErrorCategory::KeyError, tz->text()};
    return {ErrorCategory::ValueError, e.message()};
  }
  return {e.category(), e.message()};
}

void set_engine_error(const qv::Error& e) {
  const auto* f = dynamic_cast<const FrameError*>(&e);
  const bool reindex_unique =
      f != nullptr ? f->kind() == FrameError::Kind::CompatibilityRejected && f->text() == kReindexUnique
                   : dynamic_cast<const qv::CompatibilityRejected*>(&e) != nullptr && e.message() == kReindexUnique;
  if (reindex_unique) {
    set_error_text(exception_class(ExcClass::InvalidIndexError).ptr(), kReindexUnique);
    return;
  }
  if (const TzError* tz = wrapped_tz_error(e)) {
    set_tz_error(*tz);
    return;
  }
  set_classified(e);
}

void set_panic(std::string_view message) {
  PyObject* cls = PyExc_SystemError;  // only when the panic class itself cannot be made
  try {
    cls = panic_exception_class().ptr();
  } catch (const qv::Panic&) {
    PyErr_Clear();
  }
  set_error_text(cls, message);
}

void raise_engine_error(const qv::Error& e) { throw engine_error_to_pyerr(e); }

nb::python_error engine_error_to_pyerr(const qv::Error& e) {
  set_engine_error(e);
  return nb::python_error();
}

nb::python_error tz_error_to_pyerr(const qv::Error& e) {
  if (const TzError* tz = wrapped_tz_error(e))
    set_tz_error(*tz);
  else
    set_classified(e);
  return nb::python_error();
}

nb::python_error index_error_to_pyerr(const qv::Error& e) {
  const auto* ie = dynamic_cast<const IndexEngineError*>(&e);
  if (ie == nullptr) return engine_error_to_pyerr(e);
  switch (ie->kind()) {
    case IndexEngineError::Kind::OutOfBounds:
      set_error_text(PyExc_IndexError,
                     fmt::format("position {} out of bounds for length {}", ie->position(), ie->length()));
      break;
    case IndexEngineError::Kind::LabelNotFound: {
      nb::object label;
      try {
        label = label_to_py(ie->label());
      } catch (nb::python_error& failed) {
        return std::move(failed);  // the label conversion's own error
      }
      set_error_arg(PyExc_KeyError, label.ptr());
      break;
    }
    case IndexEngineError::Kind::KeyError: set_error_text(PyExc_KeyError, ie->text()); break;
    case IndexEngineError::Kind::TimeZone: set_tz_error(ie->tz_error()); break;
    case IndexEngineError::Kind::TimeZoneMismatch: set_error_text(PyExc_TypeError, ie->text()); break;
    default: set_error_text(PyExc_ValueError, e.message()); break;
  }
  return nb::python_error();
}

nb::python_error column_error_to_pyerr(const qv::Error& e) {
  set_error_text(PyExc_ValueError, e.message());
  return nb::python_error();
}

nb::python_error frame_error_to_value_error(const qv::Error& e) {
  if (const auto* c = dynamic_cast<const ColumnError*>(&e)) {
    if (c->kind() == ColumnError::Kind::IntCastingNaN) {
      set_error_text(exception_class(ExcClass::IntCastingNaNError).ptr(), e.message());
      return nb::python_error();
    }
    if (c->kind() == ColumnError::Kind::UnsupportedCast) {
      set_error_text(PyExc_TypeError, c->text());
      return nb::python_error();
    }
  }
  set_error_text(PyExc_ValueError, engine_error_display(e));
  return nb::python_error();
}

nb::python_error frame_error_to_key_error(const qv::Error& e) {
  set_error_text(PyExc_KeyError, engine_error_display(e));
  return nb::python_error();
}

nb::python_error length_mismatch_to_pyerr(const qv::Error& e) {
  if (const auto* f = dynamic_cast<const FrameError*>(&e); f != nullptr && f->kind() == FrameError::Kind::LengthMismatch) {
    set_error_text(PyExc_ValueError,
                   fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements",
                               f->column_len(), f->index_len()));
    return nb::python_error();
  }
  return engine_error_to_pyerr(e);
}

void install_error_translators() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const qv::Panic& panic) {
      set_panic(panic.message());
    } catch (const qv::Error& error) {
      try {
        set_engine_error(error);
      } catch (const qv::Panic& panic) {
        set_panic(panic.message());
      } catch (nb::python_error& raised) {
        raised.restore();
      }
    }
  });
}

}  // namespace qv::py
