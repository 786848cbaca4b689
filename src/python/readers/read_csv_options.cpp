// The keyword steps of read_csv, in their fixed order: every keyword is checked before the
// source is opened, except those that need the text or the first frame.
#include "python/readers/read_csv_args.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/readers/csv_read_plan.h"
#include "python/readers/read_csv_plan_internal.h"

namespace qv::py {

namespace {
namespace read_csv_options_local {

bool given(nb::handle v) { return v.is_valid() && !v.is_none(); }

// Takes a keyword out of the extra keywords; an invalid object when it is absent.
nb::object take_kwarg(nb::handle kwargs, const char* key) {
  if (!kwargs.is_valid()) return {};
  nb::str k(key);
  PyObject* v = PyDict_GetItemWithError(kwargs.ptr(), k.ptr());
  if (v == nullptr) {
    if (PyErr_Occurred()) throw nb::python_error();
    return {};
  }
  nb::object out = nb::borrow(v);
  if (PyDict_DelItem(kwargs.ptr(), k.ptr()) < 0) throw nb::python_error();
  return out;
}

const char* py_type_name(nb::handle v) { return Py_TYPE(v.ptr())->tp_name; }


struct HeaderChoice {
  bool flag = true;
  std::uint64_t row = 0;
  std::optional<std::vector<std::uint64_t>> list;
};

HeaderChoice read_header(nb::handle v, bool names_given) {
  HeaderChoice out;
  const bool infer = !v.is_valid() || (PyUnicode_Check(v.ptr()) && nb::cast<std::string>(v) == "infer");
  if (infer) {
    out.flag = !names_given;
    return out;
  }
  if (v.is_none()) {
    out.flag = false;
    return out;
  }
  // Any other text gets the lone-text refusal.
  if (PyUnicode_Check(v.ptr())) (void)arg_str_list(v, "header");
  if (std::optional<std::uint64_t> row = count_if_integer(v)) {
    out.row = *row;
    return out;
  }
  if (!PySequence_Check(v.ptr())) {
    raise_arg_error("header", fmt::format("'{}' object cannot be converted to 'Sequence'", py_type_name(v)));
  }
  nb::object items = nb::steal(PySequence_List(v.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::vector<std::uint64_t> rows;
  for (nb::handle item : nb::borrow<nb::list>(items)) {
    std::optional<std::uint64_t> row = count_if_integer(item);
    if (!row) {
      raise_arg_error("header",
                      fmt::format("'{}' object cannot be converted to a row number from 0 up", py_type_name(item)));
    }
    rows.push_back(*row);
  }
  if (rows.empty()) raise_not_supported("read_csv(header=[])");
  if (rows.size() == 1) {
    out.row = rows[0];
    return out;
  }
  out.flag = false;
  out.list = std::move(rows);
  return out;
}

// One ASCII character; none when not given.
std::optional<char> marker(nb::handle kwargs, const char* key) {
  nb::object v = take_kwarg(kwargs, key);
  if (!given(v)) return std::nullopt;
  const std::string_view text = arg_str(v, key);
  if (text.size() != 1) raise_value_error(fmt::format("Only length-1 {} markers supported", key));
  return text[0];
}

std::optional<bool> truth(nb::handle kwargs, const char* key) {
  nb::object v = take_kwarg(kwargs, key);
  if (!given(v)) return std::nullopt;
  const int t = PyObject_IsTrue(v.ptr());
  if (t < 0) throw nb::python_error();
  return t == 1;
}

bool is_bool_like(nb::handle v) {
  if (PyBool_Check(v.ptr())) return true;
  const char* name = py_type_name(v);
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

io::BadLineMode bad_line_mode(nb::handle v) {
  if (given(v) && PyUnicode_Check(v.ptr())) {
    const std::string text = nb::cast<std::string>(v);
    if (text == "error") return io::BadLineMode::Error;
    if (text == "warn") return io::BadLineMode::Warn;
    if (text == "skip") return io::BadLineMode::Skip;
  }
  raise_not_supported("read_csv(on_bad_lines=<callable>)");
}

// True and False name no column: True would read as position 1 and False as position 0.
void refuse_bool_index_col(nb::handle index_col) {
  if (!given(index_col)) return;
  if (is_bool_like(index_col)) {
    const int t = PyObject_IsTrue(index_col.ptr());
    if (t < 0) throw nb::python_error();
    if (t == 1) raise_value_error("index_col=True is not a column; give a column position or name");
    return;
  }
  if (!PyList_Check(index_col.ptr())) return;
  nb::list items = nb::borrow<nb::list>(index_col);
  for (nb::handle item : items) {
    if (is_bool_like(item)) {
      raise_value_error("index_col entries True and False are not columns; give a column position or name");
    }
  }
}

// A list of texts with nothing else in it; none otherwise (no error raised).
std::optional<std::vector<std::string>> text_list_or_none(nb::handle v) {
  if (PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || !PySequence_Check(v.ptr())) return std::nullopt;
  nb::object items = nb::steal(PySequence_List(v.ptr()));
  if (!items.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (nb::handle item : nb::borrow<nb::list>(items)) {
    if (!PyUnicode_Check(item.ptr())) return std::nullopt;
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(item.ptr(), &n);
    if (p == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    out.emplace_back(p, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace read_csv_options_local
}  // namespace

nb::handle kwargs_entry(nb::handle kwargs, const char* key) {
  if (!kwargs.is_valid()) return {};
  PyObject* v = PyDict_GetItemWithError(kwargs.ptr(), nb::str(key).ptr());
  if (v == nullptr && PyErr_Occurred()) throw nb::python_error();
  return v;
}

std::optional<std::string> take_compression_keyword(nb::handle kwargs) {
  using namespace read_csv_options_local;
  nb::object v = take_kwarg(kwargs, "compression");
  if (!v.is_valid()) return std::string("infer");
  if (v.is_none()) return std::nullopt;
  if (PyDict_Check(v.ptr())) {
    nb::handle method = kwargs_entry(v, "method");
    if (!method.is_valid() || method.is_none()) return std::nullopt;
    return std::string(arg_str(method, "compression"));
  }
  return std::string(arg_str(v, "compression"));
}

frame::DataFrame read_csv_options(nb::handle source, char default_sep, ReadCsvArgs& args) {
  using namespace read_csv_options_local;
  io::CsvReadOptions options;
  CsvReadPlan plan;
  const nb::handle kwargs = args.kwargs;
  const bool names_given = args.names.has_value();

  HeaderChoice header = read_header(take_kwarg(kwargs, "header"), names_given);
  options.header = header.flag;
  options.header_row = header.row;
  plan.header_list = std::move(header.list);

  options.thousands = marker(kwargs, "thousands");
  if (std::optional<char> d = marker(kwargs, "decimal")) options.decimal = *d;
  options.comment = marker(kwargs, "comment");
  if (std::optional<char> q = marker(kwargs, "quotechar")) options.quotechar = *q;
  options.escapechar = marker(kwargs, "escapechar");
  options.lineterminator = marker(kwargs, "lineterminator");

  if (nb::object v = take_kwarg(kwargs, "true_values"); given(v)) options.true_values = arg_str_list(v, "true_values");
  if (nb::object v = take_kwarg(kwargs, "false_values"); given(v)) {
    options.false_values = arg_str_list(v, "false_values");
  }

  options.na_filter = truth(kwargs, "na_filter").value_or(true);
  plan.skip_blank_lines = truth(kwargs, "skip_blank_lines").value_or(true);
  options.doublequote = truth(kwargs, "doublequote").value_or(true);
  options.skipinitialspace = truth(kwargs, "skipinitialspace").value_or(false);

  if (nb::object v = take_kwarg(kwargs, "skipfooter"); given(v)) options.skipfooter = arg_count(v, "skipfooter");
  if (nb::object v = take_kwarg(kwargs, "on_bad_lines"); given(v)) options.on_bad_lines = bad_line_mode(v);

  plan.dayfirst = truth(kwargs, "dayfirst").value_or(false);
  if (nb::object v = take_kwarg(kwargs, "date_format"); given(v)) plan.date_format = std::move(v);
  if (nb::object v = take_kwarg(kwargs, "converters"); given(v)) {
    if (names_given) raise_not_supported("read_csv(converters=...) with names=");
    plan.converters = std::move(v);
  }

  plan.compression = take_compression_keyword(kwargs);

  reject_kwargs_not_supported("read_csv", kwargs, {"engine", "low_memory", "memory_map"});

  if (args.sep && args.delimiter) {
    raise_value_error("Specified a sep and a delimiter; you can only specify one.");
  }
  if (const std::optional<std::string>& sep = args.sep ? args.sep : args.delimiter) {
    if (sep->empty()) raise_value_error("Delimiter must be at least one character");
    if (sep->size() == 1) {
      options.delimiter = (*sep)[0];
    } else {
      plan.pattern_sep = *sep;
    }
  } else {
    options.delimiter = default_sep;
  }

  // Refusals of arguments kept unconverted, before the source is opened.
  if (given(args.usecols) && PyUnicode_Check(args.usecols.ptr())) (void)arg_str_list(args.usecols, "usecols");
  refuse_bool_index_col(args.index_col);
  if (plan.header_list) plan.header_index_positions = header_list_index_positions(args.index_col);

  std::string text = read_csv_input(source, args, options, plan);

  options.nrows = args.nrows;
  options.keep_default_na = args.keep_default_na;
  if (given(args.na_values)) {
    if (PyDict_Check(args.na_values.ptr())) {
      std::map<std::string, std::vector<std::string>> by_column;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      Py_ssize_t pos = 0;
      const Py_ssize_t size = PyDict_Size(args.na_values.ptr());
      while (PyDict_Next(args.na_values.ptr(), &pos, &key, &value)) {
        // Keep both alive: str() or a value's iteration may run code that edits the dict.
        nb::object k = nb::borrow(key);
        nb::object v = nb::borrow(value);
        std::string column = PyUnicode_Check(k.ptr()) ? nb::cast<std::string>(k) : nb::cast<std::string>(nb::str(k));
        by_column.insert_or_assign(std::move(column), na_value_texts(v));
        if (PyDict_Size(args.na_values.ptr()) != size) {
          raise_runtime_error("dictionary changed size during iteration");
        }
      }
      options.na_values_by_column = std::move(by_column);
    } else {
      options.na_values = na_value_texts(args.na_values);
    }
  }
  if (given(args.dtype)) classify_csv_dtype(args.dtype, options, plan.dtype);

  if (given(args.parse_dates)) {
    if (is_bool_like(args.parse_dates)) {
      plan.parse_index_dates = arg_bool(args.parse_dates, "parse_dates");
    } else {
      std::vector<std::string> dates = arg_str_list(args.parse_dates, "parse_dates");
      if (plan.date_format.is_valid() || plan.dayfirst) {
        plan.deferred_dates = std::move(dates);
      } else {
        options.parse_dates = std::move(dates);
      }
    }
  }

  if (given(args.usecols) && !names_given) {
    if (std::optional<std::vector<std::string>> cols = text_list_or_none(args.usecols)) {
      options.usecols = std::move(cols);
      plan.usecols_in_engine = true;
    }
  }

  return read_and_finish_csv(std::move(text), args, options, plan);
}

}  // namespace qv::py
