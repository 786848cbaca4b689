#include "columnar/arith/elementwise_exec.h"

#include <algorithm>

#include "columnar/parallel/env_knobs.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

ElementwisePlan plan_for(std::uint64_t n, std::uint64_t workers) {
  if (workers < 2) return {};
  return {workers, ceil_div(n, workers)};
}

}  // namespace

ElementwisePlan elementwise_fixed_plan(std::uint64_t n) {
  // worker_pool_size() is 1 in serial mode.
  const std::uint64_t hw = worker_pool_size();
  if (hw < 2 || n < kElementwiseParMin) return {};
  return plan_for(n, std::min(hw, kElementwiseMaxWorkers));
}

ElementwisePlan elementwise_configured_plan(std::uint64_t n) { return plan_for(n, elementwise_workers(n)); }

std::uint32_t elementwise_fanout_ranges(std::uint64_t n, std::uint64_t chunk, RowRangeFn fn) {
  if (chunk == 0) QV_PANIC("chunk size must be non-zero");
  FanOutScope<std::uint32_t> scope(ceil_div(n, chunk), WorkerErrors::AsPanics);
  for (std::uint64_t start = 0; start < n;) {
    const std::uint64_t end = n - start > chunk ? start + chunk : n;
    scope.start([fn, start, end] { return fn(start, end); });
    start = end;
  }
  // Waits for every worker; a failed one is "a scoped thread panicked".
  scope.finish();
  std::uint32_t flags = 0;
  for (std::size_t i = 0; i < scope.started(); ++i) flags |= *scope.join(i).value;
  return flags;
}

std::uint32_t elementwise_run(std::uint64_t n, const ElementwisePlan& plan, RowRangeFn fn) {
  if (!plan.parallel()) return fn(0, n);
  return elementwise_fanout_ranges(n, plan.chunk, fn);
}

}  // namespace qv::columnar
