// Small helpers shared by the sort files; nothing outside this folder includes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace qv::columnar::sort_detail {

// Buckets of a key's top 16 bits, the first split of the parallel sorts.
inline constexpr std::uint64_t kTopBuckets = 65536;

// 0, 1, ..., n - 1.
inline std::vector<std::uint64_t> iota_positions(std::uint64_t n) {
  std::vector<std::uint64_t> positions(n);
  std::iota(positions.begin(), positions.end(), std::uint64_t{0});
  return positions;
}

// A range of rows that one worker sorts.
struct SortTask {
  std::uint64_t start;
  std::uint64_t length;
};

// Largest first (stable), each to the least-loaded worker, ties to the lowest number.
inline std::vector<std::vector<SortTask>> deal_tasks(std::vector<SortTask> tasks, std::uint64_t workers) {
  std::stable_sort(tasks.begin(), tasks.end(), [](const SortTask& a, const SortTask& b) { return a.length > b.length; });
  std::vector<std::vector<SortTask>> lists(workers);
  std::vector<std::uint64_t> load(workers, 0);
  for (const SortTask& t : tasks) {
    const std::size_t w = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    lists[w].push_back(t);
    load[w] += t.length;
  }
  return lists;
}

}  // namespace qv::columnar::sort_detail
