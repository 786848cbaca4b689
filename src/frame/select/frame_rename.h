// Label edits that keep a frame's values: renaming columns and rows through a mapping,
// and dropping or replacing the levels of a row MultiIndex.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::frame {

using ColumnRename = std::pair<std::string, std::string>;
using RowRename = std::pair<types::IndexLabel, types::IndexLabel>;

// Each column whose name is mapped takes the new name; when an old name is mapped twice
// the later pair wins, and names the frame lacks are ignored. Colliding new names are
// refused ("rename: duplicate labels are present") while the frame refuses duplicates.
DataFrame frame_rename_columns(const DataFrame& frame, std::span<const ColumnRename> mapping);

// Row labels replaced through the mapping (later pair wins, labels matched as label_eq
// matches them); the index name is kept, a row MultiIndex is not. Colliding labels are
// refused as for columns.
DataFrame frame_rename_rows(const DataFrame& frame, std::span<const RowRename> mapping);

// Without a row MultiIndex the rows are relabelled 0 .. n-1; otherwise the level goes
// (an IndexEngineError when it is out of range or the last one).
DataFrame frame_droplevel_rows(const DataFrame& frame, std::uint64_t level);

// The rows carry the MultiIndex as their record and its "|"-joined flattening as labels.
DataFrame frame_with_row_levels(const DataFrame& frame, MultiIndex levels);

// One Utf8 label per row, the level labels joined by `sep`; named by the named levels'
// names joined the same way, unnamed when no level has a name.
Index flat_index_from_levels(const MultiIndex& levels, std::string_view sep);

}  // namespace qv::frame
