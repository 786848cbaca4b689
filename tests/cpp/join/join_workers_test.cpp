#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "join/join_workers.h"

namespace qv::join::join_workers_test_local {
namespace {

TEST(JoinWorkers, CapKeepsSmallPoolsAndStopsAtSixteen) {
  struct Case {
    std::uint64_t pool;
    std::uint64_t want;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{8, 8}, Case{15, 15}, Case{16, 16}, Case{17, 16}, Case{64, 16},
                        Case{UINT64_MAX, 16}}) {
    EXPECT_EQ(join_worker_cap(c.pool), c.want) << "pool " << c.pool;
  }
}

TEST(JoinWorkers, CountIsTheCappedPoolAndStaysTheSameAcrossThreads) {
  const std::uint64_t first = join_worker_count();
  EXPECT_GE(first, 1U);
  EXPECT_LE(first, kJoinWorkerCap);
  // Serial mode is off in this process, so the pool size has not moved since the first reading.
  EXPECT_EQ(first, join_worker_cap(columnar::worker_pool_size()));

  std::vector<std::uint64_t> seen(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = join_worker_count(); });
  for (auto& t : threads) t.join();
  for (const std::uint64_t s : seen) EXPECT_EQ(s, first);
}

}  // namespace
}  // namespace qv::join::join_workers_test_local
