// How often each distinct label of an index occurs. Labels are grouped by direct
// addressing or hashing in order of first occurrence; groups are sorted by count only
// when asked.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "index/index.h"
#include "types/scalar.h"

namespace qv::index {

struct LabelCount {
  IndexLabel label;  // the group's first occurrence
  std::uint64_t count;
};

struct LabelCounts {
  std::vector<LabelCount> groups;
  std::uint64_t total = 0;  // labels counted (what proportions divide by)
};

// Groups in first-seen order, or by count (decreasing unless ascending; ties keep
// first-seen order) with sort. dropna skips missing labels.
LabelCounts index_label_counts(const Index& index, bool sort, bool ascending, bool dropna);
// Groups of the keys, each labelled Int64; the total is the key count.
LabelCounts int64_value_counts(std::span<const std::int64_t> keys, bool sort, bool ascending);

// Each group's label with an Int64 count, or with normalize a Float64 share of the total.
std::vector<std::pair<IndexLabel, types::Scalar>> index_value_counts(const Index& index, bool normalize, bool sort,
                                                                   bool ascending, bool dropna);

}  // namespace qv::index
