// The option registry: the thirty keys, value conversion both ways and the per-key rules.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "python/convert/debug_text.h"
#include "python/options/options.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

// Created at first use and never destroyed: values may hold Python objects, which must not be
// released after the interpreter is gone.
OptionMap& registry_map() {
  static OptionMap* map = new OptionMap(option_defaults());
  return *map;
}

}  // namespace

OptionMap option_defaults() {
  using namespace std::string_literals;
  OptionMap m;
  m.reserve(30);
  m.emplace("display.max_rows", std::int64_t{60});
  m.emplace("display.min_rows", std::int64_t{10});
  m.emplace("display.max_columns", std::int64_t{0});
  m.emplace("display.width", std::int64_t{80});
  m.emplace("display.expand_frame_repr", true);
  m.emplace("display.precision", std::int64_t{6});
  m.emplace("display.max_colwidth", std::int64_t{50});
  m.emplace("display.show_dimensions", true);
  m.emplace("display.float_format", std::monostate{});
  m.emplace("display.large_repr", "truncate"s);
  m.emplace("display.max_info_columns", std::int64_t{100});
  m.emplace("display.max_info_rows", std::int64_t{1690785});
  m.emplace("display.memory_usage", true);
  m.emplace("display.colheader_justify", "right"s);
  m.emplace("display.chop_threshold", std::monostate{});
  m.emplace("display.date_dayfirst", false);
  m.emplace("display.date_yearfirst", false);
  m.emplace("display.encoding", "utf-8"s);
  m.emplace("mode.sim_interactive", false);
  m.emplace("mode.chained_assignment", "warn"s);
  m.emplace("mode.use_inf_as_na", false);
  m.emplace("mode.copy_on_write", false);
  m.emplace("mode.data_manager", "block"s);
  m.emplace("compute.use_bottleneck", true);
  m.emplace("compute.use_numba", false);
  m.emplace("io.excel.zip.reader", "zipfile"s);
  m.emplace("io.parquet.engine", "auto"s);
  m.emplace("io.sql.engine", "auto"s);
  m.emplace("plotting.backend", "matplotlib"s);
  m.emplace("plotting.matplotlib.register_converters", true);
  return m;
}

namespace {

std::string float_debug(double x) {
  std::string s = fmt::format("{}", x);
  // Whole numbers keep a ".0" so the text reads as a float.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string option_value_debug(const OptionValue& v) {
  switch (v.index()) {
    case 0: return "None";
    case 1: return fmt::format("Int({})", std::get<1>(v));
    case 2: return fmt::format("Float({})", float_debug(std::get<2>(v)));
    case 3: return std::get<3>(v) ? "Bool(true)" : "Bool(false)";
    case 4: return fmt::format("Str({})", quoted_debug_text(std::get<4>(v)));
    default: return "Object(<callable>)";
  }
}

ResolvedKey resolve_option_key(std::string_view pattern, const OptionMap& map) {
  if (auto it = map.find(absl::string_view(pattern.data(), pattern.size())); it != map.end()) return {it->first, std::nullopt};
  std::vector<std::string_view> matches;
  for (const auto& [key, value] : map) {
    if (key.find(pattern) != std::string::npos) matches.push_back(key);
  }
  if (matches.empty()) {
    return {{}, OptionError{PyExc_KeyError, fmt::format("No such option: '{}'", pattern)}};
  }
  if (matches.size() == 1) return {std::string(matches[0]), std::nullopt};
  // Sorted so the message is the same in every run.
  std::sort(matches.begin(), matches.end());
  std::string list = "[";
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i) list += ", ";
    list += fmt::format("\"{}\"", matches[i]);
  }
  list += "]";
  return {{},
          OptionError{PyExc_ValueError, fmt::format("Option pattern '{}' matches multiple options: {}",
                                                    pattern, list)}};
}

std::optional<OptionValue> try_py_to_option_value(nb::handle obj) {
  PyObject* o = obj.ptr();
  if (o == Py_None) return OptionValue{std::monostate{}};
  if (Py_IS_TYPE(o, &PyBool_Type)) return OptionValue{o == Py_True};
  // Integer conversion through __index__; its failure is discarded.
  if (PyObject* idx = PyNumber_Index(o)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(idx, &overflow);
    Py_DECREF(idx);
    if (overflow == 0 && !(v == -1 && PyErr_Occurred())) return OptionValue{std::int64_t{v}};
  }
  PyErr_Clear();
  // Float conversion, which also takes integers beyond 64 bits; its failure is discarded.
  double d = PyFloat_AsDouble(o);
  if (!(d == -1.0 && PyErr_Occurred())) return OptionValue{d};
  PyErr_Clear();
  if (PyUnicode_Check(o)) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) throw nb::python_error();  // lone surrogates: the encoder's error says why
    return OptionValue{std::string(s, static_cast<std::size_t>(n))};
  }
  if (PyCallable_Check(o)) return OptionValue{OptionCallable{nb::borrow(obj)}};
  return std::nullopt;
}

OptionValue py_to_option_value(nb::handle obj) {
  if (auto v = try_py_to_option_value(obj)) return std::move(*v);
  raise_type_error("Option value must be None, int, float, bool, str or a callable");
}

std::optional<OptionError> validate_option_value(std::string_view key, const OptionValue& v) {
  if (key == "display.max_rows" || key == "display.precision" || key == "display.max_columns" ||
      key == "display.max_colwidth") {
    bool ok = v.index() == 0 || v.index() == 3 || (v.index() == 1 && std::get<1>(v) >= 0);
    if (!ok) return OptionError{PyExc_ValueError, "Value must be a nonnegative integer or None"};
  } else if (key == "display.float_format") {
    if (v.index() != 0 && v.index() != 5) {
      return OptionError{PyExc_ValueError, "Value must be a callable"};
    }
  }
  return std::nullopt;
}

nb::object option_value_to_py(const OptionValue& v) {
  switch (v.index()) {
    case 0: return nb::none();
    case 1: return nb::int_(std::get<1>(v));
    case 2: return nb::float_(std::get<2>(v));
    case 3: return nb::bool_(std::get<3>(v));
    case 4: {
      const std::string& s = std::get<4>(v);
      PyObject* o = PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
      if (!o) throw nb::python_error();
      return nb::steal(o);
    }
    default: return std::get<5>(v).fn;
  }
}

OptionRegistryAccess::OptionRegistryAccess()
    : lock_(registry_mutex()), map_(&registry_map()) {}

OptionRegistryAccess::~OptionRegistryAccess() {
  lock_.unlock();  // `dropped_` is released after this, outside the mutex
}

void OptionRegistryAccess::store(const std::string& key, OptionValue v) {
  auto it = map_->find(key);
  QV_CHECK(it != map_->end(), "option key resolved");
  dropped_.push_back(std::exchange(it->second, std::move(v)));
}

void OptionRegistryAccess::replace_all(OptionMap fresh) {
  for (auto& [key, value] : *map_) dropped_.push_back(std::move(value));
  *map_ = std::move(fresh);
}

std::optional<OptionValue> read_option(std::string_view exact_key) {
  auto access = lock_option_registry();
  auto it = access.map().find(absl::string_view(exact_key.data(), exact_key.size()));
  if (it == access.map().end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> read_option_int(std::string_view exact_key) {
  auto v = read_option(exact_key);
  if (!v || v->index() != 1) return std::nullopt;
  return std::get<1>(*v);
}

std::optional<bool> read_option_bool(std::string_view exact_key) {
  auto v = read_option(exact_key);
  if (!v || v->index() != 3) return std::nullopt;
  return std::get<3>(*v);
}

std::optional<std::string> read_option_str(std::string_view exact_key) {
  auto v = read_option(exact_key);
  if (!v || v->index() != 4) return std::nullopt;
  return std::get<4>(*v);
}

}  // namespace qv::py
