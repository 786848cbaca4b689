// Label arguments of the drop methods and of isin: the key against an interval axis, the
// requested labels as engine labels, the axis labels as a set, and the missing-label texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <absl/container/flat_hash_set.h>
#include <nanobind/nanobind.h>

#include "index/index.h"
#include "python/frame/frame_support_rename.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The labels printed the way a 1-D array of them prints: reprs joined by one space, in
// brackets ("['a' 'b']", "[1 2]", "[]"). A failing repr propagates.
std::string label_list_text(nb::handle labels);

// The drop key against the axis: unchanged unless every label is an interval; then a
// numeric candidate on overlapping intervals is refused with InvalidIndexError.
nb::object drop_key_for_axis(const index::Index& axis, nb::handle key);
// A plain Index gives its labels; a list, tuple or set one label per element; anything
// else (a frozenset too) is one label.
std::vector<types::IndexLabel> drop_labels_list(nb::handle key);

// The label hash mixed with a seed drawn per set, so crafted labels cannot aim at buckets.
struct SeededLabelRefHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const types::IndexLabel* label) const;
};
// References to the axis labels; the labels must outlive the set.
using LabelRefSet = absl::flat_hash_set<const types::IndexLabel*, SeededLabelRefHash, index::IndexLabelRefEq>;
LabelRefSet label_ref_set(std::span<const types::IndexLabel> labels);

// labels_list_repr (the KeyError naming missing labels) lives with the rename helpers.

// bool(obj.<attr>.is_unique) for attr "index" or "columns"; lookup errors propagate.
bool axis_is_unique(nb::handle obj, const char* attr);

}  // namespace qv::py
