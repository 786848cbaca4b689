// The six option module functions. Values are converted with the registry unlocked, and
// results are built and printed after it is released: see options.h.
#include <algorithm>

#include <fmt/format.h>

#include "python/module/module_add.h"
#include "python/options/options.h"
#include "python/errors/py_errors.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"

namespace qv::py {

namespace {

[[noreturn]] void raise_option_error(const OptionError& e) {
  raise_py(nb::handle(e.exc_type), e.message);
}

// Checks one (key, value) pair in set_option's order (key type, resolution, conversion, value
// rule) and raises its first failure. Pairs are checked one at a time in argument order, so a
// later pair runs no conversion code once an earlier one failed; the value is converted with
// the registry unlocked (its __index__ or __float__ runs Python code).
std::pair<std::string, OptionValue> checked_option(std::string_view pattern, nb::handle value_obj) {
  ResolvedKey r;
  {
    auto reg = lock_option_registry();
    r = resolve_option_key(pattern, reg.map());
  }
  if (r.error) raise_option_error(*r.error);
  OptionValue value = py_to_option_value(value_obj);
  if (auto e = validate_option_value(r.key, value)) raise_option_error(*e);
  return {std::move(r.key), std::move(value)};
}

std::pair<std::string, OptionValue> checked_pair(PyObject* key_obj, PyObject* value_obj) {
  const std::optional<std::string> key = str_arg(key_obj);
  if (!key) raise_not_str(nullptr, key_obj);
  return checked_option(*key, value_obj);
}

nb::object get_option_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("get_option", {pos_required("pat")});
  BoundArgs a = sig.bind(args, kwargs);
  std::string pat(arg_str(a[0], "pat"));
  OptionValue value;
  std::optional<OptionError> err;
  {
    auto reg = lock_option_registry();
    ResolvedKey r = resolve_option_key(pat, reg.map());
    if (r.error) {
      err = std::move(r.error);
    } else {
      value = reg.map().find(r.key)->second;
    }
  }
  if (err) raise_option_error(*err);
  return option_value_to_py(value);
}

nb::object set_option_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("set_option", {}, /*var_args=*/true);
  sig.bind(args, kwargs);  // refuses keywords
  Py_ssize_t nargs = PyTuple_GET_SIZE(args.ptr());
  if (nargs < 2 || nargs % 2 != 0) {
    raise_value_error("set_option takes an even number of arguments (key, value pairs)");
  }
  PyObject* const* items = PySequence_Fast_ITEMS(args.ptr());
  for (Py_ssize_t i = 0; i + 1 < nargs; i += 2) {
    auto [key, value] = checked_pair(items[i], items[i + 1]);
    auto reg = lock_option_registry();
    reg.store(key, std::move(value));
  }
  return nb::none();
}

nb::object reset_option_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("reset_option", {pos("pat")});
  BoundArgs a = sig.bind(args, kwargs);
  std::string pat(a.present(0) ? arg_str(a[0], "pat") : std::string_view("all"));
  std::optional<OptionError> err;
  {
    auto reg = lock_option_registry();
    OptionMap fresh = option_defaults();
    if (pat == "all") {
      reg.replace_all(std::move(fresh));
    } else {
      ResolvedKey r = resolve_option_key(pat, fresh);
      if (r.error) {
        err = std::move(r.error);
      } else {
        reg.store(r.key, fresh.find(r.key)->second);
      }
    }
  }
  if (err) raise_option_error(*err);
  return nb::none();
}

nb::object describe_option_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("describe_option", {pos("pat"), pos("_print_desc")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::string> pat;
  if (a.present(0)) pat = std::string(arg_str(a[0], "pat"));
  bool print_desc = arg_opt_bool(a[1], "_print_desc").value_or(true);

  std::vector<std::string> lines;
  {
    auto reg = lock_option_registry();
    for (const auto& [key, value] : reg.map()) {
      if (pat && key.find(*pat) == std::string::npos) continue;
      lines.push_back(fmt::format("{} : [currently: {}]", key, option_value_debug(value)));
    }
  }
  std::stable_sort(lines.begin(), lines.end());
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  nb::str py_text(text.data(), text.size());
  if (!print_desc) return py_text;
  nb::module_::import_("builtins").attr("print")(py_text);
  return nb::none();
}

nb::object option_context_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("option_context", {}, /*var_args=*/true);
  sig.bind(args, kwargs);  // refuses keywords
  if (PyTuple_GET_SIZE(args.ptr()) % 2 != 0) {
    raise_value_error("option_context takes an even number of arguments (key, value pairs)");
  }
  PyObject* const* items = PySequence_Fast_ITEMS(args.ptr());
  std::vector<std::pair<std::string, OptionValue>> pairs;
  for (Py_ssize_t i = 0; i + 1 < PyTuple_GET_SIZE(args.ptr()); i += 2) pairs.push_back(checked_pair(items[i], items[i + 1]));
  return new_option_context_object(PyOptionContext(std::move(pairs)));
}

nb::object set_eng_float_format_impl(nb::handle args, nb::handle kwargs) {
  static const Signature sig("set_eng_float_format", {pos("accuracy"), pos("use_eng_prefix")});
  BoundArgs a = sig.bind(args, kwargs);
  std::uint64_t accuracy = a.given(0) ? u64_arg_or_raise(a[0].ptr(), "accuracy") : 3;
  bool prefix = a.given(1) ? arg_bool(a[1], "use_eng_prefix") : false;
  std::optional<OptionError> err;
  {
    auto reg = lock_option_registry();
    ResolvedKey r = resolve_option_key("display.float_format", reg.map());
    if (r.error) {
      err = std::move(r.error);
    } else {
      // The value rule of this key (None or a callable) deliberately does not apply here.
      reg.store(r.key, fmt::format("eng:acc={},prefix={}", accuracy, prefix ? "true" : "false"));
    }
  }
  if (err) raise_option_error(*err);
  return nb::none();
}

const std::array<PyMethodDef, 6>& defs() {
  static const std::array<PyMethodDef, 6> table{{
      function_record<get_option_impl>(
          "get_option",
          "get_option(pat)\n--\n\nThe value of the option that `pat` names."),
      function_record<set_option_impl>(
          "set_option",
          "set_option(*args)\n--\n\nSets options from key, value pairs."),
      function_record<reset_option_impl>(
          "reset_option",
          "reset_option(pat=\"all\")\n--\n\nRestores the default of an option, or of all."),
      function_record<describe_option_impl>(
          "describe_option",
          "describe_option(pat=None, _print_desc=True)\n--\n\n"
          "Prints, or returns, the options containing `pat` with their current values."),
      function_record<option_context_impl>(
          "option_context",
          "option_context(*args)\n--\n\n"
          "A context manager that sets options from key, value pairs inside a with block."),
      function_record<set_eng_float_format_impl>(
          "set_eng_float_format",
          "set_eng_float_format(accuracy=3, use_eng_prefix=False)\n--\n\n"
          "Formats floats in engineering notation."),
  }};
  return table;
}

}  // namespace

std::optional<std::string> str_arg(PyObject* obj) {
  if (!PyUnicode_Check(obj)) return std::nullopt;
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(obj, &n);
  if (!s) throw nb::python_error();
  return std::string(s, static_cast<std::size_t>(n));
}

void raise_not_str(const char* arg, PyObject* obj) {
  std::string msg = fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(obj));
  if (arg) raise_arg_error(arg, msg);
  raise_type_error(msg);
}

std::uint64_t u64_arg_or_raise(PyObject* obj, const char* arg) {
  nb::object idx = nb::steal(PyNumber_Index(obj));
  if (idx.is_valid()) {
    unsigned long long v = PyLong_AsUnsignedLongLong(idx.ptr());
    if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return v;
  }
  nb::python_error err;  // takes the pending error
  raise_arg_error(arg, nb::str(err.value()).c_str());
}

void set_option_from_py(std::string_view pattern, nb::handle value) {
  auto [key, checked] = checked_option(pattern, value);
  auto reg = lock_option_registry();
  reg.store(key, std::move(checked));
}

std::span<const PyMethodDef> option_function_defs() { return defs(); }

}  // namespace qv::py
