// Data that does not fit one typed column: date-times of mixed zones, object Series holding
// plain datetimes, rows of frames with zoned columns, and the array keys of pivot_table.
#include <Python.h>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "index/index_meta.h"
#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/private_names.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/args/tz_args.h"

namespace qv::py {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {

nb::object snapshot_list(nb::handle seq) {
  nb::object items = nb::steal(PySequence_List(seq.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  return items;
}

bool is_zoned(const DType& d) { return d.is(DTypeKind::Datetime64) && d.tz().has_value(); }

}  // namespace

std::optional<Column> try_datetime_data_column(nb::handle data) {
  if (!PyList_Check(data.ptr()) && !PyTuple_Check(data.ptr())) return std::nullopt;
  nb::object items = snapshot_list(data);
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  std::vector<std::uint8_t> zoned(static_cast<std::size_t>(n), 0);
  std::vector<std::optional<std::string>> zones;
  auto record = [&](std::optional<std::string> z) {
    for (const auto& seen : zones) {
      if (seen == z) return;
    }
    zones.push_back(std::move(z));
  };
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item = PyList_GET_ITEM(items.ptr(), i);
    if (item.is_none() || is_instance_of(item, ClassId::NaTType)) continue;
    if (PyTimestamp* ts = downcast<PyTimestamp>(item)) {
      SharedRef<PyTimestamp> ref = borrow_shared(*ts);
      if (ts->value == types::kNaT) continue;
      zoned[static_cast<std::size_t>(i)] = ts->zone.has_value();
      record(ts->zone);
      continue;
    }
    if (is_datetime(item)) {
      std::optional<std::string> z = tzinfo_zone_name(item);
      zoned[static_cast<std::size_t>(i)] = z.has_value();
      record(std::move(z));
      continue;
    }
    return std::nullopt;
  }
  if (zones.size() < 2) return std::nullopt;
  std::vector<Scalar> values;
  values.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item = PyList_GET_ITEM(items.ptr(), i);
    values.push_back(zoned[static_cast<std::size_t>(i)] ? py_object_scalar(item) : py_to_cell_value(item));
  }
  return columnar::column_object_from_scalars(std::move(values));
}

frame::Series series_convert_object_values(const frame::Series& series) {
  if (!columnar::column_utf8_has_non_text(series.values)) return frame::series_clone(series);
  std::span<const Scalar> values = columnar::column_values(series.values);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    nb::handle obj;
    if (v.is(ScalarTag::Object) && v.as_object().kind() == types::ObjectValue::Kind::Host) obj = py_object_of(v.as_object());
    std::optional<Scalar> read;
    if (obj.is_valid()) read = naive_datetime_or_date_scalar(obj);
    out.push_back(read ? std::move(*read) : v);
  }
  try {
    return frame::series_from_parts(series.name, series.index, columnar::column_object_from_scalars(std::move(out)));
  } catch (const qv::Error& e) {
    raise_engine_error(e);
  }
}

frame::Series row_series_restore_zones(const frame::DataFrame& frame, frame::Series row) {
  const auto [rows, ncols] = frame::frame_shape(frame);
  (void)rows;
  if (ncols == 0 || columnar::column_len(row.values) != ncols || is_zoned(row.values.dtype())) return row;
  std::vector<const Column*> columns;
  columns.reserve(ncols);
  bool any_zoned = false;
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame::frame_column_at(frame, j);
    if (!c) return row;
    columns.push_back(c);
    any_zoned |= is_zoned(c->dtype());
  }
  if (!any_zoned) return row;
  std::span<const Scalar> values = columnar::column_values(row.values);
  const DType& first = columns[0]->dtype();
  bool same_zone = is_zoned(first);
  for (const Column* c : columns) same_zone = same_zone && c->dtype() == first;
  Column built = [&]() -> Column {
    if (same_zone) {
      try {
        return columnar::column_new(first, std::vector<Scalar>(values.begin(), values.end()));
      } catch (const qv::Error& e) {
        raise_column_error(e);
      }
    }
    std::vector<Scalar> out;
    out.reserve(values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
      const Scalar& v = values[j];
      const bool missing = v.is(ScalarTag::Null) || (v.is(ScalarTag::Float64) && std::isnan(v.as_f64()));
      if (is_zoned(columns[j]->dtype()) && !missing) {
        out.push_back(py_object_scalar(scalar_to_py(*columns[j], v)));
      } else {
        out.push_back(v);
      }
    }
    return columnar::column_object_from_scalars(std::move(out));
  }();
  try {
    return frame::series_from_parts(row.name, row.index, std::move(built));
  } catch (const qv::Error& e) {
    raise_engine_error(e);
  }
}

// ---- pivot key columns ----

namespace {
namespace to_column_mixed_pivot_local {

// Drops a pending Exception; anything else (KeyboardInterrupt, SystemExit) goes on.
void discard_exception_only() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw nb::python_error();
  PyErr_Clear();
}

}  // namespace to_column_mixed_pivot_local
}  // namespace

bool is_array_like_key(nb::handle key) {
  using namespace to_column_mixed_pivot_local;
  if (downcast<PySeries>(key) != nullptr) return true;
  if (PyUnicode_Check(key.ptr())) return false;
  nb::object ndim = nb::steal(PyObject_GetAttrString(key.ptr(), "ndim"));
  if (!ndim.is_valid()) {
    discard_exception_only();
    return false;
  }
  if (!PyLong_Check(ndim.ptr())) return false;
  const long n = PyLong_AsLong(ndim.ptr());
  if (n == -1 && PyErr_Occurred()) {
    discard_exception_only();
    return false;
  }
  return n == 1;
}

nb::object pivot_key_to_column(PivotContext& ctx, nb::handle key) {
  using namespace to_column_mixed_pivot_local;
  if (!is_array_like_key(key)) return nb::borrow(key);
  std::optional<Column> values;
  std::optional<index::LabelName> own_name;
  bool named_by_value = false;
  if (PySeries* s = downcast<PySeries>(key)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    named_by_value = true;
    if (!s->value.name.text.empty()) own_name = s->value.name;
    if (index::index_equals(s->value.index, ctx.row_index)) {
      values = columnar::column_clone(s->value.values);
    } else {
      // Aligned by label: rows of the frame whose label the key lacks are missing.
      try {
        const index::LabelPositionMap first = index::index_label_first_positions(s->value.index);
        std::span<const types::IndexLabel> targets = index::index_values_slice(ctx.row_index);
        std::vector<columnar::OptPosition> positions(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
          if (auto it = first.find(targets[i]); it != first.end()) positions[i] = it->second;
        }
        values = columnar::column_take_or_null(s->value.values, positions);
      } catch (const qv::Error& e) {
        raise_engine_error(e);
      }
    }
  } else {
    nb::object list = nb::steal(PyObject_CallMethod(key.ptr(), "tolist", nullptr));
    if (!list.is_valid()) throw nb::python_error();
    nb::object items = snapshot_list(list);
    std::vector<Scalar> scalars;
    scalars.reserve(static_cast<std::size_t>(PyList_GET_SIZE(items.ptr())));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
      scalars.push_back(py_to_engine_scalar(PyList_GET_ITEM(items.ptr(), i)));
    }
    if (scalars.size() != frame::frame_row_count(ctx.frame)) raise_value_error("Grouper and axis must be same length");
    try {
      values = columnar::column_from_scalars(std::move(scalars));
    } catch (const qv::Error& e) {
      raise_column_error(e);
    }
  }
  if (!named_by_value) {
    nb::object name = nb::steal(PyObject_GetAttrString(key.ptr(), "name"));
    if (!name.is_valid()) {
      discard_exception_only();
    } else if (!name.is_none()) {
      own_name = py_to_label_name(name);
    }
  }
  std::string generated = untaken_column_name(ctx.frame, fmt::format("__qv_pivot_key_{}__", ctx.renames.size()));
  try {
    ctx.frame = frame::frame_set_column(ctx.frame, generated, std::move(*values));
  } catch (const qv::Error& e) {
    raise_engine_error(e);
  }
  ctx.renames.push_back(PivotKeyRename{generated, std::move(own_name)});
  return nb::str(generated.c_str(), generated.size());
}

}  // namespace qv::py
