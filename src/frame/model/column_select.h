// Frames with another set of columns over the same rows: selecting, dropping and
// renaming columns, and replacing every column under the same labels.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Every column bearing each name, in the order asked.
DataFrame select_columns(const DataFrame& frame, std::span<const std::string> names);
// Every column bearing one of the names goes.
DataFrame frame_drop_columns(const DataFrame& frame, std::span<const std::string> names);
// The same columns under new names; all column-side metadata is dropped.
DataFrame frame_set_column_names(const DataFrame& frame, NameList names);
// The frame's rows, labels and metadata over new columns, one per column label
// (LengthMismatch {labels, columns} otherwise).
DataFrame frame_with_columns(const DataFrame& frame, std::vector<Column> columns);
// The MultiIndex rows at the column positions, in the order given.
MultiIndex column_multiindex_take(const MultiIndex& mi, std::span<const std::uint64_t> positions);

}  // namespace qv::frame
