// The record an IntervalIndex hands the engine, and the questions asked of it:
// containment of points, overlaps, order and uniqueness. Endpoints compare as doubles
// under each interval's own closed side; a missing interval has NaN endpoints and gets
// exactly what the float comparisons give it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"
#include "index/label_name.h"

namespace qv::index {

using types::IntervalClosed;
using types::IntervalValue;

struct IntervalIndex {
  std::vector<IntervalValue> intervals;
  std::optional<LabelName> name;
  // The closed side of the index as a whole; the operations read each interval's own.
  IntervalClosed closed = IntervalClosed::Right;
};

// One byte per interval: 1 when it contains the point (never for a NaN point).
std::vector<std::uint8_t> interval_index_contains(const IntervalIndex& index, double point);
// The one interval containing the point; throws IndexEngineError InvalidArgument
// "point {} not found in IntervalIndex" or "point {} overlaps multiple intervals".
std::uint64_t interval_index_locate_point(const IntervalIndex& index, double point);
// Per point, the position of the one interval containing it, or -1.
std::vector<std::int64_t> interval_index_get_indexer(const IntervalIndex& index, std::span<const double> points);
// One byte per interval: 1 when it overlaps the given interval.
std::vector<std::uint8_t> interval_index_overlaps(const IntervalIndex& index, const IntervalValue& other);

bool interval_index_is_overlapping(const IntervalIndex& index);
bool interval_index_is_monotonic_increasing(const IntervalIndex& index);
bool interval_index_is_monotonic_decreasing(const IntervalIndex& index);
bool interval_index_is_non_overlapping_monotonic(const IntervalIndex& index);
bool interval_index_is_unique(const IntervalIndex& index);

// Text labels of the intervals' display, with the record's name.
Index interval_index_to_index(const IntervalIndex& index);

}  // namespace qv::index
