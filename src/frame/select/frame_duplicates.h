// Repeated rows of a DataFrame: which rows repeat an earlier (or later) row over some
// columns, and the frame without them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/uniqueness.h"

namespace qv::frame {

// One byte per row, 1 for a row whose values over the named columns (every column bearing
// each name, a name given twice counting once; all columns without names) repeat another
// row's under the keep rule. Two missing values are equal; -0.0 equals 0.0. A name that is no column is CompatibilityRejected
// "column '{}' not found".
std::vector<std::uint8_t> frame_duplicated_mask(const DataFrame& frame,
                                                const std::optional<std::vector<std::string>>& names,
                                                index::DuplicateKeep keep);
// The mask as an unnamed Bool Series over the frame's row index.
Series frame_duplicated(const DataFrame& frame, const std::optional<std::vector<std::string>>& names,
                        index::DuplicateKeep keep);
// The rows whose mask entry is 0, in row order; with ignore_index labelled 0..n-1. A frame
// with nothing to drop comes back as a clone (no row gather) unless ignore_index is set.
DataFrame frame_drop_duplicates(const DataFrame& frame, const std::optional<std::vector<std::string>>& names,
                                index::DuplicateKeep keep, bool ignore_index);

}  // namespace qv::frame
