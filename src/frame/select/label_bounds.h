// Label slice bounds: the rows a `loc` slice from a start label to a stop label selects,
// both ends included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"
#include "types/index_label.h"

namespace qv::frame {

// Rows start .. end (end included); the range holds no row when `non_empty` is false.
struct LocSliceBounds {
  bool non_empty = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

enum class SliceSide : std::uint8_t { Start = 0, Stop = 1 };

// On an all-Datetime64 label list a text key is read as a partial date: the first instant
// of its period for the start, the last for the stop. Other keys pass unchanged.
std::optional<types::IndexLabel> loc_slice_key(bool all_datetime, const std::optional<types::IndexLabel>& key,
                                               SliceSide side);

// The bound an Int64 or Float64 key gives among intervals of one closed kind: Start is the
// left bound, Stop the right (one past). Index KeyError "Cannot get {} slice bound for
// non-unique label: {}" or "can only get slices from an IntervalIndex if bounds are
// non-overlapping and all monotonic increasing or decreasing".
std::uint64_t interval_slice_bound(const types::IndexLabel& key, std::span<const types::IntervalValue> intervals,
                                   SliceSide side);

// Interval labels search their ends, sorted labels of one kind are searched (a key need
// not be present), anything else needs both keys present: the first row of the start,
// the last row of the stop. CompatibilityRejected "loc slice start label not found: {}"
// and "loc slice stop label not found: {}" with the key's debug text.
LocSliceBounds loc_slice_bounds(std::span<const types::IndexLabel> labels,
                                const std::optional<types::IndexLabel>& start,
                                const std::optional<types::IndexLabel>& stop);

// The ascending row positions of the slice; an empty index gives none whatever the keys.
std::vector<std::uint64_t> loc_slice_positions(const index::Index& index, const std::optional<types::IndexLabel>& start,
                                               const std::optional<types::IndexLabel>& stop);

// +1 when the labels never decrease, -1 when they never increase (and not all equal), 0
// otherwise; with `increasing_only` a decreasing list answers 0 too.
int label_sort_direction(std::span<const types::IndexLabel> labels, bool increasing_only = false);

}  // namespace qv::frame
