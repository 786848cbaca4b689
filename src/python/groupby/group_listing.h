// The groups of a DataFrameGroupBy in group order, their key index and the dicts that
// `groups` and `indices` answer.
#pragma once

#include <cstdint>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/index.h"
#include "python/module/class_values.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// One group: its key label (a tuple label for several keys) and ascending row positions.
struct GroupEntry {
  types::IndexLabel key;
  std::vector<std::uint64_t> rows;
};

// The groups in group order; with `with_unused`, one empty group per unused category
// appended (and reordered by category under sort). Engine errors propagate.
std::vector<GroupEntry> groupby_groups(const PyDataFrameGroupBy& state, bool with_unused);
// The Index of the group keys, one entry per group (a row MultiIndex for several keys).
index::Index group_key_index(const PyDataFrameGroupBy& state, const std::vector<GroupEntry>& groups);
// One key per group: the label for one key, the labels across the keys for several.
std::vector<std::vector<types::IndexLabel>> group_key_labels(const PyDataFrameGroupBy& state,
                                                             const std::vector<GroupEntry>& groups);
// The `groups` PrettyDict (given the state) or the `indices` dict (state null).
nb::object group_dict(const std::vector<std::vector<types::IndexLabel>>& keys,
                      const std::vector<GroupEntry>& groups, const PyDataFrameGroupBy* state);

// A key label for Python: Int64 and Float64 as numpy.int64 / numpy.float64 scalars, others
// as plain values. `numpy` is the imported numpy module.
nb::object numpy_flavoured(const types::IndexLabel& label, nb::handle numpy);

// The inner operation of size (a Series or, with as_index false, a DataFrame object).
nb::object grouped_size(const PyDataFrameGroupBy& state);

}  // namespace qv::py
