#include "python/indexing/row_set_keys.h"

#include <Python.h>

#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "frame/select/label_bounds.h"
#include "index/alignment.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_getitem.h"
#include "python/indexing/indexing_keys.h"
#include "python/indexing/row_label_keys.h"
#include "python/indexing/series_setitem.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;

namespace {
namespace row_set_keys_local {

struct LabelRefHash {
  std::size_t operator()(const IndexLabel* l) const { return types::IndexLabelHash{}(*l); }
};
struct LabelRefEq {
  bool operator()(const IndexLabel* a, const IndexLabel* b) const { return types::label_eq(*a, *b); }
};

std::vector<std::uint64_t> true_positions(std::span<const std::uint8_t> mask) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != 0) out.push_back(i);
  }
  return out;
}

std::vector<std::uint64_t> label_slice_rows(const frame::DataFrame& frame, nb::handle key) {
  if (!nb::getattr(key, "step").is_none()) {
    raise_not_implemented("loc label slices with a step is not supported by quorvin yet");
  }
  auto bound = [](nb::handle value) -> std::optional<IndexLabel> {
    if (value.is_none()) return std::nullopt;
    return py_to_index_label(value);
  };
  const std::optional<IndexLabel> start = bound(nb::getattr(key, "start"));
  const std::optional<IndexLabel> stop = bound(nb::getattr(key, "stop"));
  try {
    return frame::loc_slice_positions(frame.index, start, stop);
  } catch (const qv::Error& e) {
    throw frame_error_to_key_error(e);
  }
}

// Rows where a boolean Series is true: by position over the very same labels, else by
// label (the last of repeated mask labels wins; rows it lacks stay unselected).
std::optional<std::vector<std::uint64_t>> bool_series_rows(std::span<const IndexLabel> row_labels,
                                                           const frame::DataFrame& frame, nb::handle key) {
  std::optional<std::vector<std::uint8_t>> mask = series_bool_mask(key);
  if (!mask) return std::nullopt;
  SharedRef<PySeries> series = borrow_shared(*downcast<PySeries>(key), nb::borrow(key));
  const index::Index& mask_index = series->value.index;
  if (index::index_equals(mask_index, frame.index)) return true_positions(*mask);
  const std::span<const IndexLabel> mask_labels = index::index_values_slice(mask_index);
  std::unordered_map<const IndexLabel*, std::uint8_t, LabelRefHash, LabelRefEq> by_label;
  by_label.reserve(mask_labels.size());
  for (std::size_t i = 0; i < mask_labels.size() && i < mask->size(); ++i) {
    by_label.insert_or_assign(&mask_labels[i], (*mask)[i]);
  }
  std::vector<std::uint64_t> out;
  for (std::uint64_t r = 0; r < row_labels.size(); ++r) {
    const auto found = by_label.find(&row_labels[r]);
    if (found != by_label.end() && found->second != 0) out.push_back(r);
  }
  return out;
}

std::optional<std::vector<std::uint64_t>> bool_list_rows(std::span<const IndexLabel> row_labels, nb::handle key) {
  if (!PyList_Check(key.ptr())) {
    const int has = PyObject_HasAttrString(key.ptr(), "tolist");
    if (has != 1) return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> mask = extract_bool_mask(key);
  if (!mask) return std::nullopt;
  if (mask->size() != row_labels.size()) {
    raise_index_error(fmt::format("Boolean index has wrong length: {} instead of {}", mask->size(), row_labels.size()));
  }
  return true_positions(*mask);
}

// Every label's rows in list order; one map of the row labels serves the whole list.
std::vector<std::uint64_t> list_label_rows(std::span<const IndexLabel> row_labels,
                                           std::span<const IndexLabel> labels) {
  if (labels.size() == 1) return label_positions(row_labels, labels.front());
  const index::LabelPositionsMultimap where(row_labels);
  std::vector<std::uint64_t> out;
  out.reserve(labels.size());
  for (const IndexLabel& label : labels) {
    const std::span<const std::int64_t> rows = where.find(label);
    if (rows.empty()) throw label_key_error(label);
    for (std::int64_t p : rows) out.push_back(static_cast<std::uint64_t>(p));
  }
  return out;
}

}  // namespace row_set_keys_local
}  // namespace

std::vector<std::uint64_t> row_positions_for_set(std::span<const IndexLabel> row_labels,
                                                 const frame::DataFrame& frame, nb::handle row_key) {
  using namespace row_set_keys_local;
  if (PySlice_Check(row_key.ptr())) return label_slice_rows(frame, row_key);
  if (auto rows = bool_series_rows(row_labels, frame, row_key)) return std::move(*rows);
  if (auto rows = bool_list_rows(row_labels, row_key)) return std::move(*rows);
  if (std::optional<std::vector<IndexLabel>> listed = key_to_label_list(row_key)) {
    return list_label_rows(row_labels, *listed);
  }
  ResolvedKey resolved = resolve_text_label_key(row_labels, py_to_index_label(row_key));
  if (auto* rows = std::get_if<std::vector<std::uint64_t>>(&resolved)) return std::move(*rows);
  return label_positions(row_labels, std::get<IndexLabel>(resolved));
}

std::vector<std::uint64_t> label_positions(std::span<const IndexLabel> row_labels, const IndexLabel& label) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t r = 0; r < row_labels.size(); ++r) {
    if (types::label_eq(row_labels[r], label)) out.push_back(r);
  }
  if (out.empty()) throw label_key_error(label);
  return out;
}

nb::python_error label_key_error(const IndexLabel& label) { return key_error(types::label_to_string(label)); }

std::optional<IndexLabel> new_row_label(std::span<const IndexLabel> row_labels, nb::handle key) {
  if (!is_scalar_key(key)) return std::nullopt;
  IndexLabel label = py_to_index_label(key);
  try {
    ResolvedKey resolved = resolve_text_label_key(row_labels, label);
    if (std::holds_alternative<std::vector<std::uint64_t>>(resolved)) return std::nullopt;
    label = std::get<IndexLabel>(std::move(resolved));
  } catch (const nb::python_error&) {
    // A text that names no period or date is a new label as it stands.
  } catch (const qv::Error&) {
  }
  for (const IndexLabel& own : row_labels) {
    if (types::label_eq(own, label)) return std::nullopt;
  }
  return label;
}

}  // namespace qv::py
