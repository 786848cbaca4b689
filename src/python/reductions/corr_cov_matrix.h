// The covariance matrix of a frame's numeric columns, built from pairwise Series
// covariances; shared by DataFrame.cov and the per-group covariance.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/model/data_frame.h"

namespace qv::py {

// Bool, Int64, Float64 (nullable forms too) and Timedelta64 columns take part. Another
// column is passed over under `numeric_only`, else it stops the call with
// "could not convert string to float: '{first present value}'". ddof acts only when no
// taking column holds a missing value (ddof 1 otherwise). Throws engine errors.
frame::DataFrame frame_cov_matrix(const frame::DataFrame& frame, std::optional<std::uint64_t> min_periods,
                                  std::uint64_t ddof, bool numeric_only);

}  // namespace qv::py
