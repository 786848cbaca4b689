#include "python/indexing/series_read.h"

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "columnar/storage/column.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/select/series_select.h"
#include "index/get_loc.h"
#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_python.h"
#include "python/indexing/positional_checks.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/column_scalar.h"
#include "python/indexing/hier_select.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/row_label_keys.h"
#include "python/module/new_objects.h"
#include "python/module/module_add.h"
#include "python/module/objects.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace series_read_local {

bool is_int_or_none(nb::handle obj) { return obj.is_none() || PyIndex_Check(obj.ptr()); }

nb::object value_at_position(const frame::Series& series, std::int64_t position) {
  const std::uint64_t n = index::index_len(series.index);
  const bool inside = position < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(position) <= n
                                   : static_cast<std::uint64_t>(position) < n;
  if (!inside) throw position_out_of_bounds_error(series, position);
  try {
    return column_scalar_to_py(series.values, frame::series_value_at_position(series, position));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

// The value at a row as column_scalar_to_py gives it; plain int64 and float64 values are
// made directly.
nb::object cell_at_row(const frame::Series& series, std::uint64_t row) {
  types::Scalar value = frame::series_value_at_position(series, static_cast<std::int64_t>(row));
  return column_scalar_to_py(series.values, value);
}

// A plain str is its own text label; everything else takes the full conversion.
IndexLabel key_label(nb::handle key) {
  if (PyUnicode_CheckExact(key.ptr())) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(key.ptr(), &size)) {
      return IndexLabel::utf8(std::string(text, static_cast<std::size_t>(size)));
    }
    PyErr_Clear();
  }
  return py_to_index_label(key);
}

nb::object rows_at_positions(const frame::Series& series, std::span<const std::int64_t> positions) {
  try {
    return new_series_object(series_iloc_positions(series, positions));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

nb::object rows_of_labels(const frame::Series& series, std::span<const IndexLabel> labels, nb::handle key) {
  // The missing-label messages read only the row index.
  const frame::DataFrame rows_only{series.index, {}, frame::empty_column_store(), {}, {}, true};
  check_missing_labels(rows_only, labels, key);
  try {
    return new_series_object(frame::series_loc_labels(series, labels));
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

nb::object rows_of_mask(const frame::Series& series, const std::vector<std::uint8_t>& mask) {
  const std::uint64_t rows = index::index_len(series.index);
  if (mask.size() != rows) {
    raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask.size(), rows));
  }
  try {
    return new_series_object(frame::series_filter_mask(series, mask));
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

// A Series key: a boolean one masks (aligned by label), any other lists labels.
nb::object rows_of_series_key(const frame::Series& series, nb::handle key) {
  std::optional<SharedRef<PySeries>> other = try_borrow_shared<PySeries>(key);
  if (!other) return nb::object();
  const types::DType& dtype = (*other)->value.values.dtype();
  if (dtype.is(types::DTypeKind::Bool) || dtype.is(types::DTypeKind::BoolNullable)) {
    check_bool_mask_missing((*other)->value);
    try {
      return new_series_object(frame::series_select_by_series(series, (*other)->value));
    } catch (const qv::Error& e) {
      throw frame_error_as_index_error(e);
    }
  }
  return nb::object();
}

nb::object from_hier(SeriesLocResult&& r) {
  if (auto* s = std::get_if<frame::Series>(&r)) return new_series_object(std::move(*s));
  return std::move(std::get<nb::object>(r));
}

// The label road shared by [] and loc once positions are ruled out: a list of labels, or
// one label.
nb::object read_by_labels(const frame::Series& series, nb::handle key) {
  if (std::optional<std::vector<IndexLabel>> labels = key_to_label_list(key)) {
    const std::vector<IndexLabel> resolved =
        resolve_list_labels(index::index_values_slice(series.index), *labels);
    return rows_of_labels(series, resolved, key);
  }
  return series_get_label(series, key);
}

}  // namespace series_read_local
}  // namespace

nb::object series_get_label(const frame::Series& series, nb::handle key) {
  using namespace series_read_local;
  const IndexLabel label = key_label(key);
  IndexLabel probe = label;
  // Only dates and periods give texts a meaning beyond the label itself (kinds are cached).
  if (label.is(IndexLabelKind::Utf8) &&
      (index::index_label_kinds(series.index) & (index::kKindDatetime64 | index::kKindPeriod)) != 0) {
    ResolvedKey resolved = resolve_text_label_key(index::index_values_slice(series.index), label);
    if (auto* rows = std::get_if<std::vector<std::uint64_t>>(&resolved)) {
      const std::vector<std::int64_t> positions(rows->begin(), rows->end());
      try {
        return new_series_object(series_iloc_positions(series, positions));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
    probe = std::get<IndexLabel>(std::move(resolved));
  }
  // One cached lookup finds the label; the once-computed duplicate flag says whether that
  // row is the only one.
  const std::optional<std::uint64_t> row = index::index_get_loc(series.index, probe);
  if (!row) {
    set_error_with_arg(PyExc_KeyError, key);
    throw nb::python_error();
  }
  try {
    if (!index::index_has_duplicates(series.index)) {
      return cell_at_row(series, *row);
    }
    frame::Series rows = frame::series_loc_labels(series, std::span<const IndexLabel>(&probe, 1));
    if (index::index_len(rows.index) == 1) {
      return column_scalar_to_py(series.values, frame::series_value_at_position(rows, 0));
    }
    return new_series_object(std::move(rows));
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

frame::Series series_get_label_slice(const frame::Series& series, nb::handle slice) {
  nb::object step_obj = slice.attr("step");
  std::int64_t step = 1;
  if (!step_obj.is_none()) {
    nb::object as_int = nb::steal(PyNumber_Index(step_obj.ptr()));
    if (!as_int.is_valid()) throw nb::python_error();
    const long long v = PyLong_AsLongLong(as_int.ptr());
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    step = static_cast<std::int64_t>(v);
    if (step == 0) raise_value_error("slice step cannot be zero");
  }
  std::optional<IndexLabel> start;
  std::optional<IndexLabel> stop;
  nb::object start_obj = slice.attr("start");
  nb::object stop_obj = slice.attr("stop");
  if (!start_obj.is_none()) start = py_to_index_label(start_obj);
  if (!stop_obj.is_none()) stop = py_to_index_label(stop_obj);
  std::optional<frame::Series> found;
  try {
    found = frame::series_loc_slice(series, start, stop);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
  const frame::Series& rows = *found;
  if (step == 1) return rows;
  const std::uint64_t n = index::index_len(rows.index);
  const std::uint64_t abs_step = step < 0 ? 0 - static_cast<std::uint64_t>(step) : static_cast<std::uint64_t>(step);
  const std::uint64_t count = n == 0 ? 0 : (n + abs_step - 1) / abs_step;
  const std::uint64_t from = step < 0 && n > 0 ? n - 1 : 0;
  try {
    return frame::series_slice_positions(rows, from, step, count);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<std::vector<std::int64_t>> int_key_list(nb::handle key) {
  PyObject* k = key.ptr();
  if (PyUnicode_Check(k) || PyTuple_Check(k)) return std::nullopt;
  // A Series key offers its values; indexing it item by item would read its own labels.
  if (std::optional<SharedRef<PySeries>> series = try_borrow_shared<PySeries>(key)) {
    const std::span<const types::Scalar> values = columnar::column_values((*series)->value.values);
    if (values.empty()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(values.size());
    for (const types::Scalar& v : values) {
      if (!v.is(types::ScalarTag::Int64)) return std::nullopt;
      out.push_back(v.as_int64());
    }
    return out;
  }
  try {
    if (extract_bool_mask(key)) return std::nullopt;
  } catch (const nb::python_error&) {
    return std::nullopt;
  }
  if (!PySequence_Check(k)) return std::nullopt;
  const Py_ssize_t n = PySequence_Size(k);
  if (n <= 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_GetItem(k, i);
    if (item == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    const std::optional<std::int64_t> v = PyIndex_Check(item) ? int_key(item) : std::nullopt;
    Py_DECREF(item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

bool int_keys_fall_back_to_positions(const frame::Series& series) {
  const index::Index& idx = series.index;
  if (idx.range_span()) return false;
  const std::string_view kind = index::index_inferred_type(idx);
  if (kind == "integer" || kind == "floating" || kind == "interval") return false;
  if (kind == "mixed") {
    for (const IndexLabel& l : index::index_values_slice(idx)) {
      if (l.is(IndexLabelKind::Int64)) return false;
    }
    return true;
  }
  return true;
}

std::vector<IndexLabel> int_keys_to_labels(const frame::Series& series, const std::vector<std::int64_t>& keys) {
  const bool floating = !series.index.range_span() && index::index_inferred_type(series.index) == "floating";
  std::vector<IndexLabel> out;
  out.reserve(keys.size());
  for (const std::int64_t k : keys) {
    out.push_back(floating ? IndexLabel::float64(static_cast<double>(k)) : IndexLabel::int64(k));
  }
  return out;
}

nb::object series_getitem(const frame::Series& series, nb::handle owner, nb::handle key) {
  using namespace series_read_local;
  nb::object k = resolve_callable_key(owner, key);
  if (std::optional<SeriesLocResult> hier = series_multiindex_loc(series, k, true)) return from_hier(std::move(*hier));
  k = coerce_series_key(series.index, k, true);
  PyObject* kp = k.ptr();

  if (PySlice_Check(kp)) {
    // Integer bounds are positions, except on a floating index where they are labels.
    const bool int_bounds = is_int_or_none(k.attr("start")) && is_int_or_none(k.attr("stop"));
    if (!int_bounds || (!series.index.range_span() && index::index_inferred_type(series.index) == "floating")) {
      return new_series_object(series_get_label_slice(series, k));
    }
    const SliceBounds b = slice_indices(k, index::index_len(series.index));
    if (b.count == 0) return new_series_object(frame::series_slice_range(series, 0, 0));
    try {
      return new_series_object(frame::series_slice_positions(series, static_cast<std::uint64_t>(b.start), b.step, b.count));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  if (nb::object rows = rows_of_series_key(series, k); rows.is_valid()) return rows;
  if (!PyUnicode_Check(kp) && !PyTuple_Check(kp)) {
    if (std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(k)) return rows_of_mask(series, *mask);
  }
  if (std::optional<std::vector<std::int64_t>> ints = int_key_list(k)) {
    if (int_keys_fall_back_to_positions(series)) {
      warn_positional_getitem();
      return rows_at_positions(series, *ints);
    }
    return rows_of_labels(series, int_keys_to_labels(series, *ints), k);
  }
  if (!PyBool_Check(kp) && PyIndex_Check(kp)) {
    if (const std::optional<std::int64_t> i = int_key(k)) {
      if (int_keys_fall_back_to_positions(series)) {
        warn_positional_getitem();
        return value_at_position(series, *i);
      }
      return series_get_label(series, k);
    }
  }
  return read_by_labels(series, k);
}

nb::object series_loc_getitem(const frame::Series& series, nb::handle owner, nb::handle key) {
  using namespace series_read_local;
  nb::object k = resolve_callable_key(owner, key);
  if (std::optional<SeriesLocResult> hier = series_multiindex_loc(series, k, false)) return from_hier(std::move(*hier));
  k = coerce_series_key(series.index, k, true);
  PyObject* kp = k.ptr();
  if (PySlice_Check(kp)) return new_series_object(series_get_label_slice(series, k));
  if (nb::object rows = rows_of_series_key(series, k); rows.is_valid()) return rows;
  if (!PyUnicode_Check(kp) && !PyTuple_Check(kp)) {
    if (std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(k)) return rows_of_mask(series, *mask);
  }
  if (std::optional<std::vector<std::int64_t>> ints = int_key_list(k)) {
    return rows_of_labels(series, int_keys_to_labels(series, *ints), k);
  }
  return read_by_labels(series, k);
}

namespace {
namespace series_read_local {

// s[key] straight from the type slot: a Python-level method call per read would cost more
// than the lookup itself.
PyObject* series_subscript(PyObject* self, PyObject* key) {
  return function_entry([&]() -> nb::object {
    SharedRef<PySeries> ref = borrow_shared(*nb::inst_ptr<PySeries>(self), nb::borrow(self));
    return series_getitem(ref->value, self, key);
  });
}

}  // namespace series_read_local
}  // namespace

void define_series_read(SeriesClass& cls) {
  cls.def(
      "__getitem__",
      [](nb::handle self, nb::handle key) {
        SharedRef<PySeries> ref = borrow_shared(*nb::inst_ptr<PySeries>(self), nb::borrow(self));
        return series_getitem(ref->value, self, key);
      },
      nb::arg("key").none());
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  type->tp_as_mapping->mp_subscript = &series_read_local::series_subscript;
  PyType_Modified(type);
  cls.def(
      "get",
      [](nb::handle self, nb::handle key, nb::handle default_value) -> nb::object {
        try {
          SharedRef<PySeries> ref = borrow_shared(*nb::inst_ptr<PySeries>(self), nb::borrow(self));
          return series_getitem(ref->value, self, key);
        } catch (nb::python_error& e) {
          if (e.matches(PyExc_KeyError) || e.matches(PyExc_ValueError) || e.matches(PyExc_IndexError)) {
            return nb::borrow(default_value);
          }
          throw;
        }
      },
      nb::arg("key").none(), nb::arg("default").none() = nb::none());
}

}  // namespace qv::py
