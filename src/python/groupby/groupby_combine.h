// Per-group results (frames, Series, scalars returned by user functions or cut by
// position) combined into one result.
#pragma once

#include <cstdint>
#include <optional>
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

}  // namespace qv::py
