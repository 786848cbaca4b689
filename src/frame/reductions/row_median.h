// The median of every row of a frame (axis 1): a sorting network for narrow dense frames,
// selection for other dense frames, a per-row sort where cells are missing.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Unnamed Float64 Series over the frame's row index; a row without numbers is missing.
Series frame_row_median(const DataFrame& frame);

// Median of k >= 1 floats without NaN, from a sorted copy; the slice is left as it is.
double median_f64_sorted(std::span<const double> values);

// Batcher's odd-even merge sort for n inputs (2 <= n <= 20), comparators in generation order.
std::vector<std::pair<std::uint16_t, std::uint16_t>> median_sort_network(std::uint64_t n);

}  // namespace qv::frame
