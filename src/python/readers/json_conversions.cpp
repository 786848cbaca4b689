// The conversions after a JSON read: caller-given casts, date columns and numeric dtypes.
// JSON carries no column types, so they are guessed here through the module's own public
// interface, called by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/stl/string.h>

#include "python/args/signature.h"
#include "python/readers/json_read_steps.h"

namespace qv::py {

namespace {
namespace json_conversions_local {

// A value of at most this many seconds (365 days) is no epoch time.
constexpr long long kEpochFloorSeconds = 31536000;

struct Settings {
  nb::handle cast;  // invalid: no cast
  bool infer_numeric = false;
  bool dates = false;
  std::vector<std::string> date_names;
  bool keep_default_dates = true;
  std::optional<std::string> date_unit;
};

bool is_bool(nb::handle v) { return PyBool_Check(v.ptr()); }

Settings settings_of(const JsonConvertArgs& args) {
  Settings s;
  if (args.dtype.is_none() || args.dtype.ptr() == Py_True) {
    s.infer_numeric = true;
  } else if (args.dtype.ptr() != Py_False) {
    s.cast = args.dtype;
  }
  const nb::handle dates = args.convert_dates;
  s.dates = dates.ptr() != Py_False;
  if (PyList_Check(dates.ptr())) s.date_names = arg_str_list(dates, "convert_dates");
  s.keep_default_dates = args.keep_default_dates;
  s.date_unit = args.date_unit;
  return s;
}

std::string str_of(nb::handle v) { return nb::cast<std::string>(nb::str(v)); }

std::string dtype_text(nb::handle series) { return str_of(series.attr("dtype")); }

bool is_text_kind(std::string_view kind) { return kind == "object" || kind == "string"; }

// Runs a trial conversion; its ordinary exceptions mean "not this way" and are dropped.
template <class F>
std::optional<nb::object> attempt(F&& f) {
  try {
    return f();
  } catch (nb::python_error& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return std::nullopt;
  }
}

bool truthy(nb::handle v) {
  const int r = PyObject_IsTrue(v.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

std::optional<nb::object> try_convert_dates(nb::handle module, nb::handle series,
                                            const std::optional<std::string>& date_unit) {
  if (nb::len(series) == 0) return std::nullopt;
  const std::string kind = dtype_text(series);
  std::optional<nb::object> candidate;
  if (is_text_kind(kind)) {
    candidate = attempt([&] { return series.attr("astype")("int64"); });
  } else if (kind.starts_with("int") || kind.starts_with("float")) {
    candidate = nb::borrow(series);
  }
  nb::object to_datetime = module.attr("to_datetime");
  if (candidate) {
    nb::object missing = candidate->attr("isna")();
    nb::object large = candidate->attr("__gt__")(kEpochFloorSeconds);
    if (!truthy(missing.attr("__or__")(large).attr("all")())) return std::nullopt;
    static constexpr const char* kUnits[] = {"s", "ms", "us", "ns"};
    std::vector<std::string> units;
    if (date_unit) units.push_back(*date_unit);
    else units.assign(std::begin(kUnits), std::end(kUnits));
    for (const std::string& unit : units) {
      std::optional<nb::object> converted =
          attempt([&] { return to_datetime(*candidate, nb::arg("errors") = "raise", nb::arg("unit") = unit); });
      if (converted) return converted;
    }
    return std::nullopt;
  }
  if (!is_text_kind(kind)) return std::nullopt;
  return attempt([&] { return to_datetime(series, nb::arg("errors") = "raise"); });
}

nb::object infer_numeric_dtype(nb::handle series) {
  nb::object current = nb::borrow(series);
  if (is_text_kind(dtype_text(series))) {
    if (std::optional<nb::object> floats = attempt([&] { return series.attr("astype")("float64"); })) {
      // Integer texts read straight as int64: through float64 they would lose digits past 2^53.
      if (nb::len(*floats) != 0) {
        if (std::optional<nb::object> ints = attempt([&] { return series.attr("astype")("int64"); })) return *ints;
      }
      current = *floats;
    }
  }
  if (nb::len(current) == 0) return current;
  const std::string kind = dtype_text(current);
  if (kind != "object" && kind != "float64") return current;
  std::optional<nb::object> ints = attempt([&] { return current.attr("astype")("int64"); });
  if (ints && truthy(ints->attr("__eq__")(current).attr("all")())) return *ints;
  return current;
}

bool is_date_candidate(const Settings& s, const std::string& name) {
  for (const std::string& listed : s.date_names) {
    if (listed == name) return true;
  }
  return s.keep_default_dates && is_default_date_name(name);
}

nb::object convert_series(nb::handle module, nb::handle series, const Settings& s) {
  if (s.cast.is_valid() && !is_bool(s.cast)) return series.attr("astype")(s.cast);
  if (s.dates) {
    if (std::optional<nb::object> dates = try_convert_dates(module, series, s.date_unit)) return *dates;
  }
  if (s.infer_numeric) return infer_numeric_dtype(series);
  return nb::borrow(series);
}

void convert_frame(nb::handle module, nb::handle frame, const Settings& s) {
  std::vector<nb::object> labels;
  for (nb::handle label : frame.attr("columns")) labels.push_back(nb::borrow(label));
  const bool dict_cast = s.cast.is_valid() && PyDict_Check(s.cast.ptr());
  const bool every_column_cast = s.cast.is_valid() && !dict_cast && !is_bool(s.cast);
  for (const nb::object& label : labels) {
    const std::string name = str_of(label);
    nb::object column = frame[label];
    if (dict_cast) {
      PyObject* target = PyDict_GetItemWithError(s.cast.ptr(), label.ptr());
      if (target != nullptr) {
        frame[label] = column.attr("astype")(nb::handle(target));
        continue;
      }
      if (PyErr_Occurred()) throw nb::python_error();
    } else if (every_column_cast) {
      frame[label] = column.attr("astype")(s.cast);
      continue;
    }
    if (s.dates && is_date_candidate(s, name)) {
      if (std::optional<nb::object> dates = try_convert_dates(module, column, s.date_unit)) {
        frame[label] = *dates;
        continue;
      }
    }
    if (s.infer_numeric) frame[label] = infer_numeric_dtype(column);
  }
}

}  // namespace json_conversions_local
}  // namespace

bool is_default_date_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view l = lower;
  return l.ends_with("_at") || l.ends_with("_time") || l.starts_with("timestamp") || l == "date" ||
         l == "modified" || l == "datetime";
}

nb::object json_post_convert(nb::handle object, const JsonConvertArgs& args) {
  using namespace json_conversions_local;
  const Settings settings = settings_of(args);
  nb::object module = nb::module_::import_("quorvin");
  const int is_series = PyObject_IsInstance(object.ptr(), module.attr("Series").ptr());
  if (is_series < 0) throw nb::python_error();
  if (is_series == 1) return convert_series(module, object, settings);
  convert_frame(module, object, settings);
  return nb::borrow(object);
}

}  // namespace qv::py
