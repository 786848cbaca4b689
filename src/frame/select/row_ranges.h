// Rows of a frame picked by label rather than by a key list: the last complete row as of
// a label, the rows between two labels, a run of positions, the rows of one key of a row
// MultiIndex, and the n largest or smallest rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// The last row whose label is not after `where` (labels searched by halving, assumed
// ascending) and whose subset columns (every column without a subset) hold no missing
// value: every column's value there, indexed by the column labels and named by `where`;
// all missing when no row qualifies. CompatibilityRejected "asof: subset column '{}' not
// found" for the first subset name that is no column.
Series frame_asof(const DataFrame& frame, const types::IndexLabel& where,
                  const std::optional<std::vector<std::string>>& subset);

// The rows whose labels lie between the bounds, both included (text bounds on a datetime
// index read as datetimes). Columns are cut by position; a row MultiIndex keeps the kept
// rows and a column MultiIndex is kept. The errors of truncate_bounds pass through.
DataFrame frame_truncate_rows(const DataFrame& frame, const std::optional<types::IndexLabel>& lower,
                              const std::optional<types::IndexLabel>& upper);

// Rows start .. stop - 1 (clipped to the rows), every column cut by position, the
// column-axis metadata kept. Not the Python-slice row range: no negative bounds.
DataFrame frame_row_span(const DataFrame& frame, std::uint64_t start, std::uint64_t stop);

// The rows of a key on the leading levels of the row MultiIndex, those levels dropped:
// one remaining level becomes a flat row index. CompatibilityRejected "operation requires
// a row MultiIndex on the DataFrame" without one; key and level errors are the index's.
DataFrame frame_xs_level_rows(const DataFrame& frame, std::span<const types::IndexLabel> key);

// frame_n_extreme (the sorts') largest first and smallest first.
DataFrame frame_nlargest(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names);
DataFrame frame_nsmallest(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names);

}  // namespace qv::frame
