#include "python/indexing/row_label_keys.h"

#include <Python.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/filter_rows.h"
#include "frame/select/row_slicing.h"
#include "frame/select/take_rows.h"
#include "frame/select/truncate.h"
#include "index/alignment.h"
#include "index/get_loc.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "index/position_cache.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/index/index_members.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/indexing_keys.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;

namespace {
namespace row_label_keys_local {

[[noreturn]] void label_not_found(const IndexLabel& label) {
  throw frame::FrameError::compatibility_rejected(
      fmt::format("loc label not found: {}", types::index_label_debug_fmt(label)), ErrorCategory::KeyError);
}

// Row positions of the labels in list order, each label's rows in index order; the
// first label without a row fails with "loc label not found: {}".
std::vector<std::uint64_t> label_row_positions(const index::Index& index, std::span<const IndexLabel> labels) {
  const std::uint64_t n = index::index_len(index);
  std::vector<std::uint64_t> positions;
  positions.reserve(labels.size());
  if (auto span = index.range_span(); span && span->step == 1) {
    // A unit range answers by arithmetic, without materialising its labels.
    for (const IndexLabel& label : labels) {
      const std::optional<std::int64_t> v = types::label_as_exact_i64(label);
      std::int64_t offset = 0;
      if (!v || __builtin_sub_overflow(*v, span->start, &offset) || offset < 0 ||
          static_cast<std::uint64_t>(offset) >= n) {
        label_not_found(label);
      }
      positions.push_back(static_cast<std::uint64_t>(offset));
    }
    return positions;
  }
  if (!index::index_has_duplicates(index)) {
    std::optional<index::PositionVec> found = index::index_get_indexer_int64(index, labels);
    if (!found) found = index::utf8_position_lookup(index, labels);
    if (!found) found = index::datetime_position_lookup(index, labels);
    if (!found) found = index::timedelta_position_lookup(index, labels);
    if (found) {
      QV_CHECK(found->size() == labels.size(), "one position per label");
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::int64_t p = (*found)[i];
        if (p < 0) label_not_found(labels[i]);
        QV_CHECK(static_cast<std::uint64_t>(p) < n, "label position in bounds");
        positions.push_back(static_cast<std::uint64_t>(p));
      }
      return positions;
    }
  }
  const std::span<const IndexLabel> own = index::index_values_slice(index);
  const index::LabelPositionsMultimap where(own);
  for (const IndexLabel& label : labels) {
    const std::span<const std::int64_t> rows = where.find(label);
    if (rows.empty()) label_not_found(label);
    for (std::int64_t p : rows) {
      QV_CHECK(p >= 0 && static_cast<std::uint64_t>(p) < own.size(), "label position in bounds");
      positions.push_back(static_cast<std::uint64_t>(p));
    }
  }
  return positions;
}

// The rows bearing the labels, in list order, every column; engine failures as KeyError.
frame::DataFrame rows_for_labels(const frame::DataFrame& frame, std::span<const IndexLabel> labels) {
  try {
    const std::vector<std::uint64_t> positions = label_row_positions(frame.index, labels);
    return frame::frame_take_rows(frame, positions);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

// Rows bearing the label, counted up to two.
int count_label_rows(const index::Index& index, const IndexLabel& label) {
  if (!index::index_has_duplicates(index)) return index::index_get_loc(index, label) ? 1 : 0;
  int count = 0;
  for (const IndexLabel& own : index::index_values_slice(index)) {
    if (types::label_eq(own, label) && ++count == 2) break;
  }
  return count;
}

frame::DataFrame rows_of_label_slice(const frame::DataFrame& frame, nb::handle key) {
  const LabelSlice bounds = parse_label_slice(key);
  const frame::DataFrame rows = [&] {
    try {
      return frame::frame_rows_between_labels(frame, bounds.lower, bounds.upper);
    } catch (const qv::Error& e) {
      throw frame_error_to_key_error(e);
    }
  }();
  if (bounds.step == 1) return rows;
  const std::uint64_t n = frame::frame_row_count(rows);
  const std::uint64_t stride =
      bounds.step < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(bounds.step)
                      : static_cast<std::uint64_t>(bounds.step);
  const std::uint64_t count = n / stride + (n % stride != 0 ? 1 : 0);
  const std::uint64_t start = bounds.step < 0 && n != 0 ? n - 1 : 0;
  return with_engine_errors([&] { return frame::frame_slice_rows(rows, start, bounds.step, count); });
}

std::optional<frame::DataFrame> rows_of_bool_series(const frame::DataFrame& frame, nb::handle key) {
  // A Series being changed by the running call is no mask.
  std::optional<SharedRef<PySeries>> mask = try_borrow_shared<PySeries>(key);
  if (!mask) return std::nullopt;
  const types::DType& dtype = (*mask)->value.values.dtype();
  if (!dtype.is(types::DTypeKind::Bool) && !dtype.is(types::DTypeKind::BoolNullable)) return std::nullopt;
  check_bool_mask_missing((*mask)->value);
  try {
    return frame::filter_rows(frame, (*mask)->value);
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

std::optional<frame::DataFrame> rows_of_bool_list(const frame::DataFrame& frame, nb::handle key) {
  PyObject* k = key.ptr();
  if (!PyList_Check(k)) {
    const int has = PyObject_HasAttrString(k, "tolist");
    if (has != 1) return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(key);
  if (!mask) return std::nullopt;
  try {
    return frame_filter_mask(frame, *mask);
  } catch (const qv::Error& e) {
    throw frame_error_as_index_error(e);
  }
}

RowSelection rows_of_one_label(const frame::DataFrame& frame, nb::handle key) {
  const IndexLabel converted = py_to_index_label(key);
  IndexLabel label = converted;
  if (converted.is(types::IndexLabelKind::Utf8)) {
    // Only text keys can stand for several rows (partial dates, coarser periods).
    ResolvedKey resolved = resolve_text_label_key(index::index_values_slice(frame.index), converted);
    if (auto* rows = std::get_if<std::vector<std::uint64_t>>(&resolved)) {
      const std::vector<std::int64_t> positions(rows->begin(), rows->end());
      return with_engine_errors([&] { return frame_iloc_columns(frame, positions); });
    }
    label = std::get<IndexLabel>(std::move(resolved));
  }
  switch (count_label_rows(frame.index, label)) {
    case 0:
      set_error_with_arg(PyExc_KeyError, key);
      throw nb::python_error();
    case 1: return label;
    default: return rows_for_labels(frame, std::span<const IndexLabel>(&label, 1));
  }
}

std::vector<IndexLabel> list_items_to_labels(nb::handle list) {
  std::vector<IndexLabel> out;
  // Re-read the size each step: a label conversion can run code that edits the list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), i));
    out.push_back(py_to_index_label(item));
  }
  return out;
}

bool label_listed(std::span<const IndexLabel> list, const IndexLabel& label) {
  for (const IndexLabel& l : list) {
    if (types::label_eq(l, label)) return true;
  }
  return false;
}

}  // namespace row_label_keys_local
}  // namespace

LabelSlice parse_label_slice(nb::handle slice) {
  LabelSlice out;
  nb::object step = nb::getattr(slice, "step");
  if (!step.is_none()) {
    const long long s = PyLong_AsLongLong(step.ptr());
    if (s == -1 && PyErr_Occurred()) throw nb::python_error();
    if (s == 0) raise_value_error("slice step cannot be zero");
    out.step = static_cast<std::int64_t>(s);
  }
  auto bound = [](nb::handle value) -> std::optional<IndexLabel> {
    if (value.is_none()) return std::nullopt;
    IndexLabel label = py_to_index_label(value);
    // A value that reads as no label leaves the bound open.
    if (label.is(types::IndexLabelKind::Null)) return std::nullopt;
    return label;
  };
  std::optional<IndexLabel> start = bound(nb::getattr(slice, "start"));
  std::optional<IndexLabel> stop = bound(nb::getattr(slice, "stop"));
  if (out.step > 0) {
    out.lower = std::move(start);
    out.upper = std::move(stop);
  } else {
    out.lower = std::move(stop);
    out.upper = std::move(start);
  }
  return out;
}

std::optional<std::vector<IndexLabel>> key_to_label_list(nb::handle key) {
  using namespace row_label_keys_local;
  PyObject* k = key.ptr();
  if (PyUnicode_Check(k)) return std::nullopt;
  if (auto series = try_borrow_shared<PySeries>(key)) {
    const std::span<const types::Scalar> values = columnar::column_values((*series)->value.values);
    std::vector<IndexLabel> out;
    out.reserve(values.size());
    for (const types::Scalar& v : values) out.push_back(py::scalar_to_index_label(v));
    return out;
  }
  if (PyList_Check(k)) return list_items_to_labels(key);
  // Array-likes answer through tolist(); any failure on the way means "not list-like".
  PyObject* method = PyObject_GetAttrString(k, "tolist");
  if (method == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object tolist = nb::steal(method);
  PyObject* listed = PyObject_CallNoArgs(tolist.ptr());
  if (listed == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  nb::object items = nb::steal(listed);
  if (!PyList_Check(items.ptr())) return std::nullopt;
  return list_items_to_labels(items);
}

std::vector<IndexLabel> resolve_list_labels(std::span<const IndexLabel> index_labels,
                                            std::span<const IndexLabel> key_labels) {
  std::vector<IndexLabel> out;
  out.reserve(key_labels.size());
  for (const IndexLabel& label : key_labels) out.push_back(frame::parse_datetime_key_strings(index_labels, label));
  return out;
}

void check_missing_labels(const frame::DataFrame& frame, std::span<const IndexLabel> labels, nb::handle key) {
  using namespace row_label_keys_local;
  // A unique index answers from its cached lookup; otherwise one map of its labels.
  const bool unique = !index::index_has_duplicates(frame.index);
  std::optional<index::LabelPositionsMultimap> present;
  if (!unique) present.emplace(index::index_values_slice(frame.index));
  std::vector<IndexLabel> missing;
  bool any_found = false;
  for (const IndexLabel& label : labels) {
    const bool found = unique ? index::index_get_loc(frame.index, label).has_value() : !present->find(label).empty();
    if (found) {
      any_found = true;
    } else if (!label_listed(missing, label)) {
      missing.push_back(label);
    }
  }
  if (missing.empty()) return;
  if (!any_found) {
    nb::object data = downcast<PySeries>(key) != nullptr ? nb::borrow(key).attr("to_numpy")() : nb::borrow(key);
    std::string shown;
    try {
      nb::object index = nb::module_::import_("quorvin")
                             .attr("Index")(data, nb::arg("name") = label_name_to_py(frame.index.name()));
      shown = nb::repr(index).c_str();
    } catch (nb::python_error& e) {
      // Index objects cannot be built from Python yet (TypeError): write their repr here.
      if (!e.matches(PyExc_TypeError)) throw;
      shown = key_index_text(missing, frame.index.name());
    }
    raise_key_error(fmt::format("None of [{}] are in the [index]", shown));
  }
  nb::list items;
  for (const IndexLabel& label : missing) items.append(label_to_py(label));
  raise_key_error(fmt::format("{} not in index", nb::repr(items).c_str()));
}

std::string key_index_text(std::span<const IndexLabel> labels, const std::optional<index::LabelName>& name) {
  std::vector<std::string> items;
  items.reserve(labels.size());
  bool all_int = true;
  bool all_float = true;
  for (const IndexLabel& l : labels) {
    items.emplace_back(nb::repr(label_to_py(l)).c_str());
    all_int = all_int && l.is(types::IndexLabelKind::Int64);
    all_float = all_float && l.is(types::IndexLabelKind::Float64);
  }
  const char* dtype = all_int ? "int64" : all_float ? "float64" : "object";
  std::string out = fmt::format("Index([{}], dtype='{}'", fmt::join(items, ", "), dtype);
  if (name) out += fmt::format(", name={}", nb::repr(label_name_to_py(name)).c_str());
  return out + ")";
}

RowSelection select_rows_by_key(const frame::DataFrame& frame, nb::handle key) {
  using namespace row_label_keys_local;
  if (Py_IS_TYPE(key.ptr(), &PySlice_Type)) return rows_of_label_slice(frame, key);
  if (auto rows = rows_of_bool_series(frame, key)) return std::move(*rows);
  if (auto rows = rows_of_bool_list(frame, key)) return std::move(*rows);
  std::optional<std::vector<IndexLabel>> listed = key_to_label_list(key);
  if (!listed) return rows_of_one_label(frame, key);
  const std::vector<IndexLabel> labels = resolve_list_labels(index::index_values_slice(frame.index), *listed);
  check_missing_labels(frame, labels, key);
  return rows_for_labels(frame, labels);
}

}  // namespace qv::py
