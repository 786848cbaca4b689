#include "python/io/writers/sql_writer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/render/series_to_frame.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "types/dtype.h"

namespace qv::py {

namespace {
namespace sql_writer_local {

const Signature& to_sql_signature() {
  static const Signature sig("to_sql", {pos_required("name"), pos_required("con"), kw_only("schema"),
                                        kw_only("if_exists"), kw_only("index"), kw_only("index_label"),
                                        kw_only("chunksize"), kw_only("dtype"), kw_only("method")});
  return sig;
}

std::string_view sql_type_for_dtype(const types::DType& dtype) {
  switch (dtype.kind()) {
    case types::DTypeKind::Bool:
    case types::DTypeKind::Int64: return "INTEGER";
    case types::DTypeKind::Float64: return "REAL";
    default: return "TEXT";
  }
}

// Runs `statement` and rolls back to the savepoint when it throws, so a failed write under
// "replace" leaves the old table in place.
struct Savepoint {
  nb::handle cursor;
  bool open = false;
  void begin() {
    cursor.attr("execute")("SAVEPOINT quorvin_to_sql");
    open = true;
  }
  void release() {
    if (!open) return;
    open = false;
    cursor.attr("execute")("RELEASE SAVEPOINT quorvin_to_sql");
  }
  ~Savepoint() {
    if (!open) return;
    // Keep the error that is travelling; the rollback's own failure is secondary.
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    try {
      cursor.attr("execute")("ROLLBACK TO SAVEPOINT quorvin_to_sql");
      cursor.attr("execute")("RELEASE SAVEPOINT quorvin_to_sql");
    } catch (const nb::python_error&) {
    }
    PyErr_Clear();
    PyErr_Restore(type, value, trace);
  }
};

}  // namespace sql_writer_local
}  // namespace

std::string sql_quoted_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

nb::object sql_connection(nb::handle con) {
  if (!nb::isinstance<nb::str>(con)) return nb::borrow(con);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(con.ptr(), &size);
  if (data == nullptr) throw nb::python_error();
  std::string_view text(data, static_cast<std::size_t>(size));
  if (text.starts_with("sqlite:///")) {
    text.remove_prefix(10);
  } else if (text.starts_with("sqlite://")) {
    text.remove_prefix(9);
  }
  return nb::module_::import_("sqlite3").attr("connect")(nb::str(text.data(), text.size()));
}

namespace {
namespace sql_writer_local {

nb::object write_frame(const frame::DataFrame& frame, const BoundArgs& a, std::string_view name) {
  reject_unsupported_kwargs("to_sql", {{"schema", !a.present(2)}, {"dtype", !a.present(7)}, {"method", !a.present(8)}});
  const std::string_view if_exists = a.given(3) ? arg_str(a[3], "if_exists") : "fail";
  const bool index = a.given(4) ? arg_bool(a[4], "index") : true;
  std::optional<std::string_view> index_label;
  if (a.given(5)) index_label = arg_opt_str(a[5], "index_label");
  if (a.given(6)) (void)arg_opt_i64(a[6], "chunksize");

  // Every value is converted before any statement runs: a bad value changes nothing.
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  std::vector<std::span<const types::Scalar>> columns;
  std::vector<std::string> defs;
  std::vector<std::string> quoted_names;
  if (index) {
    std::string label;
    if (index_label) {
      label = *index_label;
    } else if (const auto& n = frame.index.name()) {
      label = n->text;
    } else {
      label = "index";
    }
    quoted_names.push_back(sql_quoted_identifier(label));
    defs.push_back(quoted_names.back() + " TEXT");
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    const columnar::Column* column = frame::frame_column_at(frame, k);
    columns.push_back(columnar::column_values(*column));
    quoted_names.push_back(sql_quoted_identifier(names[k]));
    defs.push_back(fmt::format("{} {}", quoted_names.back(), sql_type_for_dtype(columnar::column_dtype(*column))));
  }
  const std::uint64_t n = frame::frame_row_count(frame);
  const auto labels = index::index_values_slice(frame.index);
  nb::list rows;
  for (std::uint64_t r = 0; r < n; ++r) {
    nb::list row;
    if (index) row.append(r < labels.size() ? label_to_py(labels[r]) : nb::none());
    for (const auto& values : columns) row.append(r < values.size() ? engine_scalar_to_py(values[r]) : nb::none());
    rows.append(nb::tuple(row));
  }

  nb::object con = sql_connection(a[1]);
  nb::object cursor = con.attr("cursor")();
  const nb::str table(name.data(), name.size());
  nb::object probe = cursor.attr("execute")("SELECT name FROM sqlite_master WHERE type='table' AND name=?",
                                            nb::make_tuple(table));
  const bool exists = !probe.attr("fetchone")().is_none();
  const std::string table_id = sql_quoted_identifier(name);
  Savepoint savepoint{cursor};
  bool create = !exists;
  if (exists) {
    if (if_exists == "replace") {
      savepoint.begin();
      cursor.attr("execute")(nb::str(("DROP TABLE " + table_id).c_str()));
      create = true;
    } else if (if_exists == "fail") {
      throw nb::value_error(fmt::format("Table '{}' already exists.", name).c_str());
    } else if (if_exists != "append") {
      throw nb::value_error(
          fmt::format("Unknown if_exists option: '{}'. Valid options: 'fail', 'replace', 'append'.", if_exists)
              .c_str());
    }
  }
  if (create) {
    cursor.attr("execute")(nb::str(fmt::format("CREATE TABLE {} ({});", table_id, fmt::join(defs, ", ")).c_str()));
  }
  std::int64_t count = 0;
  if (n > 0) {
    std::vector<std::string_view> marks(quoted_names.size(), "?");
    const std::string insert = fmt::format("INSERT INTO {} ({}) VALUES ({})", table_id,
                                           fmt::join(quoted_names, ", "), fmt::join(marks, ", "));
    nb::object result = cursor.attr("executemany")(nb::str(insert.c_str()), rows);
    count = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
    PyObject* rc = PyObject_GetAttrString(result.ptr(), "rowcount");
    if (rc != nullptr) {
      const long long v = PyLong_AsLongLong(rc);
      Py_DECREF(rc);
      if (!(v == -1 && PyErr_Occurred())) count = v;
    }
    PyErr_Clear();
  }
  savepoint.release();
  PyObject* commit = PyObject_GetAttrString(con.ptr(), "commit");
  if (commit == nullptr) {
    PyErr_Clear();
  } else {
    nb::object c = nb::steal(commit);
    c();
  }
  return nb::int_(count);
}

}  // namespace sql_writer_local
}  // namespace

nb::object frame_to_sql(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs) {
  using namespace sql_writer_local;
  BoundArgs a = to_sql_signature().bind(args, kwargs);
  const std::string_view name = arg_str(a[0], "name");
  return write_frame(frame, a, name);
}

nb::object series_to_sql(const frame::Series& series, nb::handle args, nb::handle kwargs) {
  using namespace sql_writer_local;
  BoundArgs a = to_sql_signature().bind(args, kwargs);
  const std::string_view name = arg_str(a[0], "name");
  const frame::DataFrame frame = [&] {
    try {
      frame::Series named = frame::series_clone(series);
      if (named.name.text.empty()) named.name = index::label_name_from_str(name);
      return frame::series_to_frame(named);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return write_frame(frame, a, name);
}

}  // namespace qv::py
