#include "join/join_workers.h"

#include <algorithm>

#include "columnar/parallel/worker_pool.h"

namespace qv::join {

std::uint64_t join_worker_cap(std::uint64_t pool_size) { return std::min(pool_size, kJoinWorkerCap); }

std::uint64_t join_worker_count() {
  // A function-local static: initialised once, safely, even when several threads ask first.
  static const std::uint64_t count = join_worker_cap(columnar::worker_pool_size());
  return count;
}

}  // namespace qv::join
