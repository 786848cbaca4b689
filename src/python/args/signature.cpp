#include "python/args/signature.h"

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "python/errors/py_errors.h"
#include "python/convert/py_str.h"
#include "types/error.h"

namespace qv::py {

namespace {

std::string_view utf8_or_throw(PyObject* s) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s, &n);
  if (p == nullptr) throw nb::python_error();
  return {p, static_cast<std::size_t>(n)};
}


// 'a', 'b' and 'c'
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += fmt::format("'{}'", names[i]);
  }
  return out;
}

}  // namespace

Signature::Signature(std::string_view display_name, std::initializer_list<Param> params, bool var_args,
                     bool var_kwargs)
    : name_(display_name), var_args_(var_args), var_kwargs_(var_kwargs) {
  QV_CHECK(params.size() <= kMaxParams, "signature parameter count");
  bool counting_required = true;
  int last_kind = 0;
  for (const Param& p : params) {
    const int kind = p.kind == ParamKind::PositionalOnly ? 0 : p.kind == ParamKind::PositionalOrKeyword ? 1 : 2;
    QV_CHECK(kind >= last_kind, "signature parameter order");
    last_kind = kind;
    params_[count_++] = p;
    any_required_ = any_required_ || p.required;
    if (p.kind != ParamKind::KeywordOnly) {
      ++positional_count_;
      if (counting_required && p.required)
        ++required_positional_;
      else
        counting_required = false;
    }
  }
}

BoundArgs Signature::bind(nb::handle args, nb::handle kwargs) const {
  BoundArgs bound;
  const Py_ssize_t n_args = args.is_valid() ? PyTuple_GET_SIZE(args.ptr()) : 0;
  const auto n_pos = static_cast<std::size_t>(n_args);
  if (n_pos > positional_count_) {
    if (!var_args_) raise_too_many_positional(n_pos);
    bound.extra_args = nb::steal(PyTuple_GetSlice(args.ptr(), static_cast<Py_ssize_t>(positional_count_), n_args));
    if (!bound.extra_args.is_valid()) throw nb::python_error();
  } else if (var_args_) {
    bound.extra_args = nb::steal(PyTuple_New(0));
  }
  const std::size_t filled = n_pos < positional_count_ ? n_pos : positional_count_;
  for (std::size_t i = 0; i < filled; ++i) bound.slots_[i] = PyTuple_GET_ITEM(args.ptr(), static_cast<Py_ssize_t>(i));

  if (kwargs.is_valid() && PyDict_GET_SIZE(kwargs.ptr()) > 0) {
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    std::vector<std::string_view> positional_only_given;
    while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) raise_type_error(fmt::format("{}() keywords must be strings", name_));
      const std::string_view k = utf8_or_throw(key);
      std::size_t i = 0;
      while (i < count_ && params_[i].name != k) ++i;
      if (i < count_ && params_[i].kind != ParamKind::PositionalOnly) {
        if (bound.slots_[i] != nullptr)
          raise_type_error(fmt::format("{}() got multiple values for argument '{}'", name_, k));
        bound.slots_[i] = value;
        continue;
      }
      if (var_kwargs_) {
        if (!bound.extra_kwargs.is_valid()) bound.extra_kwargs = nb::dict();
        if (PyDict_SetItem(bound.extra_kwargs.ptr(), key, value) != 0) throw nb::python_error();
        continue;
      }
      if (i < count_) {
        positional_only_given.push_back(k);
        continue;
      }
      raise_type_error(fmt::format("{}() got an unexpected keyword argument '{}'", name_, k));
    }
    if (!positional_only_given.empty())
      raise_type_error(fmt::format("{}() got some positional-only arguments passed as keyword arguments: {}",
                                   name_, quoted_list(positional_only_given)));
  }
  if (any_required_) {
    for (std::size_t i = 0; i < count_; ++i)
      if (params_[i].required && bound.slots_[i] == nullptr) raise_missing(bound);
  }
  return bound;
}

void Signature::raise_too_many_positional(std::size_t given) const {
  const char* was = given == 1 ? "was" : "were";
  if (required_positional_ != positional_count_)
    raise_type_error(fmt::format("{}() takes from {} to {} positional arguments but {} {} given", name_,
                                 required_positional_, positional_count_, given, was));
  raise_type_error(fmt::format("{}() takes {} positional argument{} but {} {} given", name_, positional_count_,
                               positional_count_ == 1 ? "" : "s", given, was));
}

void Signature::raise_missing(const BoundArgs& bound) const {
  std::vector<std::string_view> positional, keyword;
  for (std::size_t i = 0; i < count_; ++i) {
    if (!params_[i].required || bound.slots_[i] != nullptr) continue;
    (params_[i].kind == ParamKind::KeywordOnly ? keyword : positional).push_back(params_[i].name);
  }
  const auto& names = positional.empty() ? keyword : positional;
  raise_type_error(fmt::format("{}() missing {} required {} argument{}: {}", name_, names.size(),
                               positional.empty() ? "keyword" : "positional", names.size() == 1 ? "" : "s",
                               quoted_list(names)));
}

void raise_arg_error(std::string_view name, std::string_view message) {
  raise_type_error(fmt::format("argument '{}': {}", name, message));
}

namespace {

// The pending Python error's text, cleared, for the argument error around it.
std::string take_pending_text() {
  nb::python_error err;
  return nb::str(err.value()).c_str();
}

}  // namespace

bool arg_bool(nb::handle value, std::string_view name) {
  if (value.ptr() == Py_True) return true;
  if (value.ptr() == Py_False) return false;
  // numpy.bool_ is a bool for every caller.
  PyTypeObject* t = Py_TYPE(value.ptr());
  if (std::strcmp(t->tp_name, "numpy.bool") == 0 || std::strcmp(t->tp_name, "numpy.bool_") == 0) {
    const int truth = PyObject_IsTrue(value.ptr());
    if (truth < 0) throw nb::python_error();
    return truth == 1;
  }
  raise_arg_error(name, fmt::format("'{}' object cannot be converted to 'PyBool'", type_name_of(value)));
}

std::optional<bool> arg_opt_bool(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return arg_bool(value, name);
}

std::string_view arg_str(nb::handle value, std::string_view name) {
  if (!PyUnicode_Check(value.ptr()))
    raise_arg_error(name, fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(value)));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(value.ptr(), &n);
  if (p == nullptr) raise_arg_error(name, take_pending_text());
  return {p, static_cast<std::size_t>(n)};
}

namespace {
namespace signature_local {

[[noreturn]] void refuse_list_arg(std::string_view name, std::string_view message) {
  if (name.empty()) raise_type_error(message);
  raise_arg_error(name, message);
}

}  // namespace signature_local
}  // namespace

nb::list arg_sequence_items(nb::handle value, std::string_view name) {
  if (PyUnicode_Check(value.ptr())) signature_local::refuse_list_arg(name, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value.ptr())) {
    signature_local::refuse_list_arg(name,
                                     fmt::format("'{}' object cannot be converted to 'Sequence'", type_name_of(value)));
  }
  nb::object items = nb::steal(PySequence_List(value.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  return nb::borrow<nb::list>(items);
}

void check_opt_dict_arg(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none() || PyDict_Check(value.ptr())) return;
  raise_arg_error(name, fmt::format("'{}' object cannot be converted to 'PyDict'", type_name_of(value)));
}

std::vector<std::string> arg_str_list(nb::handle value, std::string_view name) {
  nb::list items = arg_sequence_items(value, name);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(PyList_GET_SIZE(items.ptr())));
  for (nb::handle item : items) {
    if (!PyUnicode_Check(item.ptr())) {
      signature_local::refuse_list_arg(name,
                                       fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(item)));
    }
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(item.ptr(), &n);
    if (p == nullptr) throw nb::python_error();
    out.emplace_back(p, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<std::string_view> arg_opt_str(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return arg_str(value, name);
}

std::int64_t arg_i64(nb::handle value, std::string_view name) {
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) raise_arg_error(name, take_pending_text());
  const long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (v == -1 && PyErr_Occurred()) raise_arg_error(name, take_pending_text());
  return v;
}

std::optional<std::int64_t> arg_opt_i64(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return arg_i64(value, name);
}

std::uint64_t arg_count(nb::handle value, std::string_view name) {
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) raise_arg_error(name, take_pending_text());
  const unsigned long long v = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // Negative or beyond 64 bits: an OverflowError naming the argument.
    const std::string text = fmt::format("argument '{}': {}", name, take_pending_text());
    PyErr_SetString(PyExc_OverflowError, text.c_str());
    throw nb::python_error();
  }
  return v;
}

std::optional<std::uint64_t> arg_opt_count(nb::handle value, std::string_view name) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return arg_count(value, name);
}

std::optional<std::uint64_t> count_if_integer(nb::handle value) {
  if (!PyIndex_Check(value.ptr())) return std::nullopt;
  nb::object index = nb::steal(PyNumber_Index(value.ptr()));
  if (!index.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

double arg_f64(nb::handle value, std::string_view name) {
  if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  const double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) raise_arg_error(name, take_pending_text());
  return v;
}

}  // namespace qv::py
