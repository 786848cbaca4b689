// What the Python layer restores on a grouped result after the engine computed it:
// column labels, the key's categories and time zone, rows for unused categories, the
// dtypes of empty results, nullable and declared dtypes.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/module/class_values.h"

namespace qv::py {

// Column labels back through the label source; a single categorical key makes a flat row
// index categorical.
frame::DataFrame finish_group_frame(const PyDataFrameGroupBy& state, frame::DataFrame result);
// The finishing of a reduction labelled `label` ("sum", "sum(min_count)", "count", ...):
// unused categories, empty-result dtypes, nullable dtypes, declared dtypes, labels. The
// engine result comes as a callable so that its engine errors are converted here.
frame::DataFrame finish_frame_reduction(const PyDataFrameGroupBy& state, std::string_view label,
                                        const std::function<frame::DataFrame()>& engine_result);
frame::DataFrame fill_unused_categories(frame::DataFrame result, const PyDataFrameGroupBy& state,
                                        std::string_view label);
frame::DataFrame empty_result_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state,
                                     std::string_view label);
frame::DataFrame restore_declared_dtypes(frame::DataFrame result, const PyDataFrameGroupBy& state,
                                         std::string_view label);
// Drops private key columns, restores the frame's row MultiIndex and column metadata, then
// finish_group_frame.
frame::DataFrame finish_grouped_result(const PyDataFrameGroupBy& state, frame::DataFrame result);

// Row positions that put the rows in the order of the key column's categories (stable; a
// label that is no category goes last). An index carrying a row MultiIndex (as
// frame_row_index gives it) is ordered by its first level.
std::vector<std::uint64_t> category_order_positions(const frame::Column& key, const index::Index& rows);
// The row index carrying the key column's categories (unordered when a label is missing);
// none when the column has none, the index is hierarchical, or a label is no category.
std::optional<index::Index> categorical_key_index(const index::Index& rows, const frame::Column& key);
// The key column's categories applied to the series' index.
frame::Series finish_group_series(frame::Series series, const frame::Column& key);

}  // namespace qv::py
