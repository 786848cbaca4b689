// Whole rows of a frame by a resolved positional slice or between two labels: what iloc
// and loc slices, and the sorting code, cut rows with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/model/data_frame.h"
#include "types/index_label.h"

namespace qv::frame {

// Rows start, start + step, ... (count of them) with every column. A step of 0, a start
// past the rows or a last row outside them (overflow included) is CompatibilityRejected
// "iloc slice of {count} rows from {start} by {step} out of bounds for length {rows}";
// a count of 0 never fails. The result's freq is the source's scaled by the step.
DataFrame frame_slice_rows(const DataFrame& frame, std::uint64_t start, std::int64_t step, std::uint64_t count);

// Rows from the start label through the stop label, both included (absent = open end),
// placed as loc slices place them. A frame without rows gives an empty frame of the same
// columns and dtypes on an unnamed empty index; the bound errors ("loc slice start label
// not found: {}", "loc slice stop label not found: {}") pass through.
DataFrame frame_rows_between_labels(const DataFrame& frame, const std::optional<types::IndexLabel>& start,
                                    const std::optional<types::IndexLabel>& stop);

// A frame on a range row index and without a row MultiIndex, sliced without a position
// list: its row index stays a range. None when the frame does not qualify, the count is
// 0 or the new range would overflow; the run must lie inside the rows.
std::optional<DataFrame> frame_slice_range_index(const DataFrame& frame, std::uint64_t start, std::int64_t step,
                                                 std::uint64_t count);

// The freq of every step-th label: a fixed freq ("D", "h", "min", "s", "ms", "us", "ns"
// with a multiple) scaled by the step, the number left out when the product is 1. None
// for no freq, a step of 0, another freq or an overflowing product.
std::optional<std::string> freq_step_nanos(const std::optional<std::string>& freq, std::int64_t step);

}  // namespace qv::frame
