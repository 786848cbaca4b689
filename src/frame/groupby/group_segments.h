// Each group's numbers of one column in one contiguous segment, in row order within the
// group: one scatter of group numbers, then row-order passes that read the column
// sequentially (reading it group by group would miss the cache on nearly every row).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "types/error.h"

namespace qv::frame {

inline constexpr std::uint32_t kRowInNoGroup = std::numeric_limits<std::uint32_t>::max();

// The group number of every row (kRowInNoGroup for a row of no group); none when the
// groups outnumber 32-bit numbers.
inline std::optional<std::vector<std::uint32_t>> group_number_per_row(const GroupKeys& groups, std::uint64_t rows) {
  if (groups.group_count() >= kRowInNoGroup) return std::nullopt;
  std::vector<std::uint32_t> ids(rows, kRowInNoGroup);
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    for (const std::uint64_t r : groups.rows[g]) {
      QV_CHECK(r < rows, "index out of bounds");
      ids[r] = static_cast<std::uint32_t>(g);
    }
  }
  return ids;
}

template <class T>
struct GroupSegmentsOf {
  std::vector<std::uint64_t> start;  // group g holds values[start[g], start[g + 1])
  std::vector<T> values;

  std::span<const T> group(std::uint64_t g) const {
    return std::span<const T>(values.data() + start[g], start[g + 1] - start[g]);
  }
  std::span<T> group_mut(std::uint64_t g) { return std::span<T>(values.data() + start[g], start[g + 1] - start[g]); }
};
using GroupSegments = GroupSegmentsOf<double>;

// The values `read` yields (read(row, x) -> whether row counts), bucketed by group.
template <class T = double, class Read>
GroupSegmentsOf<T> bucket_group_numbers(std::span<const std::uint32_t> ids, std::uint64_t group_count, Read read) {
  GroupSegmentsOf<T> out;
  out.start.assign(group_count + 1, 0);
  std::vector<std::uint8_t> counts(ids.size());
  T x{};
  for (std::uint64_t r = 0; r < ids.size(); ++r) {
    const bool counts_here = ids[r] != kRowInNoGroup && read(r, x);
    counts[r] = counts_here;
    if (counts_here) ++out.start[ids[r] + 1];
  }
  for (std::uint64_t g = 0; g < group_count; ++g) out.start[g + 1] += out.start[g];
  out.values.resize(out.start[group_count]);
  std::vector<std::uint64_t> next(out.start.begin(), out.start.end() - 1);
  for (std::uint64_t r = 0; r < ids.size(); ++r) {
    if (!counts[r]) continue;
    read(r, x);
    out.values[next[ids[r]]++] = x;
  }
  return out;
}

}  // namespace qv::frame
