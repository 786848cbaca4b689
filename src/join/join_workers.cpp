#include "join/join_workers.h"

#include <algorithm>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"

namespace qv::join {

std::uint64_t join_worker_cap(std::uint64_t pool_size) { return std::min(pool_size, kJoinWorkerCap); }

std::uint64_t join_worker_count() {
  // A function-local static: initialised once, safely, even when several threads ask first.
  static const std::uint64_t count = join_worker_cap(columnar::worker_pool_size());
  return count;
}

std::uint64_t join_range_step(std::uint64_t n) {
  const columnar::RowRangePlan plan = columnar::row_range_plan(n);
  const std::uint64_t workers = std::min(plan.workers, join_worker_count());
  return workers < 2 ? std::max<std::uint64_t>(n, 1) : columnar::ceil_div(n, workers);
}

void for_join_ranges(std::uint64_t n, const std::function<void(std::uint64_t, std::uint64_t)>& fn) {
  const std::uint64_t step = join_range_step(n);
  if (step >= n) {
    if (n > 0) fn(0, n);
    return;
  }
  columnar::par_row_ranges_scope(
      n, step,
      [&fn](std::uint64_t start, std::uint64_t end) {
        fn(start, end);
        return columnar::Done{};
      },
      "join range worker panicked");
}

}  // namespace qv::join
