// DataFrame.combine_first and the column-hierarchy pieces it rebuilds its result with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "index/multi_index.h"

namespace qv::py {

using TuplePosition = std::pair<index::RowTuple, std::uint64_t>;

// The hierarchy row of the first column bearing the name; none when no column does.
std::optional<index::RowTuple> column_tuple_by_name(const frame::DataFrame& frame, const index::MultiIndex& mi,
                                                    std::string_view name);
// Stable, by tuple (labels in turn, a prefix first); positions take no part.
void sort_tuples_with_positions(std::vector<TuplePosition>& pairs);
// The frame under that column hierarchy; CompatibilityRejected "Length mismatch:
// Expected axis has {} elements, new values have {} elements" when the height differs
// from the column count.
frame::DataFrame set_column_multiindex(frame::DataFrame frame, index::MultiIndex mi);
frame::DataFrame set_column_multiindex_copy(frame::DataFrame frame, const index::MultiIndex& mi);

// The engine's combine_first, given a column hierarchy again when both frames carry one
// with the same level names.
frame::DataFrame frame_combine_first_py(const frame::DataFrame& self, const frame::DataFrame& other);

}  // namespace qv::py
