// Join outputs over dense-cycle keys: when both key columns run through a contiguous
// integer range again and again, the matches of every key follow by arithmetic, so the
// output columns are produced from the two key descriptions and the source values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// Rows of `side` holding `key`: side.rows / side.period, plus one when the key's
// offset is below side.rows mod side.period; 0 when the key is outside the cycle.
std::uint64_t dense_cycle_match_count(const DenseCycleKey& side, std::int64_t key);

// Left join, left column: every left value repeated by its right match count (at
// least once). `capacity` only sizes the output.
std::vector<std::int64_t> dense_cycle_left_repeat(std::span<const std::int64_t> left_values,
                                                  const DenseCycleKey& left, const DenseCycleKey& right,
                                                  std::uint64_t capacity);
// Left join, right column: the right values matching each left row, one 0 where a left
// row has no match.
std::vector<std::int64_t> dense_cycle_right_by_key(std::span<const std::int64_t> right_values,
                                                   const DenseCycleKey& left, const DenseCycleKey& right,
                                                   std::uint64_t capacity);
// The same as Scalars: Int64, or Null where a left row has no match.
std::vector<Scalar> dense_cycle_right_by_key_scalars(std::span<const std::int64_t> right_values,
                                                     const DenseCycleKey& left, const DenseCycleKey& right,
                                                     std::uint64_t capacity);

// Outer join over the key span [span_start, span_start + span_keys): the right and the
// left output columns (Float64, Null(NaN) where a side has no match).
std::vector<Scalar> dense_cycle_outer_right_scalars(std::span<const std::int64_t> right_values,
                                                    const DenseCycleSpanPayload& p);
std::vector<Scalar> dense_cycle_outer_left_scalars(std::span<const std::int64_t> left_values,
                                                   const DenseCycleSpanPayload& p);

}  // namespace qv::columnar
