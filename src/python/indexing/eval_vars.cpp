#include "python/indexing/eval_vars.h"

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/model/data_frame.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_support_methods.h"
#include "python/module/embedded_modules.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace eval_vars_local {

// One UTF-8 character at `pos` (the text comes from a Python str, so it is well formed):
// its code point and byte length.
std::pair<char32_t, std::size_t> next_char(std::string_view s, std::size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  std::size_t len = 1;
  char32_t cp = b;
  if (b >= 0xF0) {
    len = 4;
    cp = b & 0x07;
  } else if (b >= 0xE0) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xC0) {
    len = 2;
    cp = b & 0x1F;
  }
  if (pos + len > s.size()) return {b, 1};
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  return {cp, len};
}

bool name_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  const auto u = static_cast<Py_UCS4>(c);
  return Py_UNICODE_ISALPHA(u) || Py_UNICODE_ISNUMERIC(u);
}

bool contains(nb::handle mapping, nb::handle key) {
  const int r = PySequence_Contains(mapping.ptr(), key.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

bool given(nb::handle dict) { return dict.is_valid() && !dict.is_none(); }

bool list_like(nb::handle value) {
  PyObject* p = value.ptr();
  if (PyList_Check(p) || PyTuple_Check(p) || PySet_Check(p)) return true;
  if (downcast<PySeries>(value) || downcast<PyDataFrame>(value)) return true;
  const std::string type_name = py_str_text(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(p))).attr("__name__"));
  return type_name == "ndarray" || type_name.ends_with("Index");
}

// True when the native reader takes `literal` as exactly one token standing for the value:
// a quoted text whose quote appears only at its two ends and that holds no escape, or a
// number or True/False made only of word characters, digits, "." and signs. A text written
// with escapes could read back differently, or end early, under the quoting of the text
// it is pasted into.
bool single_exact_literal(std::string_view literal) {
  if (literal.empty()) return false;
  const char first = literal.front();
  if (first == '\'' || first == '"' || first == '`') {
    if (literal.size() < 2 || literal.back() != first) return false;
    const std::string_view inner = literal.substr(1, literal.size() - 2);
    for (char c : inner) {
      if (c == first || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
  }
  for (char c : literal) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                    c == '+' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string list_literal(std::string_view name, nb::handle value) {
  std::string out = "[";
  bool first = true;
  for (nb::handle item : value) {
    std::string literal = query_literal_text(name, item);
    if (!single_exact_literal(literal)) {
      const std::string type_name =
          py_str_text(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(item.ptr()))).attr("__name__"));
      raise_not_implemented(fmt::format("query/eval with @{} holding {} {} is not supported by quorvin yet", name,
                                        type_name, py_str_text(nb::repr(item))));
    }
    if (!first) out += ", ";
    first = false;
    out += literal;
  }
  out += "]";
  return out;
}

}  // namespace eval_vars_local
}  // namespace

std::string expr_error_display(const ExprError& e) {
  if (e.kind() == ExprErrorKind::Parse) return fmt::format("parse error: {}", e.message());
  return e.message();
}

nb::python_error expr_error_to_pyerr(const ExprError& e) {
  if (e.kind() == ExprErrorKind::DivisionByZero) {
    PyErr_SetString(PyExc_ZeroDivisionError, e.message().c_str());
  } else {
    PyErr_SetString(PyExc_ValueError, expr_error_display(e).c_str());
  }
  return nb::python_error();
}

std::vector<ExprReference> expression_references(std::string_view text) {
  using namespace eval_vars_local;
  std::vector<ExprReference> out;
  char quote = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (quote) {
      if (c == quote) quote = 0;
      ++pos;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
      ++pos;
      continue;
    }
    if (c != '@') {
      ++pos;
      continue;
    }
    std::size_t end = pos + 1;
    while (end < text.size()) {
      const auto [cp, len] = next_char(text, end);
      if (!name_char(cp)) break;
      end += len;
    }
    out.push_back(ExprReference{pos, end, std::string(text.substr(pos + 1, end - pos - 1))});
    pos = end;
  }
  return out;
}

nb::object resolve_local_variable(std::string_view name, const EvalScopes& scopes, CallerFrameCache& cache) {
  using namespace eval_vars_local;
  nb::str key(name.data(), name.size());
  if (given(scopes.local_dict) && contains(scopes.local_dict, key)) return scopes.local_dict[key];
  if (!cache.frame.is_valid()) {
    cache.frame = nb::module_::import_("sys").attr("_getframe")(nb::int_(scopes.level));
  }
  nb::object locals = cache.frame.attr("f_locals");
  if (contains(locals, key)) return locals[key];
  nb::object globals = given(scopes.global_dict) ? nb::borrow(scopes.global_dict) : cache.frame.attr("f_globals");
  if (contains(globals, key)) return globals[key];
  raise_py(ExcClass::UndefinedVariableError, fmt::format("local variable '{}' is not defined", name));
}

NativeExpression prepare_native_expression(std::string_view text, const EvalScopes& scopes) {
  using namespace eval_vars_local;
  NativeExpression out;
  CallerFrameCache cache;
  std::size_t copied = 0;
  for (const ExprReference& ref : expression_references(text)) {
    out.text.append(text.substr(copied, ref.begin - copied));
    copied = ref.end;
    nb::object value = resolve_local_variable(ref.name, scopes, cache);
    if (list_like(value)) {
      out.text += list_literal(ref.name, value);
      continue;
    }
    out.locals.insert_or_assign(ref.name, py_to_engine_scalar(value));
    out.text.append(text.substr(ref.begin, ref.end - ref.begin));
  }
  out.text.append(text.substr(copied));
  return out;
}

nb::object python_engine_evaluate(const frame::DataFrame& target, std::string_view text, const EvalScopes& scopes) {
  nb::object engine = python_engine_module();
  nb::dict local_values;
  CallerFrameCache cache;
  for (const ExprReference& ref : expression_references(text)) {
    local_values[nb::str(ref.name.data(), ref.name.size())] = resolve_local_variable(ref.name, scopes, cache);
  }
  nb::object copy = new_dataframe_object(frame::frame_clone(target));
  return engine.attr("evaluate")(nb::str(text.data(), text.size()), copy, local_values,
                                 exception_class(ExcClass::UndefinedVariableError));
}

}  // namespace qv::py
