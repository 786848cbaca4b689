#include "columnar/sort/multi_sort.h"

#include <algorithm>
#include <numeric>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/sort/radix_sort.h"
#include "columnar/sort/sort_internal.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

using sort_detail::deal_tasks;
using sort_detail::kTopBuckets;
using sort_detail::SortTask;

namespace {

using KeySpans = std::vector<std::span<const std::uint64_t>>;

// Turns counts into start offsets and returns the ranges holding two or more rows.
std::vector<SortTask> offsets_and_tasks(std::vector<std::uint64_t>& counts, std::uint64_t base) {
  std::vector<SortTask> tasks;
  std::uint64_t next = 0;
  for (std::uint64_t& c : counts) {
    const std::uint64_t here = c;
    if (here >= 2) tasks.push_back({base + next, here});
    c = next;
    next += here;
  }
  return tasks;
}

// Splits the rows by the first key's top 16 bits (and, when they all share one such
// bucket, by bits 40 to 47) and sorts the buckets on workers. False when the split
// would leave at most one bucket to sort; `out` must then be reset by the caller.
bool split_parallel(const KeySpans& keys, std::span<std::uint64_t> out, std::span<std::uint64_t> scratch,
                    std::uint64_t pool) {
  const std::uint64_t n = out.size();
  const std::span<const std::uint64_t> first = keys[0];
  std::vector<std::uint64_t> counts(kTopBuckets, 0);
  for (const std::uint64_t k : first) ++counts[k >> 48];
  std::vector<SortTask> tasks = offsets_and_tasks(counts, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = counts[first[i] >> 48]++;
    if (at >= n) [[unlikely]]
      panic_index_oob(at, n);
    out[at] = i;
  }

  unsigned remaining = 48;
  if (tasks.size() == 1) {
    const SortTask bucket = tasks[0];
    const std::span<std::uint64_t> range = out.subspan(bucket.start, bucket.length);
    std::vector<std::uint64_t> sub(256, 0);
    for (const std::uint64_t p : range) ++sub[(first[p] >> 40) & 255];
    std::vector<SortTask> sub_tasks = offsets_and_tasks(sub, bucket.start);
    if (sub_tasks.size() <= 1) return false;
    const std::span<std::uint64_t> tmp = scratch.subspan(bucket.start, bucket.length);
    for (const std::uint64_t p : range) {
      const std::uint64_t at = sub[(first[p] >> 40) & 255]++;
      if (at >= tmp.size()) [[unlikely]]
        panic_index_oob(at, tmp.size());
      tmp[at] = p;
    }
    std::copy(tmp.begin(), tmp.end(), range.begin());
    tasks = std::move(sub_tasks);
    remaining = 40;
  }

  const std::uint64_t workers = std::clamp<std::uint64_t>(std::min({pool, n, std::uint64_t{tasks.size()}}), 1,
                                                          kMultiSortMaxWorkers);
  const std::vector<std::vector<SortTask>> lists = deal_tasks(std::move(tasks), workers);
  FanOutScope<Done> scope(lists.size(), WorkerErrors::AsPanics);
  for (const std::vector<SortTask>& list : lists) {
    if (list.empty()) continue;
    for (const SortTask& t : list) checked_range_end(t.start, t.length, n);
    scope.start([&list, &keys, out, scratch, remaining] {
      for (const SortTask& t : list)
        radix_sort_positions(out.subspan(t.start, t.length), scratch.subspan(t.start, t.length), keys, remaining,
                             true);
    });
  }
  scope.finish();
  return true;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> column_sort_keys(const Column& column, bool ascending) {
  if (auto v = column_i64_slice(column)) {
    std::vector<std::uint64_t> keys(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) keys[i] = i64_sort_key((*v)[i], ascending);
    return keys;
  }
  if (auto v = column_f64_slice(column)) {
    std::vector<std::uint64_t> keys(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
      const double x = (*v)[i];
      if (x != x) return std::nullopt;
      keys[i] = f64_sort_key(x, ascending);
    }
    return keys;
  }
  return std::nullopt;
}

std::vector<std::uint64_t> multi_key_sort_permutation(std::span<const std::vector<std::uint64_t>> keys) {
  if (keys.empty() || keys[0].empty()) return {};
  const std::uint64_t n = keys[0].size();
  std::vector<std::uint64_t> out(n);
  std::iota(out.begin(), out.end(), std::uint64_t{0});
  if (n == 1) return out;
  const KeySpans spans(keys.begin(), keys.end());
  std::vector<std::uint64_t> scratch(n, 0);

  const bool same_lengths =
      std::all_of(keys.begin(), keys.end(), [n](const std::vector<std::uint64_t>& k) { return k.size() == n; });
  if (!serial_mode_active() && n >= kMultiSortParallelMinRows && same_lengths) {
    const std::uint64_t pool = worker_pool_size();
    if (std::min(pool, n) >= 2) {
      if (split_parallel(spans, out, scratch, pool)) return out;
      std::iota(out.begin(), out.end(), std::uint64_t{0});
    }
  }
  radix_sort_positions(out, scratch, spans, 64, true);
  return out;
}

}  // namespace qv::columnar
