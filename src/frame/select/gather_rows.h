// Rows kept by a boolean mask whose true rows are not evenly spaced: one gather of the
// sorted positions, split by columns on large frames.
#pragma once

#include <cstdint>
#include <span>

#include "frame/model/data_frame.h"

namespace qv::frame {

// The rows at the positions (ascending, each below the row count) with every column,
// its name, dtype and column-axis metadata. The row index is rebuilt by arithmetic for a
// range, from the typed Int64 labels when they exist or a quarter of the rows is kept,
// else by copying labels (time zone and name kept); a row MultiIndex is restricted.
// Columns are gathered by up to 64 workers from 2 columns and 262,144 cells. A position
// beyond the rows is a broken invariant ("row position in bounds").
DataFrame frame_gather_rows(const DataFrame& frame, std::span<const std::uint64_t> positions);

}  // namespace qv::frame
