#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "columnar/arith/elementwise_exec.h"
#include "columnar/parallel/worker_pool.h"
#include "parallel_test_support.h"

using namespace qv::columnar;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::sleep_ms;
using qv::columnar::testing::starts_with;
using qv::columnar::testing::ThreadStartGuard;
using qv::columnar::testing::WorkerCountGuard;

namespace {

// (start, end) of every chunk a fan-out ran, sorted by start.
std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks_of(std::uint64_t n, const ElementwisePlan& plan) {
  std::mutex m;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  elementwise_run(n, plan, [&](std::uint64_t s, std::uint64_t e) -> std::uint32_t {
    std::lock_guard lock(m);
    seen.emplace_back(s, e);
    return 0;
  });
  std::sort(seen.begin(), seen.end());
  return seen;
}

}  // namespace

TEST(ElementwiseExec, FixedGateCutsIntoEqualChunks) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  struct Case {
    std::uint64_t hw, n, workers, chunk;
  };
  const Case cases[] = {
      {8, 199999, 1, 0},         {8, 200000, 8, 25000},    {2, 200000, 2, 100000}, {1, 5000000, 1, 0},
      {16, 1000000, 8, 125000},  {3, 200000, 3, 66667},    {8, 200001, 8, 25001},
  };
  for (const Case& c : cases) {
    WorkerCountGuard guard(c.hw);
    const ElementwisePlan p = elementwise_fixed_plan(c.n);
    EXPECT_EQ(p.workers, c.workers) << c.hw << " " << c.n;
    EXPECT_EQ(p.chunk, c.chunk) << c.hw << " " << c.n;
    EXPECT_EQ(p.parallel(), c.workers >= 2);
  }
}

TEST(ElementwiseExec, ChunksCoverEveryRowOnceLastShorter) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  WorkerCountGuard guard(8);
  const auto chunks = chunks_of(200001, elementwise_fixed_plan(200001));
  ASSERT_EQ(chunks.size(), 8u);
  std::uint64_t next = 0;
  for (const auto& [s, e] : chunks) {
    EXPECT_EQ(s, next);
    next = e;
  }
  EXPECT_EQ(next, 200001u);
  EXPECT_EQ(chunks.back().second - chunks.back().first, 24994u);

  WorkerCountGuard three(3);
  const auto three_chunks = chunks_of(200000, elementwise_fixed_plan(200000));
  ASSERT_EQ(three_chunks.size(), 3u);
  EXPECT_EQ(three_chunks[2], std::make_pair(std::uint64_t{133334}, std::uint64_t{200000}));
  // Serial: one call over every row on the calling thread.
  EXPECT_EQ(chunks_of(10, ElementwisePlan{}), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 10}}));
}

TEST(ElementwiseExec, FillWritesTheSameOutputOnEitherPath) {
  std::vector<std::int64_t> serial(250000), parallel(250000);
  auto fill = [](std::span<std::int64_t> chunk, std::uint64_t start) {
    for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<std::int64_t>((start + j) * 3);
  };
  elementwise_fill(std::span(serial), ElementwisePlan{}, fill);
  elementwise_fill(std::span(parallel), ElementwisePlan{4, 62500}, fill);
  EXPECT_EQ(serial, parallel);
  std::vector<double> out(7, 0.0);
  elementwise_fanout(std::span(out), 3, [](std::span<double> chunk, std::uint64_t start) {
    for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<double>(start);
  });
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 3, 3, 3, 6}));
}

TEST(ElementwiseExec, FlagsOfEveryChunkAreCombined) {
  const std::uint32_t flags = elementwise_fanout_ranges(10, 4, [](std::uint64_t s, std::uint64_t) -> std::uint32_t {
    return s == 8 ? 2u : s == 0 ? 1u : 0u;
  });
  EXPECT_EQ(flags, 3u);
}

TEST(ElementwiseExec, WorkerFailureSurfacesAfterEveryWorkerEnded) {
  std::atomic<bool> slow_done{false};
  const std::string text = panic_text([&] {
    elementwise_fanout_ranges(3, 1, [&](std::uint64_t s, std::uint64_t) -> std::uint32_t {
      if (s == 0) throw std::runtime_error("broken invariant");
      if (s == 2) {
        sleep_ms(50);
        slow_done = true;
      }
      return 0;
    });
  });
  EXPECT_EQ(text, "a scoped thread panicked");
  EXPECT_TRUE(slow_done.load());
  EXPECT_EQ(panic_text([] { elementwise_fanout_ranges(5, 0, [](std::uint64_t, std::uint64_t) { return 0u; }); }),
            "chunk size must be non-zero");
  ThreadStartGuard one(1);
  EXPECT_TRUE(starts_with(
      panic_text([] { elementwise_fanout_ranges(4, 1, [](std::uint64_t, std::uint64_t) { return 0u; }); }),
      "failed to spawn thread"));
}
