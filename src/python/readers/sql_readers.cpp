// read_sql, read_sql_query and read_sql_table: a statement run through any DB-API
// connection (or an SQLite database opened from a path), its rows fetched at once and
// turned into typed columns; dates, dtypes and the index are then set through the
// DataFrame's own Python methods.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/io/writers/sql_writer.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/readers/record_readers.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::py {

namespace {
namespace sql_readers_local {

using types::Scalar;

std::string_view text_of(PyObject* text) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(text, &n);
  if (s == nullptr) throw nb::python_error();
  return {s, static_cast<std::size_t>(n)};
}

// A list or tuple holding the items of any iterable; the items stay alive while it does.
nb::object sequence_items(nb::handle obj, const char* what) {
  nb::object items = nb::steal(PySequence_Fast(obj.ptr(), what));
  if (!items.is_valid()) throw nb::python_error();
  return items;
}

// The fetched result: column names and, per column, one scalar per row.
struct FetchedRows {
  std::vector<std::string> names;
  std::vector<std::vector<Scalar>> columns;
  std::uint64_t rows = 0;
};

FetchedRows fetch_rows(nb::handle cursor, nb::handle description) {
  FetchedRows out;
  nb::object entries = sequence_items(description, "cursor description must be a sequence");
  const Py_ssize_t width = PySequence_Fast_GET_SIZE(entries.ptr());
  for (Py_ssize_t i = 0; i < width; ++i) {
    nb::object name = nb::steal(PySequence_GetItem(PySequence_Fast_GET_ITEM(entries.ptr(), i), 0));
    if (!name.is_valid()) throw nb::python_error();
    if (!PyUnicode_Check(name.ptr())) {
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(name.ptr())->tp_name));
    }
    out.names.emplace_back(text_of(name.ptr()));
  }
  out.columns.resize(out.names.size());

  nb::object rows = sequence_items(cursor.attr("fetchall")(), "fetchall() must return a sequence of rows");
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(rows.ptr());
  for (auto& column : out.columns) column.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t r = 0; r < count; ++r) {
    nb::handle row = PySequence_Fast_GET_ITEM(rows.ptr(), r);
    for (std::size_t j = 0; j < out.columns.size(); ++j) {
      nb::object value = nb::steal(PySequence_GetItem(row.ptr(), static_cast<Py_ssize_t>(j)));
      if (!value.is_valid()) throw nb::python_error();
      out.columns[j].push_back(py_to_engine_scalar(value));
    }
  }
  out.rows = static_cast<std::uint64_t>(count);
  return out;
}

// Rows [begin, end) of every column, labelled from 0.
frame::DataFrame frame_of_rows(const FetchedRows& fetched, std::uint64_t begin, std::uint64_t end) {
  index::LabelVec labels;
  labels.reserve(end - begin);
  for (std::uint64_t r = 0; r < end - begin; ++r) labels.push_back(types::IndexLabel::int64(static_cast<std::int64_t>(r)));
  try {
    std::vector<std::pair<std::string, columnar::Column>> pairs;
    for (std::size_t j = 0; j < fetched.names.size(); ++j) {
      const auto& all = fetched.columns[j];
      std::vector<Scalar> values(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                 all.begin() + static_cast<std::ptrdiff_t>(end));
      pairs.emplace_back(fetched.names[j], columnar::column_from_scalars(normalize_missing_scalars(std::move(values))));
    }
    // Pairs keep repeated names apart: a query may select two columns of one name.
    return frame::frame_from_store(index::index_new(std::move(labels)), std::nullopt,
                                   frame::column_store_from_pairs(std::move(pairs)), fetched.names, std::nullopt);
  } catch (const qv::Error& e) {
    raise_value_error(engine_error_display(e));
  }
}

constexpr std::string_view kUnits[] = {"D", "d", "h", "m", "s", "ms", "us", "ns"};

bool is_text(nb::handle obj, std::string_view text) {
  return PyUnicode_Check(obj.ptr()) && text_of(obj.ptr()) == text;
}

// The (column key, conversion) pairs of a parse_dates argument.
std::vector<std::pair<nb::object, nb::object>> date_conversions(nb::handle parse_dates) {
  std::vector<std::pair<nb::object, nb::object>> pairs;
  if (PyDict_Check(parse_dates.ptr())) {
    nb::object items = nb::steal(PyDict_Items(parse_dates.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
      nb::handle item = PyList_GET_ITEM(items.ptr(), i);
      pairs.emplace_back(nb::borrow(PyTuple_GET_ITEM(item.ptr(), 0)), nb::borrow(PyTuple_GET_ITEM(item.ptr(), 1)));
    }
  } else if (PyUnicode_Check(parse_dates.ptr())) {
    pairs.emplace_back(nb::borrow(parse_dates), nb::none());
  } else {
    for (nb::handle element : nb::iter(parse_dates)) pairs.emplace_back(nb::borrow(element), nb::none());
  }
  return pairs;
}

nb::object call_with_kwargs(nb::handle function, nb::handle arg, nb::handle kwargs) {
  nb::object result = nb::steal(PyObject_Call(function.ptr(), nb::make_tuple(arg).ptr(), kwargs.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  return result;
}

void convert_dates(nb::handle frame, nb::handle parse_dates) {
  nb::object to_datetime = nb::module_::import_("quorvin").attr("to_datetime");
  for (const auto& [key, conversion] : date_conversions(parse_dates)) {
    nb::object column = frame[key];
    nb::object converted;
    if (PyDict_Check(conversion.ptr())) {
      PyObject* copy = PyDict_Copy(conversion.ptr());
      if (copy == nullptr) throw nb::python_error();
      nb::dict kwargs = nb::steal<nb::dict>(copy);
      nb::object errors = nb::none();
      if (PyDict_Contains(kwargs.ptr(), nb::str("errors").ptr()) == 1) {
        errors = kwargs["errors"];
        PyDict_DelItemString(kwargs.ptr(), "errors");
      }
      if (errors.is_none() || is_text(errors, "ignore")) {
        try {
          converted = call_with_kwargs(to_datetime, column, kwargs);
        } catch (const nb::python_error& e) {
          // A failed conversion keeps the column; only interrupts and exits pass on.
          if (!e.matches(PyExc_Exception)) throw;
          continue;
        }
      } else {
        kwargs["errors"] = errors;
        converted = call_with_kwargs(to_datetime, column, kwargs);
      }
    } else {
      nb::dict kwargs;
      kwargs["errors"] = "coerce";
      std::optional<std::string> hint;
      if (conversion.is_none()) {
        nb::object kind = column.attr("dtype").attr("kind");
        if (is_text(kind, "f") || is_text(kind, "i") || is_text(kind, "u")) hint = "s";
      } else {
        hint = std::string(arg_str(conversion, "parse_dates"));
      }
      if (hint) {
        const bool unit = std::find(std::begin(kUnits), std::end(kUnits), *hint) != std::end(kUnits);
        kwargs[unit ? "unit" : "format"] = nb::str(hint->data(), hint->size());
      }
      converted = call_with_kwargs(to_datetime, column, kwargs);
    }
    frame[key] = converted;
  }
}

// parse_dates, dtype and index_col, in that order, through the frame's Python interface.
nb::object finish_frame(frame::DataFrame value, const SqlReadArgs& args) {
  nb::object frame = new_dataframe_object(std::move(value));
  auto present = [](nb::handle h) { return h.is_valid() && !h.is_none(); };
  if (present(args.parse_dates)) convert_dates(frame, args.parse_dates);
  if (present(args.dtype)) {
    frame = frame.attr("astype")(args.dtype);
    if (downcast<PyDataFrame>(frame) == nullptr) raise_class_mismatch(frame, ClassId::DataFrame);
  }
  if (present(args.index_col)) {
    frame.attr("set_index")(args.index_col, nb::arg("drop") = true, nb::arg("append") = false,
                            nb::arg("inplace") = true, nb::arg("verify_integrity") = false);
  }
  return frame;
}

}  // namespace sql_readers_local
}  // namespace

void gather_sql_kwargs(nb::handle kwargs, SqlReadArgs& out) {
  using namespace sql_readers_local;
  if (!kwargs.is_valid() || kwargs.is_none()) return;
  const Py_ssize_t size = PyDict_Size(kwargs.ptr());
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
    nb::object held = nb::borrow(value);  // a truth test below may run Python code
    const std::string name(text_of(key));
    if (name == "params") {
      out.params = value;
    } else if (name == "parse_dates") {
      out.parse_dates = value;
    } else if (name == "dtype") {
      out.dtype = value;
    } else if (name == "chunksize") {
      out.chunksize = arg_opt_count(value, "chunksize");
    } else if (name == "coerce_float") {
      const int truth = PyObject_IsTrue(held.ptr());
      if (truth < 0) throw nb::python_error();
      if (truth == 0) raise_not_supported(fmt::format("read_sql({}=...)", name));
    } else {
      raise_not_supported(fmt::format("read_sql({}=...)", name));
    }
    if (PyDict_Size(kwargs.ptr()) != size) QV_PANIC("dictionary changed size during iteration");
  }
}

std::string select_all_statement(std::string_view table_name) {
  return "SELECT * FROM " + sql_quoted_identifier(table_name);
}

nb::object read_sql_statement(std::string_view statement, const SqlReadArgs& args) {
  using namespace sql_readers_local;
  nb::object con = sql_connection(args.con);
  nb::object cursor = con.attr("cursor")();
  const nb::str text(statement.data(), statement.size());
  if (args.params.is_valid() && !args.params.is_none()) {
    cursor.attr("execute")(text, args.params);
  } else {
    cursor.attr("execute")(text);
  }
  nb::object description = cursor.attr("description");
  if (description.is_none()) return new_dataframe_object(frame::empty_frame());

  const FetchedRows fetched = fetch_rows(cursor, description);
  if (!args.chunksize) return finish_frame(frame_of_rows(fetched, 0, fetched.rows), args);

  const std::uint64_t size = *args.chunksize;
  const std::uint64_t n = fetched.rows;
  nb::list frames;
  std::uint64_t start = 0;
  while (true) {
    const std::uint64_t end = size >= n - start ? n : start + size;
    frames.append(finish_frame(frame_of_rows(fetched, start, end), args));
    if (size == 0 || end >= n) break;
    start = end;
  }
  return nb::steal(PyObject_GetIter(frames.ptr()));
}

}  // namespace qv::py
