// Clipping values to a range: Series by scalar, temporal or Series bounds, frames by
// scalar bounds (column-parallel) or by bound Series along either axis.
//
// Lower is applied before upper. Missing values are never clipped. Only `series_clip`
// swaps bounds given in the wrong order; the other forms apply them as given.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// Scalar bounds; NaN counts as no bound. Throws FrameError / TypesError.
Series series_clip(const Series& series, std::optional<double> lower, std::optional<double> upper);
// Timedelta64 / Datetime64 values by nanosecond bounds; none for any other dtype.
std::optional<Series> series_clip_temporal(const Series& series, std::optional<std::int64_t> lower,
                                           std::optional<std::int64_t> upper);
// Bound Series aligned by label on the Series (left join).
Series series_clip_by_series(const Series& series, const Series* lower, const Series* upper);
// The sqrt of Int64 / Float64 values as Float64 (missing rows stay missing).
Series series_sqrt(const Series& series);

// Every column through `series_clip`, column-parallel from 2 columns and 16,384 cells.
DataFrame frame_clip_scalar(const DataFrame& frame, std::optional<double> lower, std::optional<double> upper);
// Each Bool / Int64 / Float64 column clipped by the bounds' values at its label.
DataFrame frame_clip_by_column_bounds(const DataFrame& frame, const Series* lower, const Series* upper);
// Each Bool / Int64 / Float64 column clipped row by row by the bounds' values at the row's label.
DataFrame frame_clip_by_row_bounds(const DataFrame& frame, const Series* lower, const Series* upper);

}  // namespace qv::frame
