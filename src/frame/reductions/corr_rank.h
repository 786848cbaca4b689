// Spearman and Kendall correlation matrices of the numeric columns of a frame, and the
// choice of correlation method by name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

// "pearson" (min_periods 1), "spearman" or "kendall", compared byte for byte; any other
// text is CompatibilityRejected "unsupported correlation method: '{}'".
DataFrame corr_method_dispatch(const DataFrame& frame, std::string_view method, bool numeric_only);
DataFrame frame_corr_rank_based(const DataFrame& frame, std::string_view method, bool numeric_only);

// Centred average ranks of a complete column and the sum of their squares.
struct SpearmanRanks {
  std::vector<double> centred;
  double ss = 0.0;
};
// Average ranks; none below 2 rows or for a missing, NaN or non-numeric value.
std::optional<std::vector<double>> spearman_column_ranks(const Column& column);
SpearmanRanks centre_ranks(std::vector<double> ranks);

}  // namespace qv::frame
