// Joining tables end to end (rows after rows) or side by side, and the small label
// services the concatenation of tables needs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// Joins `frames` along `axis` 0 (rows after rows) or 1 (side by side). The other axis
// keeps the labels common to every piece (`inner`) or their union. FrameError texts:
// "unsupported concat axis {}; expected 0 or 1"; with `inner` on axis 0,
// "Reindexing only valid with uniquely valued Index objects" for repeated column names;
// on axis 1, "concat(axis=1) cannot reindex duplicate index labels" and
// "concat(axis=1): duplicate labels are present"; and "concat of frames labelling the
// column '{}' as both {} and {} (keyed by the same text)".
DataFrame concat_frames(std::span<const DataFrame> frames, std::int64_t axis, bool inner);

// Rows after rows with the union of the columns.
DataFrame concat_frames_rows(std::span<const DataFrame> frames);

// The scalars, whatever their kinds, as one object (Utf8-typed) column in order.
Column column_from_object_scalars(std::vector<types::Scalar> values);

// The frame with the integer column labels start, start + step, ...
DataFrame frame_with_range_column_labels(DataFrame frame, std::int64_t start, std::int64_t stop, std::int64_t step);

}  // namespace qv::frame
