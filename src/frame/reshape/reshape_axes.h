// Moving columns into the row index and back, and giving result columns typed labels:
// the axis steps shared by merges, pivots, melts and the long formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/dtype.h"

namespace qv::frame {

// The row-index levels become leading columns named after them (unless `drop`), and a
// range index is installed. Asking for duplicates on a table that forbids them is
// "Cannot specify 'allow_duplicates=True' when 'self.flags.allows_duplicate_labels' is False."
DataFrame frame_reset_index(const DataFrame& frame, bool drop, bool allow_duplicates);
// frame_reset_index without duplicates (beside the one-argument form of frame_sort.h).
DataFrame frame_reset_index_default(const DataFrame& frame, bool drop);

// The row index built from the key columns (a row MultiIndex for several keys, whose flat
// labels join the keys' texts with `sep`); the keys leave the columns when `drop` is set.
DataFrame frame_set_index(DataFrame frame, std::vector<std::string> keys, bool drop, std::string_view sep);
// The key columns become the row index and leave the columns.
DataFrame set_index_keys(const DataFrame& frame, std::vector<std::string> keys);

// `mi` as the column MultiIndex; "Length mismatch: Expected axis has {} elements, new
// values have {} elements" when its height is not the column count.
DataFrame frame_with_column_multiindex_checked(DataFrame frame, MultiIndex mi);
// One typed label per column, each keying the column at its position: LengthMismatch on a
// count mismatch, "column label {} does not key column '{}'" when a label's text differs.
DataFrame frame_with_checked_column_labels(DataFrame frame, std::vector<IndexLabel> labels);
// Text column labels that read back exactly as a value of the key column's kind (Int64,
// Float64, Bool) become labels of that kind; others stay texts.
DataFrame retype_column_labels(DataFrame frame, const types::DType& key_dtype);

}  // namespace qv::frame
