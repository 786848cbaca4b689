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

// The name of a joined index: the left name when both names exist and are equal.
std::optional<index::LabelName> alignment_result_name(const Index& left, const Index& right);

// Every row of each distinct label, ascending. Borrows the index's labels: the index
// must outlive the map.
index::LabelPositionsMultimap label_positions_map(const Index& index);

// The ways align_outer_union can build the sorted union, cheapest first. Every one
// that applies gives the same result.
enum class OuterUnionStrategy : std::uint8_t {
  UnitRanges = 1,      // two overlapping or touching unit ranges: no label is read
  SortedMerge = 2,     // two strictly increasing indexes: one merge pass
  DenseTable = 3,      // Int64 values within a small span: direct addressing
  IntegerPairs = 4,    // Int64 or Datetime64 values: sort (value, row), then merge
  TextPairs = 5,       // only texts: sort (text, row) byte-wise, then merge
  General = 6,         // any labels: sort by label_cmp, look each side up
};
// The strategy align_outer_union takes for the pair.
OuterUnionStrategy outer_union_strategy(const Index& left, const Index& right);
// The union by one strategy; none when that strategy does not apply to the pair
// (General always applies).
std::optional<IndexAlignment> align_outer_union_by(OuterUnionStrategy strategy, const Index& left,
                                                   const Index& right);

// The labels of an index as 64-bit integers, with the kind they came from.
struct I64LabelValues {
  index::SharedI64 values;  // never null
  index::IndexLabelKind kind;  // Int64 or Datetime64
};
// The typed Int64 values, or the nanoseconds when every label is a Datetime64; none for
// any other index.
std::optional<I64LabelValues> index_i64_label_values(const Index& index);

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
