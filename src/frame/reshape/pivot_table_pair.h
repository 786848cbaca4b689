// The pivot table of one value column over one row key and one column key, computed in one
// pass over group codes; and the reordering of a table's rows by its row labels.
#pragma once

#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// One row per distinct value of `index_key` and one column per distinct value of
// `column_key` (named by the value's text), both ascending with missing keys left out; cell
// (r, c) is the aggregate `agg` ("mean", "sum", "count", "min", "max", "median", "size"; and
// over numbers "std", "var", "prod", "first", "last") of `value` over the rows holding that
// pair, missing where no row holds it. The row index is
// named after the index key's label. CompatibilityRejected for a missing column or an
// aggregation not offered.
DataFrame pivot_table_pair(const DataFrame& frame, std::string_view value, std::string_view index_key,
                           std::string_view column_key, std::string_view agg);

// The rows reordered by their row labels (by every level of a row MultiIndex), missing last.
DataFrame frame_sort_rows_by_index(const DataFrame& frame, bool ascending);

}  // namespace qv::frame
