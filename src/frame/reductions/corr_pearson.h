// Pearson correlation matrix of the numeric columns of a frame: a lazy dense path when
// every value is finite and every column varies, else the pairwise kernel.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/reductions/corr_inputs.h"

namespace qv::frame {

DataFrame frame_corr_pearson(const DataFrame& frame, std::uint64_t min_periods, bool numeric_only);
DataFrame frame_corr_pearson_min_periods(const DataFrame& frame, std::uint64_t min_periods, bool numeric_only);

// k lazy Float64 columns sharing one once-computed matrix, an empty list for k = 0, or
// none when a value or a shifted sum is not finite, a view leaves its buffer, there are
// fewer than the effective min_periods rows, or (for correlation) a column barely varies.
std::optional<std::vector<Column>> corr_dense_gate(std::uint64_t k, const std::vector<F64ColumnView>& views,
                                                   bool covariance, std::uint64_t min_periods, std::uint64_t nrows);

}  // namespace qv::frame
