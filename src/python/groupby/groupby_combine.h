// Per-group results (frames, Series, scalars returned by user functions or cut by
// position) combined into one result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "python/groupby/group_listing.h"
#include "python/module/class_values.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// What a user function returned for one group.
struct ApplyMissing {};
using ApplyResult = std::variant<ApplyMissing, frame::DataFrame, frame::Series, types::Scalar>;
ApplyResult classify_apply_result(nb::handle value);

// How per-group results are glued: under their group keys, back in row order (by the
// rows' positions), or end to end in group order.
enum class CombineMode { UnderKeys, RowOrder, GroupOrder };

// Outer key labels per kept result and the outer level names.
std::vector<std::vector<types::IndexLabel>> result_key_labels(bool as_index, const index::Index& key_index,
                                                              const std::vector<std::uint64_t>& groups);
std::vector<std::optional<index::LabelName>> result_key_names(bool as_index, const index::Index& key_index);

// `keys`/`names` are read for UnderKeys; `positions` (the rows' positions, frame after
// frame) for RowOrder.
frame::DataFrame combine_group_frames(std::vector<frame::DataFrame> frames, CombineMode mode,
                                      const std::vector<std::vector<types::IndexLabel>>& keys,
                                      const std::vector<std::optional<index::LabelName>>& names,
                                      const std::vector<std::uint64_t>& positions);
frame::Series combine_group_series(std::vector<frame::Series> series, CombineMode mode,
                                   const std::vector<std::vector<types::IndexLabel>>& keys,
                                   const std::vector<std::optional<index::LabelName>>& names,
                                   const std::vector<std::uint64_t>& positions);

// One row per group (a Missing result gives NaNs) and one column per shared label, the key
// Index as row index (as_index) or the key columns in front of a range index.
nb::object group_series_to_frame(const PyDataFrameGroupBy& state, const std::vector<ApplyResult>& results,
                                 std::span<const types::IndexLabel> labels, const index::Index& key_index);

// The key of one group as a Python value: the label, or a tuple of the labels.
nb::object group_key_to_py(const std::vector<types::IndexLabel>& labels);

// The inner operation of apply (`args`, `kwargs`: invalid handles when none were given).
nb::object grouped_apply(const PyDataFrameGroupBy& s, nb::handle func, nb::handle args, bool include_groups,
                         nb::handle kwargs);

// Method bodies of the callback family (registered by groupby_callback_methods).
nb::object groupby_apply_body(nb::handle self, nb::handle args, nb::handle kwargs);
nb::object groupby_filter_body(nb::handle self, nb::handle args, nb::handle kwargs);
nb::object groupby_pipe_body(nb::handle self, nb::handle args, nb::handle kwargs);
nb::object groupby_get_group_body(nb::handle self, nb::handle args, nb::handle kwargs);

// The rows of `obj` at the group's positions read from the object's `indices`, after the
// FutureWarning about `obj`.
nb::object group_rows_of(nb::handle self, nb::handle name, nb::handle obj);
// The fill request of pct_change: "ffill", "bfill" or none, and the optional limit.
struct PctChangeArgs {
  std::optional<std::string> fill_method;
  std::optional<std::uint64_t> limit;
};
// Checks pct_change's fill_method, limit, axis and freq for `class_name`, issuing their
// FutureWarnings (handles invalid when not given).
PctChangeArgs groupby_pct_change_args(std::string_view class_name, nb::handle fill_method, nb::handle limit,
                                      nb::handle freq, nb::handle axis, bool default_fill_matters);

}  // namespace qv::py
