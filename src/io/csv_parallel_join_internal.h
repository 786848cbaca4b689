// Shared by the CSV fast readers: the scoped fan-out join that hands a worker's own
// exception back unchanged, and the byte threshold of the parallel scans.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "columnar/parallel/fan_out.h"

namespace qv::io::csv_fast {

// Default data size (bytes after the header line) from which the scans go parallel.
inline constexpr std::uint64_t kParallelMinBytes = 1048576;
// The fast readers never use more scan workers than this.
inline constexpr std::uint64_t kMaxScanWorkers = 8;

// Joins every worker in start order; the first failed worker's exception is raised again
// as it was thrown (not wrapped in an area text), after every worker has ended.
template <class R>
std::vector<R> join_rethrowing_own(columnar::FanOutScope<R>& scope) {
  std::vector<R> results;
  results.reserve(scope.started());
  std::exception_ptr error;
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    if (o.failure) {
      if (!error) error = o.failure;
      continue;
    }
    if (!error) results.push_back(std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  if (error) std::rethrow_exception(error);
  return results;
}

// One worker per item, fn(item) -> R; results in item order.
template <class Item, class Fn>
auto fan_out_items(const std::vector<Item>& items, const Fn& fn)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, const Item&>>> {
  using R = std::remove_cvref_t<std::invoke_result_t<const Fn&, const Item&>>;
  columnar::FanOutScope<R> scope(items.size(), columnar::WorkerErrors::AsPanics);
  for (const Item& item : items) {
    scope.start([&fn, &item] { return fn(item); });
  }
  return join_rethrowing_own(scope);
}

}  // namespace qv::io::csv_fast
