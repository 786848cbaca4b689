// The row half of a label key: a label slice, a boolean mask, one label or a list of
// labels turned into rows of a frame, with the messages for labels the index lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The selected rows (every column), or the one label that names exactly one row, which
// the caller turns into a row Series or a cell.
using RowSelection = std::variant<frame::DataFrame, types::IndexLabel>;

// Tries, in order: a slice of labels, a boolean Series, a boolean list or array, a list of
// labels, one label. KeyError of the key itself for one label the index lacks.
RowSelection select_rows_by_key(const frame::DataFrame& frame, nb::handle key);

// Bounds in index order (swapped for a negative step, so the step alone decides the
// direction); absent bounds are open. ValueError "slice step cannot be zero".
struct LabelSlice {
  std::optional<types::IndexLabel> lower;
  std::optional<types::IndexLabel> upper;
  std::int64_t step = 1;
};
LabelSlice parse_label_slice(nb::handle slice);

// The labels of a list-like key (a Series, a list, anything whose tolist() gives a list);
// none for a str and for keys that are not list-like. A list item that is no label raises.
std::optional<std::vector<types::IndexLabel>> key_to_label_list(nb::handle key);

// Date texts read as timestamps on an all-datetime index; other labels unchanged.
std::vector<types::IndexLabel> resolve_list_labels(std::span<const types::IndexLabel> index_labels,
                                                   std::span<const types::IndexLabel> key_labels);

// KeyError "None of [{}] are in the [index]" when no label is in the row index, else
// "{} not in index" naming the missing labels once each, in key order.
void check_missing_labels(const frame::DataFrame& frame, std::span<const types::IndexLabel> labels, nb::handle key);
// The labels as an Index repr shows them: values, dtype (int64, float64 or object), name.
std::string key_index_text(std::span<const types::IndexLabel> labels, const std::optional<index::LabelName>& name);

}  // namespace qv::py
