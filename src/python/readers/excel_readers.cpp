// read_excel and ExcelFile. The engine's workbook reader turns every sheet into a frame under
// the row and column options; this file converts the arguments, selects the sheets and
// finishes each selected frame (datetime cells as objects, dtype, index_col, positional
// labels) through the module's own DataFrame and Series interface.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/format_readers.h"
#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/module/class_catalogue.h"
#include "python/module/class_objects.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/readers/read_sources.h"
#include "types/scalar_parse.h"

namespace qv::py {

nb::object read_excel_function(nb::handle args, nb::handle kwargs);

namespace {
namespace excel_readers_local {

struct AllSheets {};
using SheetSelection = std::variant<AllSheets, std::uint64_t, std::string>;

struct SheetContext {
  nb::handle dtype;      // None when not given
  nb::handle index_col;  // None when not given
  bool positional_labels = false;
};


SheetSelection parse_sheet_name(nb::handle value) {
  if (value.is_none()) return AllSheets{};
  if (PyLong_Check(value.ptr())) return arg_count(value, "sheet_name");
  if (PyUnicode_Check(value.ptr())) return std::string(str_utf8_view(value));
  raise_arg_error("sheet_name", fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(value)));
}


// skiprows: (skip count, skipped sheet rows).
std::pair<std::uint64_t, std::vector<std::uint64_t>> parse_skiprows(nb::handle value) {
  if (value.is_none()) return {0, {}};
  if (PyCallable_Check(value.ptr())) raise_not_supported("read_excel(skiprows=<callable>)");
  if (auto n = count_if_integer(value)) return {*n, {}};
  nb::object it = nb::steal(PyObject_GetIter(value.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<std::uint64_t> rows;
  while (PyObject* item = PyIter_Next(it.ptr())) {
    nb::object owned = nb::steal(item);
    rows.push_back(arg_count(owned, "skiprows"));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return {0, std::move(rows)};
}

bool is_nat(nb::handle v) { return v.is(nb::handle(type_object(ClassId::NaTType))) || is_instance_of(v, ClassId::NaTType); }

bool is_datetime_value(nb::handle v, nb::handle datetime_type) {
  if (is_nat(v)) return false;
  if (is_instance_of(v, ClassId::Timestamp)) return true;
  const int hit = PyObject_IsInstance(v.ptr(), datetime_type.ptr());
  if (hit < 0) throw nb::python_error();
  return hit == 1;
}

bool is_whole_float(double d) { return std::isfinite(d) && std::fabs(d) < 9.2e18 && d == std::trunc(d); }

// Whole floats become integers, timestamps standard datetimes; other values stay.
nb::object object_value(nb::handle v) {
  if (PyFloat_Check(v.ptr())) {
    const double d = PyFloat_AsDouble(v.ptr());
    if (is_whole_float(d)) return nb::int_(static_cast<std::int64_t>(d));
  } else if (!is_nat(v) && is_instance_of(v, ClassId::Timestamp)) {
    return v.attr("to_pydatetime")();
  }
  return nb::borrow(v);
}

bool is_missing_value(nb::handle v) {
  if (v.is_none() || is_nat(v)) return true;
  if (PyFloat_Check(v.ptr())) return std::isnan(PyFloat_AsDouble(v.ptr()));
  return is_instance_of(v, ClassId::NAType);
}

// The text of a value for dtype "str": whole floats without their ".0".
nb::object text_value(nb::handle v) {
  if (is_missing_value(v)) return nb::none();
  if (PyUnicode_Check(v.ptr())) return nb::borrow(v);
  if (PyFloat_Check(v.ptr())) {
    const double d = PyFloat_AsDouble(v.ptr());
    if (is_whole_float(d)) return nb::str(std::to_string(static_cast<std::int64_t>(d)).c_str());
  }
  return nb::str(v);
}

// The frame's column labels as a new list.
nb::list column_labels(const nb::object& df) {
  PyObject* list = PySequence_List(df.attr("columns").ptr());
  if (list == nullptr) throw nb::python_error();
  return nb::steal<nb::list>(list);
}

template <class F>
void rebuild_column(nb::object& df, nb::handle label, F&& rule) {
  nb::object values = df[label].attr("tolist")();
  nb::list out;
  for (nb::handle v : values) out.append(rule(v));
  nb::dict kw;
  kw["index"] = df.attr("index");
  kw["dtype"] = "object";
  df[label] = nb::borrow(series_type_object())(out, **kw);
}

void datetimes_as_objects(nb::object& df) {
  nb::object datetime_type = nb::module_::import_("datetime").attr("datetime");
  nb::list labels = column_labels(df);
  for (nb::handle label : labels) {
    nb::object column = df[label];
    nb::object dtype_object = column.attr("dtype");
    const std::string dtype(str_utf8_view(nb::str(nb::handle(dtype_object))));
    // Only object and zone-less datetime columns can hold datetime cells.
    const bool naive_datetimes = dtype.starts_with("datetime64[") && dtype.find(',') == std::string::npos;
    if (dtype != "object" && !naive_datetimes) continue;
    bool any = false;
    for (nb::handle v : column.attr("tolist")()) {
      if (is_datetime_value(v, datetime_type)) {
        any = true;
        break;
      }
    }
    if (any) rebuild_column(df, label, object_value);
  }
}

// The dtype argument's name: a text as written, the str type as "str", anything else by the
// dtype it converts to (its conversion error raised).
std::string astype_dtype_name(nb::handle arg) {
  if (PyUnicode_Check(arg.ptr())) return std::string(str_utf8_view(arg));
  if (arg.is(nb::handle(reinterpret_cast<PyObject*>(&PyUnicode_Type)))) return "str";
  return py::dtype_name(py_to_dtype(arg));
}

void apply_dtype(nb::object& df, nb::handle dtype) {
  nb::list labels = column_labels(df);
  std::vector<std::pair<nb::object, nb::object>> pairs;  // (column label, dtype argument)
  auto has_label = [&](nb::handle key) {
    for (nb::handle l : labels) {
      if (nb::str(l).equal(key)) return true;
    }
    return false;
  };
  if (PyDict_Check(dtype.ptr())) {
    for (auto [key, arg] : nb::borrow<nb::dict>(dtype)) {
      if (PyUnicode_Check(key.ptr())) {
        if (has_label(key)) pairs.emplace_back(nb::borrow(key), nb::borrow(arg));
        continue;
      }
      const std::uint64_t pos = arg_count(key, "dtype");
      if (pos < labels.size()) pairs.emplace_back(nb::str(nb::handle(labels[pos].ptr())), nb::borrow(arg));
    }
  } else {
    for (nb::handle l : labels) pairs.emplace_back(nb::str(l), nb::borrow(dtype));
  }
  for (auto& [label, arg] : pairs) {
    const std::string name = astype_dtype_name(arg);
    if (name == "str") {
      rebuild_column(df, label, text_value);
    } else if (is_object_dtype_arg(arg)) {
      rebuild_column(df, label, object_value);
    } else {
      nb::object converted;
      try {
        nb::dict kw;
        kw["errors"] = "raise";
        converted = df[label].attr("astype")(arg, **kw);
      } catch (nb::python_error& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        raise_value_error(fmt::format("Unable to convert column {} to type {}", str_utf8_view(label), name));
      }
      df[label] = converted;
    }
  }
}

nb::object apply_index_col(nb::object df, nb::handle index_col, bool positional_labels) {
  nb::list labels = column_labels(df);
  nb::object label;
  if (auto p = count_if_integer(index_col)) {
    if (*p >= labels.size()) raise_key_error(fmt::format("index_col {}", *p));
    label = nb::str(nb::handle(labels[*p].ptr()));
  } else {
    const std::string_view text = arg_str(index_col, "index_col");
    label = nb::str(text.data(), text.size());
  }
  df = df.attr("set_index")(label);
  if (positional_labels) {
    nb::object name = df.attr("index").attr("name");
    if (PyUnicode_Check(name.ptr())) {
      if (auto n = types::parse_decimal_int64(str_utf8_view(name))) df.attr("index").attr("name") = nb::int_(*n);
    }
  }
  return df;
}

void label_columns_by_position(nb::object& df) {
  nb::list labels = column_labels(df);
  nb::list out;
  for (nb::handle l : labels) {
    std::optional<std::int64_t> n;
    if (PyUnicode_Check(l.ptr())) n = types::parse_decimal_int64(str_utf8_view(l));
    out.append(n ? nb::object(nb::int_(*n)) : nb::borrow(l));
  }
  df.attr("columns") = out;
}

// Errors of the steps name the sheet: "{text} (sheet: {label})".
[[noreturn]] void rethrow_with_sheet(nb::python_error& e, std::string_view sheet_label) {
  nb::handle value = e.value();
  nb::object args = nb::steal(PyObject_GetAttrString(value.ptr(), "args"));
  if (!args.is_valid()) {
    PyErr_Clear();
    throw;
  }
  if (PyTuple_Check(args.ptr()) && PyTuple_GET_SIZE(args.ptr()) > 0 &&
      PyUnicode_Check(PyTuple_GET_ITEM(args.ptr(), 0))) {
    const std::string text =
        fmt::format("{} (sheet: {})", str_utf8_view(PyTuple_GET_ITEM(args.ptr(), 0)), sheet_label);
    nb::object new_args = nb::make_tuple(nb::str(text.data(), text.size()));
    if (PyObject_SetAttrString(value.ptr(), "args", new_args.ptr()) != 0) throw nb::python_error();
  }
  throw;
}

nb::object finish_excel_sheet(frame::DataFrame frame, std::string_view sheet_label, const SheetContext& ctx) {
  nb::object df = new_dataframe_object(std::move(frame));
  try {
    datetimes_as_objects(df);
    if (!ctx.dtype.is_none()) apply_dtype(df, ctx.dtype);
    if (!ctx.index_col.is_none()) df = apply_index_col(df, ctx.index_col, ctx.positional_labels);
    if (ctx.positional_labels) label_columns_by_position(df);
  } catch (nb::python_error& e) {
    rethrow_with_sheet(e, sheet_label);
  }
  return df;
}

std::vector<std::pair<std::string, frame::DataFrame>> read_workbook(std::string_view content,
                                                                     const io::ExcelReadOptions& options) {
  return with_io_errors([&] { return io::read_excel_workbook(content, std::nullopt, options); });
}

}  // namespace excel_readers_local
}  // namespace

nb::object read_excel_function(nb::handle args, nb::handle kwargs) {
  using namespace excel_readers_local;
  static const Signature sig("read_excel", {pos_required("io"), pos("sheet_name"), pos("header"), pos("names"),
                                            pos("index_col"), pos("usecols"), pos("skiprows"), pos("dtype"),
                                            pos("nrows")},
                             false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const SheetSelection selection = a.given(1) ? parse_sheet_name(a[1]) : SheetSelection(std::uint64_t{0});
  std::optional<std::uint64_t> header = std::uint64_t{0};
  if (a.given(2)) header = arg_opt_count(a[2], "header");
  std::optional<std::vector<std::string>> names;
  if (a.present(3)) names = arg_str_list(a[3], "names");
  std::optional<std::vector<std::string>> usecols;
  if (a.present(5)) usecols = arg_str_list(a[5], "usecols");
  const std::optional<std::uint64_t> nrows = a.given(8) ? arg_opt_count(a[8], "nrows") : std::nullopt;

  reject_kwargs_not_supported("read_excel", a.extra_kwargs, {"engine"});
  const std::string content = read_source_bytes(a[0], std::string_view("infer"));
  auto [skip_count, skip_rows] = parse_skiprows(a.get_or(6, nb::none()));

  io::ExcelReadOptions options;
  options.nrows = nrows;
  options.skip_rows = std::move(skip_rows);
  options.usecols = usecols;
  options.names = names;
  options.has_header = header.has_value();
  options.start_row = skip_count + header.value_or(0);
  auto sheets = read_workbook(content, options);

  const SheetContext ctx{a.get_or(7, nb::none()), a.get_or(4, nb::none()), !header && !names};
  if (std::holds_alternative<AllSheets>(selection)) {
    nb::dict out;
    for (auto& [name, frame] : sheets) {
      out[nb::str(name.data(), name.size())] = finish_excel_sheet(std::move(frame), name, ctx);
    }
    return std::move(out);
  }
  if (const auto* position = std::get_if<std::uint64_t>(&selection)) {
    if (*position >= sheets.size()) raise_value_error(fmt::format("Worksheet index {} not found", *position));
    return finish_excel_sheet(std::move(sheets[*position].second), std::to_string(*position), ctx);
  }
  const std::string& wanted = std::get<std::string>(selection);
  for (auto& [name, frame] : sheets) {
    if (name == wanted) return finish_excel_sheet(std::move(frame), name, ctx);
  }
  raise_value_error(fmt::format("Worksheet named '{}' not found", wanted));
}

// ---- ExcelFile ----

namespace {
namespace excel_readers_local {

void excel_file_init(PyExcelFile* self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("ExcelFile", {pos_required("path_or_buffer"), pos("engine"), pos("storage_options"),
                                           pos("engine_kwargs")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(1)) (void)arg_opt_str(a[1], "engine");
  check_opt_dict_arg(a[2], "storage_options");
  check_opt_dict_arg(a[3], "engine_kwargs");
  reject_unsupported_kwargs("ExcelFile", {{"storage_options", !a.present(2)},
                                          {"engine_kwargs", !a.present(3) || PyDict_Size(a[3].ptr()) == 0}});
  try {
    (void)fspath_text(a[0]);
  } catch (nb::python_error&) {
    raise_not_supported("ExcelFile(<buffer>)");
  }
  std::string content = read_source_bytes(a[0], std::string_view("infer"));
  auto sheets = read_workbook(content, io::ExcelReadOptions{});
  new (self) PyExcelFile();
  self->workbook_bytes = std::move(content);
  for (auto& [name, frame] : sheets) self->sheet_names.push_back(std::move(name));
}

// read_excel over a new bytes object of the held workbook, with the caller's arguments.
nb::object excel_file_parse(nb::handle self, nb::args args, nb::kwargs kwargs) {
  auto held = extract_shared<PyExcelFile>(self);
  nb::object content = nb::bytes(held->workbook_bytes.data(), held->workbook_bytes.size());
  nb::list call_args;
  call_args.append(content);
  for (nb::handle h : args) call_args.append(h);
  nb::object call_tuple = nb::steal(PyList_AsTuple(call_args.ptr()));
  if (!call_tuple.is_valid()) throw nb::python_error();
  return read_excel_function(call_tuple, kwargs);
}

nb::object excel_file_sheet_names(nb::handle self) {
  auto held = extract_shared<PyExcelFile>(self);
  nb::list out;
  for (const auto& name : held->sheet_names) out.append(nb::str(name.data(), name.size()));
  return std::move(out);
}

}  // namespace excel_readers_local
}  // namespace

nb::handle build_excel_file_class() {
  using namespace excel_readers_local;
  auto cls = catalogue::start_class<PyExcelFile>(
      ClassId::ExcelFile, true, false,
      QV_SIGNATURE_DOC("ExcelFile(path_or_buffer, engine=None, storage_options=None, engine_kwargs=None)"));
  cls.def("__init__", &excel_file_init);
  cls.def("parse", &excel_file_parse, "Reads sheets of the held workbook with the keywords of read_excel.");
  cls.def_prop_ro("sheet_names", &excel_file_sheet_names, "The sheet names in workbook order.");
  cls.def("close", [](nb::handle self) { (void)extract_shared<PyExcelFile>(self); });
  cls.def("__enter__", [](nb::handle self) {
    (void)extract_shared<PyExcelFile>(self);
    return nb::borrow(self);
  });
  cls.def("__exit__", [](nb::handle self, nb::args) {
    (void)extract_shared<PyExcelFile>(self);
    return false;
  });
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
