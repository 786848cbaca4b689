// Internal seams for the parallel-execution tests. Engine code never calls these.
#pragma once

#include <cstdint>

namespace qv::columnar::test_hooks {

// Makes worker_pool_size() answer `count` outside serial mode; 0 restores the
// processor count.
void set_worker_count(std::uint64_t count);

// Lets `allowed` more worker threads start, then makes every start fail as the
// operating system would (EAGAIN); a negative value removes the limit.
void limit_thread_starts(std::int64_t allowed);

// Worker threads started so far in this process (every start through the seam), so a
// test can tell that a parallel path ran.
std::uint64_t thread_starts();

}  // namespace qv::columnar::test_hooks
