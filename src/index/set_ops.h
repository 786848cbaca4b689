// Set operations of two indexes: union, intersection, difference and symmetric
// difference.
//
// None of them sorts: results follow the order in which labels first occur, self
// before other. Each tries the cheapest form both inputs have (strictly increasing
// runs by merging, typed Int64 values, datetime or duration nanoseconds, texts) before
// hashing labels under label_eq, so Int64 3 and Float64 3.0 are one label.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"

namespace qv::index {

// Every label of self, then the labels of other that self lacks; a label held m times
// by self and n times by other is held max(m, n) times.
Index index_union(const Index& self, const Index& other);
inline Index index_union_forward(const Index& self, const Index& other) { return index_union(self, other); }

// The distinct labels of self found in other, in self's order.
Index index_intersection(const Index& self, const Index& other);
// The distinct labels of self not found in other; carries self's metadata.
Index index_difference(const Index& self, const Index& other);
// The distinct labels of self not in other, then those of other not in self.
Index index_symmetric_difference(const Index& self, const Index& other);

// The union rule on values (left's first).
std::vector<std::int64_t> int64_union_values(std::span<const std::int64_t> left, std::span<const std::int64_t> right);

// The payloads of a non-empty run whose labels are all Datetime64 (datetime true) or
// all Timedelta64 (false); none otherwise. NaT payloads are kept.
std::optional<std::vector<std::int64_t>> label_run_ns_values(std::span<const IndexLabel> labels, bool datetime);

// The name both indexes share (equal by label_name_eq), else none.
std::optional<LabelName> index_shared_name(const Index& a, const Index& b);

// Merge of two strictly increasing Int64 indexes with typed values: the common values
// (difference false) or the values of self missing from other; none when either input
// does not qualify.
std::optional<std::vector<std::int64_t>> sorted_int64_merge(const Index& self, const Index& other, bool difference);
// The same over two strictly increasing label runs; copies of self's labels.
std::optional<LabelVec> sorted_label_merge(const Index& self, const Index& other, bool difference);

// The distinct values of left that occur in right (keep true) or do not (keep false),
// in the order of their first occurrence in left.
std::vector<std::int64_t> int64_filter_distinct(std::span<const std::int64_t> left,
                                                std::span<const std::int64_t> right, bool keep);

}  // namespace qv::index
