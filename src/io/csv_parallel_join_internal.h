// Shared by the CSV fast readers: one worker per item joined so that a worker's own
// exception comes back unchanged, and the byte threshold of the parallel scans.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "columnar/parallel/fan_out.h"

namespace qv::io::csv_fast {

// Default data size (bytes after the header line) from which the scans go parallel.
inline constexpr std::uint64_t kParallelMinBytes = 1048576;
// The fast readers never use more scan workers than this.
inline constexpr std::uint64_t kMaxScanWorkers = 8;

// One worker per item, fn(item) -> R; results in item order.
template <class Item, class Fn>
auto fan_out_items(const std::vector<Item>& items, const Fn& fn)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, const Item&>>> {
  using R = std::remove_cvref_t<std::invoke_result_t<const Fn&, const Item&>>;
  columnar::FanOutScope<R> scope(items.size(), columnar::WorkerErrors::AsPanics);
  for (const Item& item : items) {
    scope.start([&fn, &item] { return fn(item); });
  }
  return columnar::join_workers_rethrowing(scope);
}

}  // namespace qv::io::csv_fast
