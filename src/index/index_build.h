// Range and typed index constructors, and the questions a RangeIndex asks of its
// (start, stop, step) triple. Each constructor builds the compact label source
// directly and records the facts a range makes obvious.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/index.h"

namespace qv::index {

// The (start, stop, step) a RangeIndex computes with; step non-zero.
struct RangeIndexSpec {
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::int64_t step = 1;
  friend bool operator==(const RangeIndexSpec&, const RangeIndexSpec&) = default;
};

// Number of values of the range; 0 for step 0. Never overflows.
std::uint64_t range_length(std::int64_t start, std::int64_t stop, std::int64_t step);

// 0 .. n-1 with span (0, n, 1): the default row and column index.
Index default_range_index(std::int64_t n);
// start .. start + len - 1; a negative len or a last value past the 64-bit range is a
// broken invariant.
Index index_from_unit_range(std::int64_t start, std::int64_t len);
// start, start + step, ... (len values); none when the storage refuses the run.
std::optional<Index> range_index_storage_index(std::int64_t start, std::int64_t step, std::int64_t len);
// The labels of range(start, stop, step) with their span; step 0 gives an empty index
// without a span.
Index range_index_from_parts(std::int64_t start, std::int64_t stop, std::int64_t step);
// Datetime64 start + i * step; none for step 0 with count >= 2 or an overflowing end.
std::optional<Index> index_from_datetime_range(std::int64_t start, std::int64_t step, std::int64_t count);
// The values become the typed Int64 source without a copy.
Index index_from_int64_vec(std::vector<std::int64_t> values);
// One Datetime64 (Timedelta64) label per value; an empty result still reports its dtype.
Index index_from_datetime_ns(std::vector<std::int64_t> values);
Index index_from_timedelta_ns(std::vector<std::int64_t> values);
inline Index index_from_datetime_ns_forward(std::vector<std::int64_t> values) {
  return index_from_datetime_ns(std::move(values));
}
inline Index index_from_timedelta_ns_forward(std::vector<std::int64_t> values) {
  return index_from_timedelta_ns(std::move(values));
}
// Timedelta64 labels start, start + step, ... from two of start, end and periods.
// Throws RangeParameterError for a zero step or a wrong number of parameters, and
// MemoryError when the labels cannot be held.
Index timedelta_range_index(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                            std::optional<std::uint64_t> periods, std::int64_t step,
                            std::optional<std::string> name);

// Throws IndexEngineError InvalidArgument for step 0.
RangeIndexSpec range_index_new(std::int64_t start, std::int64_t stop, std::int64_t step);
bool range_spec_contains(const RangeIndexSpec& range, std::int64_t value);
// 8 bytes per value, saturating.
std::uint64_t range_spec_nbytes(const RangeIndexSpec& range);
inline std::uint64_t range_spec_memory_usage(const RangeIndexSpec& range) { return range_spec_nbytes(range); }

// (start, start + step * len, step) when the labels form an arithmetic run of Int64.
std::optional<RangeSpan> index_affine_span(const Index& index);
// The span of positions [start, stop) by step of a RangeIndex, in label values.
std::optional<RangeSpan> index_range_slice(const Index& index, std::int64_t start, std::int64_t stop,
                                           std::int64_t step);

}  // namespace qv::index
