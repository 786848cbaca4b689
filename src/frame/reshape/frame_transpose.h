// DataFrame transpose: every row becomes a column named by its row label's text, and
// the column labels become the row index.
//
// Frames of one dense dtype over a unit-step integer range get a lazy store that shares
// the source columns and builds result columns when they are read; transposing such a
// fresh result again hands the source columns back. Other frames are built row by row,
// typed where the columns allow it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// The transpose, or a FrameError: CompatibilityRejected "transpose: duplicate labels are
// present" when the frame refuses duplicate labels and has (or would produce) some,
// and the errors of the column constructors. The MultiIndex records are not carried.
DataFrame frame_transpose(const DataFrame& frame);

// The column labels of a frame as an Index: typed labels, a RangeIndex for range
// columns, the column axis name and zone (a zone the labels cannot take is dropped).
Index frame_column_labels_index(const DataFrame& frame);

// The result frame of (name, column) pairs in order over `index`, the column labels
// taking the kinds, range marker, name and zone of the source's row index.
DataFrame transpose_assemble(const DataFrame& source, Index index, std::vector<std::pair<std::string, Column>> pairs);

}  // namespace qv::frame
