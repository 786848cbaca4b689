// Fills, percentage changes and linear interpolation over the numeric columns of a frame,
// along the rows (axis 0) or across the columns of each row (axis 1).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

enum class FillDirection : std::uint8_t { None = 0, Forward = 1, Backward = 2 };

// Each value over the one `periods` rows (columns) before it, minus 1, after the fill;
// negative periods look ahead. Every column must be numeric (bool, int or float), else
// CompatibilityRejected (TypeError) "cannot compute pct_change of column '{}' with dtype {}".
DataFrame frame_pct_change(const DataFrame& frame, std::int64_t periods, FillDirection fill,
                           std::optional<std::uint64_t> limit, int axis);

enum class LimitDirection : std::uint8_t { Forward = 0, Backward = 1, Both = 2 };
enum class LimitArea : std::uint8_t { Any = 0, Inside = 1, Outside = 2 };

// Missing values filled on the straight line through their present neighbours (by
// position); before the first and after the last present value the nearest one is
// repeated in the limit direction. At most `limit` consecutive values are filled from
// each side the direction allows. Non-numeric columns are refused as pct_change does.
// With `x` (one coordinate per position along the axis) the line runs through the points
// (x, value) instead of (position, value).
DataFrame frame_interpolate_linear(const DataFrame& frame, int axis, std::optional<std::uint64_t> limit,
                                   LimitDirection direction, LimitArea area,
                                   const std::vector<double>* x = nullptr);

}  // namespace qv::frame
