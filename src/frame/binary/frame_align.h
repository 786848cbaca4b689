// Two frames laid on their joint rows and on one common column list.
#pragma once

#include <utility>

#include "frame/model/data_frame.h"
#include "index/alignment.h"

namespace qv::frame {

// Both frames on the joint row index of `how` and the union of the column labels; a
// column a frame lacks is all missing there. No row or column MultiIndex is carried.
//
// Equal column label lists keep their order and pair columns by position, so every
// column of a repeated label keeps its own data. Lists that differ are united (for
// the outer join sorted by the labels' bytes); a label repeated on either side then
// cannot be aligned: CompatibilityRejected "cannot reindex on an axis with duplicate
// labels".
std::pair<DataFrame, DataFrame> align_frame_rows(const DataFrame& left, const DataFrame& right, index::JoinHow how);

// Same count of column labels and the same text at every position.
bool column_label_lists_equal(const DataFrame& left, const DataFrame& right);

// The row alignment of align_frame_rows: identity for equal indexes that repeat a
// label, else by the join kind (the sorted union for an outer join of two different
// unique indexes). Checked with validate_alignment.
index::IndexAlignment frame_row_alignment(const Index& left, const Index& right, index::JoinHow how);

}  // namespace qv::frame
