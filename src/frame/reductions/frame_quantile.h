// The linear quantile of each column (axis 0) and of each row (axis 1) of a frame, for one q.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// One Float64 per Int64, Int64Nullable, Float64 or Float64Nullable column (NaN for a
// column without values), indexed by those columns' labels and named by the label q.
// Column-parallel for large frames. Refuses q outside [0, 1] (NaN too) with
// "quantile must be between 0 and 1, got {}".
Series frame_quantile_columns(const DataFrame& frame, double q);

// The per-column step: none for a column that takes no part.
std::optional<types::Scalar> quantile_column(const DataFrame& frame, std::uint64_t position, double q);

// The typed labels of the columns at those positions, in order.
std::vector<types::IndexLabel> column_labels_at_positions(const DataFrame& frame,
                                                          std::span<const std::uint64_t> positions);

// The quantile across each row, named "quantile" over the frame's row index: Timedelta64
// when every column is Timedelta64, else Float64 over the Bool, Int64 and Float64 kinds.
// Same refusal as above.
Series frame_quantile_rows(const DataFrame& frame, double q);

}  // namespace qv::frame
