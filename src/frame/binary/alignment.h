// Alignment of two row indexes for operations between labelled operands: one joined
// index and, per joined row, the row of each side (-1 where that side lacks it).
//
// Joined order: equal indexes keep their order; two different indexes without repeated
// labels give their labels sorted ascending; when either repeats a label, the left
// labels in left encounter order (each repeated once per matching right row), then the
// right-only labels in right order. The joined index keeps the left name only when both
// names exist and are equal.
#pragma once

#include <cstdint>
#include <optional>

#include "index/alignment.h"
#include "index/index.h"

namespace qv::frame {

using index::Index;
using index::IndexAlignment;

// The alignment of the arithmetic and comparison drivers. Never fails.
IndexAlignment align_for_binary_op(const Index& left, const Index& right);
// The left index under the result name, identity positions on both sides.
IndexAlignment identity_alignment(const Index& left, const Index& right);
// Duplicate-aware outer alignment: left encounter order, then right-only labels.
IndexAlignment align_with_duplicates(const Index& left, const Index& right);
// As align_for_binary_op, but unique indexes keep encounter order (left, then right-only).
IndexAlignment align_exact_order(const Index& left, const Index& right);
// Identity when the left repeats a label and equals the right, the plain outer
// alignment when neither repeats a label, else the duplicate-aware one.
IndexAlignment align_index_pair(const Index& left, const Index& right);
// Sorted union of two indexes without repeated labels.
IndexAlignment align_outer_union(const Index& left, const Index& right);

// Two unit-step Int64 runs that overlap or touch: both spans, the joined span and its
// length (last labels inclusive).
struct UnitRangePlan {
  std::int64_t left_first = 0;
  std::int64_t left_last = 0;
  std::int64_t right_first = 0;
  std::int64_t right_last = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t count = 0;
};
// None unless both indexes are unique, strictly increasing unit-step Int64 runs with no
// gap between them.
std::optional<UnitRangePlan> unit_range_gate(const Index& left, const Index& right);

}  // namespace qv::frame
