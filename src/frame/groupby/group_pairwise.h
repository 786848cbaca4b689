// What the grouped pairwise statistics use beside the entries of group_aggregate.h: the
// covariance matrix of one frame with DataFrame.cov's options, and the key labels of
// the stacked matrices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::frame {

// The covariance matrix of the frame's numeric columns (Bool, Int64, Float64, their
// nullable forms and Timedelta64) as DataFrame.cov computes it: a pair needs
// max(ddof + 1, min_periods) complete rows; ddof acts only while no taking column
// holds a missing value. Another column is passed over under numeric_only, else it
// fails with "could not convert string to float: '{first present value}'".
DataFrame frame_cov_options(const DataFrame& frame, std::optional<std::uint64_t> min_periods, std::uint64_t ddof,
                            bool numeric_only);
// frame_cov_options without a min_periods.
DataFrame pairwise_cov_frame(const DataFrame& frame, std::uint64_t ddof, bool numeric_only);

// The label of one key cell in a level of the stacked matrices: Bool as the text
// "True"/"False"; Int64, Utf8, Timedelta64, Period, Interval and Object as themselves;
// anything else (missing, Float64, Datetime64) as the text of its debug form, so that
// Float64 1.0 never meets Int64 1. The column must exist and the row be in range.
types::IndexLabel key_label_at_row(const FrameGrouping& gb, std::uint64_t row, std::string_view column);

// Every column name of the frames once per namesake rank, in order of first
// appearance: a frame with two columns "a" adds a second "a" entry.
struct UnionColumn {
  std::string name;
  std::uint64_t rank = 0;  // 0 for the first column bearing the name, 1 for the second, ...
};
std::vector<UnionColumn> union_column_names(const std::vector<DataFrame>& frames);

}  // namespace qv::frame
