// Distinct combinations of values over some columns of a frame and how often each occurs:
// the counting behind DataFrame.value_counts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

struct RowGroupCounts {
  std::vector<std::uint64_t> first_rows;  // the first row of each group, in order of appearance
  std::vector<std::uint64_t> counts;      // rows per group
  std::uint64_t total = 0;                // rows counted
  std::vector<std::int64_t> group_of_row;  // each row's group, -1 for a row not counted
};

// Groups of the rows by their values in the columns at the positions (two missing values
// are equal); with dropna a row missing a value in any of them is not counted.
RowGroupCounts frame_row_group_counts(const DataFrame& frame, std::span<const std::uint64_t> positions, bool dropna);

}  // namespace qv::frame
