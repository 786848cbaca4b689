#include "python/args/arg_checks.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {

std::string_view key_text(PyObject* key) {
  // The standard conversion error of a non-str key.
  if (!PyUnicode_Check(key))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(key)->tp_name));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(key, &n);
  if (p == nullptr) throw nb::python_error();
  return {p, static_cast<std::size_t>(n)};
}

// Walks a dict through strong references to each item; a dict changed by a callback while
// walked is an internal failure, never a read of freed entries.
template <class F>
void walk_dict(nb::handle dict, F&& visit) {
  if (!dict.is_valid() || dict.is_none()) return;
  QV_CHECK(PyDict_Check(dict.ptr()), "keyword arguments are a dict");
  const Py_ssize_t size = PyDict_GET_SIZE(dict.ptr());
  Py_ssize_t pos = 0;
  PyObject *key = nullptr, *value = nullptr;
  while (PyDict_Next(dict.ptr(), &pos, &key, &value)) {
    nb::object k = nb::borrow(key), v = nb::borrow(value);
    visit(k, v);
    QV_CHECK(PyDict_GET_SIZE(dict.ptr()) == size, "dictionary changed size during iteration");
  }
}

// A Python bool or a numpy bool (what a strict bool argument accepts); never calls back.
bool is_strict_bool(nb::handle value) {
  if (PyBool_Check(value.ptr())) return true;
  const char* name = Py_TYPE(value.ptr())->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

[[noreturn]] void raise_kwarg_not_supported(std::string_view function, std::string_view name) {
  raise_not_supported(fmt::format("{}({}=...)", function, name));
}

}  // namespace

nb::python_error not_supported_error(std::string_view call_form) {
  PyErr_SetString(PyExc_NotImplementedError, fmt::format("{} is not supported by quorvin yet", call_form).c_str());
  return nb::python_error();
}

void raise_not_supported(std::string_view call_form) { throw not_supported_error(call_form); }

void reject_unsupported_kwargs(std::string_view function, std::initializer_list<DefaultedArg> args) {
  for (const DefaultedArg& a : args)
    if (!a.at_default) raise_kwarg_not_supported(function, a.name);
}

void reject_kwargs_not_supported(std::string_view function, nb::handle kwargs,
                                 std::initializer_list<std::string_view> accepted) {
  walk_dict(kwargs, [&](nb::handle key, nb::handle value) {
    const std::string_view k = key_text(key.ptr());
    if (value.is_none()) return;
    for (std::string_view a : accepted)
      if (a == k) return;
    raise_kwarg_not_supported(function, k);
  });
}

void check_unexpected_kwargs(std::string_view function, nb::handle kwargs) {
  static constexpr std::string_view kArrayKeywords[] = {"out", "where", "axes", "mode", "dtype", "initial",
                                                        "keepdims"};
  walk_dict(kwargs, [&](nb::handle key, nb::handle value) {
    const std::string_view k = key_text(key.ptr());
    bool known = false;
    for (std::string_view a : kArrayKeywords) known = known || a == k;
    if (!known) raise_type_error(fmt::format("{}() got an unexpected keyword argument '{}'", function, k));
    if (value.is_none()) return;
    if (k == "keepdims" && is_strict_bool(value)) {
      const int truth = PyObject_IsTrue(value.ptr());
      if (truth < 0) throw nb::python_error();
      if (truth == 0) return;
    }
    raise_value_error(fmt::format("the '{}' parameter is not supported in the dizuro implementation of {}()", k,
                                  function));
  });
}

std::optional<int> parse_axis(nb::handle axis, std::string_view type_name) {
  if (!axis.is_valid()) return std::nullopt;
  const bool series = type_name == "Series";
  std::string shown;
  if (PyObject* index = PyNumber_Index(axis.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow == 0 && v == 0) {
      Py_DECREF(index);
      return 0;
    }
    if (overflow == 0 && v == 1 && !series) {
      Py_DECREF(index);
      return 1;
    }
    // Shown as the integer it was read as (True shows 1).
    PyObject* text = PyObject_Str(index);
    Py_DECREF(index);
    if (text == nullptr) throw nb::python_error();
    shown = nb::steal<nb::str>(text).c_str();
  } else {
    PyErr_Clear();
    if (PyUnicode_Check(axis.ptr())) {
      const std::string_view t = key_text(axis.ptr());
      if (t == "rows" || t == "index") return 0;
      if (t == "columns" && !series) return 1;
      shown = std::string(t);
    } else {
      shown = nb::str(axis).c_str();
    }
  }
  raise_value_error(fmt::format("No axis named {} for object type {}", shown, type_name));
}

void warn_with(nb::handle category, std::string_view text) { emit_warning(category, text); }
void warn_future(std::string_view text) { emit_warning(PyExc_FutureWarning, text); }
void warn_user(std::string_view text) { emit_warning(PyExc_UserWarning, text); }

// ----- the to_datetime format warnings -----

namespace {

std::string_view trim_unicode_space(std::string_view t) {
  // ASCII white space and the common Unicode blanks (U+00A0, U+2000..U+200A, U+3000, …).
  auto space_at_start = [](std::string_view s) -> std::size_t {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    if (s.size() >= 2 && c == 0xc2 && (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xa0))
      return 2;
    if (s.size() >= 3 && c == 0xe2) {
      const auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
      if (b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;
      if (b1 == 0x81 && b2 == 0x9f) return 3;
    }
    if (s.size() >= 3 && c == 0xe3 && static_cast<unsigned char>(s[1]) == 0x80 && static_cast<unsigned char>(s[2]) == 0x80)
      return 3;
    if (s.size() >= 3 && c == 0xe1 && static_cast<unsigned char>(s[1]) == 0x9a && static_cast<unsigned char>(s[2]) == 0x80)
      return 3;
    return 0;
  };
  while (std::size_t n = space_at_start(t)) t.remove_prefix(n);
  // From the end: try each encoded length.
  for (bool again = true; again && !t.empty();) {
    again = false;
    for (std::size_t len = 1; len <= 3 && len <= t.size(); ++len) {
      if (space_at_start(t.substr(t.size() - len)) == len) {
        t.remove_suffix(len);
        again = true;
        break;
      }
    }
  }
  return t;
}

bool is_missing_datetime_text(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  if (t.empty()) return true;
  if (t.size() > 4) return false;
  char lower[5] = {};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view l(lower, t.size());
  return l == "nan" || l == "nat" || l == "none" || l == "null";
}

bool is_missing_value(const types::Scalar& v) {
  using types::ScalarTag;
  switch (v.tag()) {
    case ScalarTag::Null: return true;
    case ScalarTag::Float64: return std::isnan(v.as_f64());
    case ScalarTag::Utf8: return is_missing_datetime_text(v.as_utf8());
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
    case ScalarTag::Period: return v.is_missing();
    default: return false;
  }
}

struct FormatGuess {
  std::string format;
  bool order_differs_from_dayfirst;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool one_or_two_digits(std::string_view s) { return s.size() <= 2 && all_digits(s); }

unsigned small_value(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

std::optional<FormatGuess> guess_datetime_format(std::string_view text, bool dayfirst) {
  const std::string_view t = trim_unicode_space(text);
  const std::size_t split = t.find_first_of("T ");
  const std::string_view date = t.substr(0, split);
  const std::optional<std::string_view> time =
      split == std::string_view::npos ? std::nullopt : std::optional(t.substr(split + 1));
  const std::size_t sep_at = date.find_first_of("-./");
  if (sep_at == std::string_view::npos) return std::nullopt;
  const char sep = date[sep_at];
  std::string_view fields[3];
  std::size_t count = 0;
  for (std::string_view rest = date;;) {
    const std::size_t at = rest.find(sep);
    if (count == 3) return std::nullopt;
    fields[count++] = rest.substr(0, at);
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  if (count != 3) return std::nullopt;
  for (std::string_view p : fields)
    if (!all_digits(p)) return std::nullopt;
  bool year_first;
  std::string_view a, b;
  if (fields[0].size() == 4) {
    if (fields[1].size() > 2 || fields[2].size() > 2) return std::nullopt;
    year_first = true;
    a = fields[1];
    b = fields[2];
  } else if (fields[0].size() <= 2 && fields[1].size() <= 2 && fields[2].size() == 4) {
    year_first = false;
    a = fields[0];
    b = fields[1];
  } else {
    return std::nullopt;
  }
  const unsigned av = small_value(a), bv = small_value(b);
  if (av == 0 || av > 31 || bv == 0 || bv > 31) return std::nullopt;
  bool day_month;
  if (av >= 13) {
    if (bv >= 13) return std::nullopt;
    if (!dayfirst && year_first) return std::nullopt;
    day_month = true;
  } else if (!dayfirst) {
    day_month = false;
  } else {
    day_month = bv <= 12;
  }
  const char* first = day_month ? "%d" : "%m";
  const char* second = day_month ? "%m" : "%d";
  std::string format = year_first ? fmt::format("%Y{0}{1}{0}{2}", sep, first, second)
                                  : fmt::format("{1}{0}{2}{0}%Y", sep, first, second);
  const bool differs = day_month != dayfirst;
  if (!time) return FormatGuess{std::move(format), differs};

  std::string_view clock = *time;
  const char* hour = "%H";
  const char* suffix = "";
  if (clock.size() >= 3 && (clock.ends_with(" AM") || clock.ends_with(" PM"))) {
    hour = "%I";
    suffix = " %p";
    clock.remove_suffix(3);
  }
  std::string_view parts[3];
  std::size_t n = 0;
  for (std::string_view rest = clock;;) {
    const std::size_t at = rest.find(':');
    if (n == 3) return std::nullopt;
    parts[n++] = rest.substr(0, at);
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  std::string time_format;
  if (n == 3) {
    if (!one_or_two_digits(parts[0]) || !one_or_two_digits(parts[1])) return std::nullopt;
    const std::size_t dot = parts[2].find('.');
    if (dot != std::string_view::npos) {
      if (!one_or_two_digits(parts[2].substr(0, dot)) || !all_digits(parts[2].substr(dot + 1))) return std::nullopt;
      time_format = fmt::format("{}:%M:%S.%f", hour);
    } else {
      if (!one_or_two_digits(parts[2])) return std::nullopt;
      time_format = fmt::format("{}:%M:%S", hour);
    }
  } else if (n == 2) {
    if (!one_or_two_digits(parts[0]) || !one_or_two_digits(parts[1])) return std::nullopt;
    time_format = fmt::format("{}:%M", hour);
  } else {
    return std::nullopt;
  }
  format += t[split];
  format += time_format;
  format += suffix;
  return FormatGuess{std::move(format), differs};
}

// Position of the first value that is not missing, or size().
std::size_t first_present(std::span<const types::Scalar> values) {
  std::size_t i = 0;
  while (i < values.size() && is_missing_value(values[i])) ++i;
  return i;
}

}  // namespace

std::optional<std::string> datetime_dayfirst_warning_text(std::span<const types::Scalar> values, bool dayfirst) {
  const std::size_t i = first_present(values);
  if (i == values.size() || !values[i].is(types::ScalarTag::Utf8)) return std::nullopt;
  const auto guess = guess_datetime_format(values[i].as_utf8(), dayfirst);
  if (!guess || !guess->order_differs_from_dayfirst) return std::nullopt;
  const char* in_force = dayfirst ? "dayfirst=True" : "dayfirst=False (the default)";
  const char* other = dayfirst ? "dayfirst=False" : "dayfirst=True";
  return fmt::format("Parsing dates in {} format when {} was specified. Pass `{}` or specify a format to silence "
                     "this warning.",
                     guess->format, in_force, other);
}

std::optional<std::string> datetime_format_fallback_warning_text(std::span<const types::Scalar> values,
                                                                 bool dayfirst) {
  const std::size_t i = first_present(values);
  if (i == values.size() || !values[i].is(types::ScalarTag::Utf8)) return std::nullopt;
  const std::string& text = values[i].as_utf8();
  if (types::parse_datetime_zone_text(text)) return std::nullopt;
  if (guess_datetime_format(text, dayfirst)) return std::nullopt;
  if (first_present(values.subspan(i + 1)) == values.size() - i - 1) return std::nullopt;
  return std::string(
      "Could not infer format, so each element will be parsed individually, falling back to `dateutil`. To ensure "
      "parsing is consistent and as-expected, please specify a format.");
}

void warn_datetime_format_inference(const DatetimeWarningContext& context, std::span<const types::Scalar> values) {
  if (context.format_given || context.unit_given) return;
  std::optional<std::string> text = datetime_dayfirst_warning_text(values, context.dayfirst);
  if (!text) text = datetime_format_fallback_warning_text(values, context.dayfirst);
  if (text) warn_user(*text);
}

}  // namespace qv::py
