// Column-axis metadata that frames derived from a frame carry over from it: typed
// column labels, axis name, column range and column MultiIndex.
#pragma once
#include <optional>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// The source's typed labels, axis name and (when it fits) column MultiIndex, merged
// into the derived frame; never fails.
DataFrame inherit_column_metadata(DataFrame derived, const DataFrame& source);
// As above, plus the source's range marker when the derived frame has none.
DataFrame inherit_frame_metadata(DataFrame derived, const DataFrame& source);
// Records a new range when the derived columns still step through the source's range.
DataFrame restore_column_range(DataFrame derived, const DataFrame& source);
// The Series' index carrying the source's column MultiIndex rows of its labels.
Series row_multiindex_from_columns(const DataFrame& source, Series series);
DataFrame frame_with_row_multiindex(DataFrame frame, OptMultiIndex multiindex);
// A fresh transpose: lazy store not built, range names not rendered.
bool frame_is_untouched_transpose(const DataFrame& frame);

// ---- helpers shared with the selection and row operations ----

// Present only when the range matches every column label.
std::optional<index::RangeSpan> frame_column_range(const DataFrame& frame);
// The frame's column MultiIndex rows of the labels, in list order; none when there is
// none, a frame label repeats, or a label is absent.
OptMultiIndex column_multiindex_for_labels(const DataFrame& frame, std::span<const IndexLabel> labels);
// Clears the zone and merges the labels as merge_column_label_map does (refusing two
// labels that share a text).
void rebuild_column_label_map(ColumnLabels& labels, std::vector<IndexLabel> new_labels);
DataFrame frame_with_column_range(DataFrame frame, index::RangeSpan range);
// A copy of the row index carrying the frame's row MultiIndex.
Index frame_row_index(const DataFrame& frame);
// The typed label of every column, in column order.
std::vector<IndexLabel> frame_column_labels(const DataFrame& frame);

}  // namespace qv::frame
