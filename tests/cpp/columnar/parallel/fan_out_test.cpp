#include "columnar/parallel/fan_out.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <vector>

#include "parallel_test_support.h"
#include "types/once_cell.h"

namespace qv::columnar {
namespace {

using testing::error_text;
using testing::panic_text;
using testing::sleep_ms;
using testing::starts_with;

constexpr std::string_view kArea = "test area worker panicked";

enum class Ends { Ok, Error, Panic };
struct WorkerPlan {
  Ends end;
  int delay_ms = 0;
};
enum class Policy { Panic, Reject, Abandon, Skip };

// Counts workers that have ended, whichever way they ended.
struct EndMark {
  std::atomic<int>& ended;
  ~EndMark() { ended.fetch_add(1); }
};

// Runs one fan-out whose worker k ends as plans[k] says and describes the outcome.
std::string run_policy(const std::vector<WorkerPlan>& plans, Policy policy, std::atomic<int>& ended) {
  const auto errors = policy == Policy::Reject ? WorkerErrors::AsResults : WorkerErrors::AsPanics;
  const auto describe = [](const std::vector<int>& values) { return fmt::format("values {}", fmt::join(values, ",")); };
  try {
    FanOutScope<int> scope(plans.size(), errors);
    for (std::size_t k = 0; k < plans.size(); ++k) {
      scope.start([&ended, plan = plans[k], k]() -> int {
        EndMark mark{ended};
        sleep_ms(plan.delay_ms);
        if (plan.end == Ends::Error) {
          throw qv::Error(qv::ErrorCategory::ValueError, fmt::format("error of worker {}", k));
        }
        if (plan.end == Ends::Panic) QV_PANIC(fmt::format("panic of worker {}", k));
        return static_cast<int>(k) * 10;
      });
    }
    switch (policy) {
      case Policy::Panic:
        return describe(join_workers_in_order(scope, kArea));
      case Policy::Reject:
        return describe(join_workers_or_reject(scope, kArea));
      case Policy::Abandon: {
        auto results = join_workers_or_abandon(scope);
        return results ? describe(*results) : "none";
      }
      case Policy::Skip:
        return describe(join_workers_skipping_failed(scope));
    }
  } catch (const qv::CompatibilityRejected& e) {
    return fmt::format("rejected: {}", e.what());
  } catch (const qv::Error& e) {
    return fmt::format("error: {}", e.what());
  } catch (const qv::Panic& p) {
    return fmt::format("panic: {}", p.what());
  }
  return "unreachable";
}

TEST(FanOutScope, FirstFailureInStartOrderDecidesAfterEveryWorkerEnded) {
  using E = Ends;
  struct Case {
    std::vector<WorkerPlan> workers;
    Policy policy;
    std::string expected;
  };
  const std::string area_panic = fmt::format("panic: {}: <panic payload>", kArea);
  const std::vector<Case> cases = {
      {{{E::Ok}, {E::Ok}, {E::Ok}}, Policy::Reject, "values 0,10,20"},
      // The slow worker 0 decides although worker 1 failed first.
      {{{E::Error, 50}, {E::Error}}, Policy::Reject, "error: error of worker 0"},
      {{{E::Panic}, {E::Ok}}, Policy::Reject, fmt::format("rejected: {}", kArea)},
      // An error of a worker nobody joined is not a panic.
      {{{E::Panic, 30}, {E::Error}}, Policy::Reject, fmt::format("rejected: {}", kArea)},
      {{{E::Error, 30}, {E::Panic}}, Policy::Reject, "panic: a scoped thread panicked"},
      {{{E::Panic}, {E::Panic, 30}}, Policy::Reject, "panic: a scoped thread panicked"},
      {{{E::Ok}, {E::Error}, {E::Panic, 30}}, Policy::Reject, "panic: a scoped thread panicked"},
      // The joined worker's panic wins over the unjoined one.
      {{{E::Ok, 50}, {E::Panic}, {E::Panic}}, Policy::Panic, area_panic},
      {{{E::Error}}, Policy::Panic, area_panic},
      {{{E::Ok}, {E::Ok}}, Policy::Panic, "values 0,10"},
      {{{E::Ok}, {E::Panic}}, Policy::Abandon, "none"},
      {{{E::Panic}, {E::Panic, 30}}, Policy::Abandon, "panic: a scoped thread panicked"},
      {{{E::Ok}, {E::Ok}}, Policy::Abandon, "values 0,10"},
      {{{E::Ok}, {E::Panic}, {E::Ok, 20}}, Policy::Skip, "values 0,0,20"},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::atomic<int> ended{0};
    EXPECT_EQ(run_policy(cases[c].workers, cases[c].policy, ended), cases[c].expected) << "case " << c;
    EXPECT_EQ(ended.load(), static_cast<int>(cases[c].workers.size())) << "case " << c;
  }
}

TEST(FanOutScope, FailedThreadStartWaitsForStartedWorkers) {
  testing::ThreadStartGuard guard(2);
  std::atomic<int> ended{0};
  std::atomic<int> ended_at_throw{-1};
  const std::string text = panic_text([&] {
    try {
      par_row_ranges_scope(
          40, 10,
          [&](std::uint64_t, std::uint64_t) {
            EndMark mark{ended};
            sleep_ms(30);
            return 0;
          },
          kArea);
    } catch (...) {
      ended_at_throw = ended.load();
      throw;
    }
  });
  EXPECT_TRUE(starts_with(text, "failed to spawn thread: ")) << text;
  EXPECT_NE(text.find("os error 11"), std::string::npos) << text;
  EXPECT_EQ(ended_at_throw.load(), 2);
}

TEST(ChunksZip, CutsIntoCeilChunksAndPairsOnlyTheCommonLength) {
  struct Case {
    std::size_t n_in, n_out, chunk;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {250000, 250000, 83334, {83334, 83334, 83332}},  // 250,000 values over 3 workers
      {200000, 200000, 25000, std::vector<std::size_t>(8, 25000)},
      {10, 10, 3, {3, 3, 3, 1}},
      {10, 7, 3, {3, 3, 1}},  // input past the output's end is never read
      {5, 9, 3, {3, 2}},      // output past the input's end is left as it was
      {0, 5, 3, {}},
      {5, 0, 3, {}},
  };
  for (const auto& c : cases) {
    std::vector<double> input(c.n_in);
    std::iota(input.begin(), input.end(), 0.0);
    std::vector<double> output(c.n_out, -1.0);
    std::mutex mu;
    std::vector<std::size_t> lengths;
    par_chunks_zip(std::span<const double>(input), std::span<double>(output), c.chunk,
                   [&](std::span<double> out, std::span<const double> in) {
                     for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i] * 2;
                     std::lock_guard lock(mu);
                     lengths.push_back(out.size());
                   });
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    auto expected = c.lengths;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    EXPECT_EQ(lengths, expected) << c.n_in << "/" << c.n_out;
    const std::size_t common = std::min(c.n_in, c.n_out);
    for (std::size_t i = 0; i < c.n_out; ++i) {
      ASSERT_EQ(output[i], i < common ? 2.0 * i : -1.0) << i;
    }
  }
}

TEST(ChunksZip, ZeroChunkLengthAndWorkerPanic) {
  std::vector<double> input(8, 1.0);
  std::vector<double> output(8);
  {
    // No thread may start before the check.
    testing::ThreadStartGuard guard(0);
    EXPECT_EQ(panic_text([&] {
                par_chunks_zip(std::span<const double>(input), std::span<double>(output), 0,
                               [](std::span<double>, std::span<const double>) {});
              }),
              "chunk size must be non-zero");
  }
  std::atomic<int> ended{0};
  std::atomic<int> ended_at_throw{-1};
  const std::string text = panic_text([&] {
    try {
      par_chunks_zip(std::span<const double>(input), std::span<double>(output), 2,
                     [&](std::span<double> out, std::span<const double>) {
                       EndMark mark{ended};
                       if (&out[0] == &output[0]) QV_PANIC("boom");
                       sleep_ms(30);
                     });
    } catch (...) {
      ended_at_throw = ended.load();
      throw;
    }
  });
  EXPECT_EQ(text, "a scoped thread panicked");
  EXPECT_EQ(ended_at_throw.load(), 4);
}

TEST(ChunksIndexed, EachChunkKnowsItsPlace) {
  std::vector<std::uint64_t> output(1001);
  std::atomic<int> chunks{0};
  par_chunks_indexed(std::span<std::uint64_t>(output), 334, [&](std::span<std::uint64_t> chunk, std::uint64_t j, std::uint64_t c) {
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = j * c + i;
    chunks.fetch_add(1);
  });
  EXPECT_EQ(chunks.load(), 3);
  for (std::size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], i);
  EXPECT_EQ(panic_text([&] { par_chunks_indexed(std::span<std::uint64_t>(output), 0, [](auto, auto, auto) {}); }),
            "chunk size must be non-zero");
}

TEST(RowRanges, ResultsInRangeOrderWhateverFinishesFirst) {
  const auto ranges = par_row_ranges_scope(
      10, 3,
      [](std::uint64_t start, std::uint64_t end) {
        if (start == 0) sleep_ms(30);
        return std::pair{start, end};
      },
      kArea);
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{0, 3}, {3, 6}, {6, 9}, {9, 10}};
  EXPECT_EQ(ranges, expected);
  EXPECT_TRUE(par_row_ranges_scope(0, 3, [](std::uint64_t, std::uint64_t) { return 1; }, kArea).empty());
  EXPECT_EQ(panic_text([] { par_row_ranges_scope(10, 0, [](std::uint64_t, std::uint64_t) { return 1; }, kArea); }),
            "assertion failed: step != 0");
}

TEST(RowRanges, PanicInALaterRangeIsRaisedAfterTheSlowFirstRange) {
  std::atomic<bool> first_done{false};
  std::atomic<bool> first_done_at_throw{false};
  const std::string text = panic_text([&] {
    try {
      par_row_ranges_scope(
          40, 10,
          [&](std::uint64_t start, std::uint64_t) {
            if (start == 0) {
              sleep_ms(50);
              first_done = true;
            }
            if (start == 20) QV_PANIC("range 2 failed");
            return start;
          },
          "arg_axis1 thread");
    } catch (...) {
      first_done_at_throw = first_done.load();
      throw;
    }
  });
  EXPECT_EQ(text, "arg_axis1 thread: <panic payload>");
  EXPECT_TRUE(first_done_at_throw.load());
}

TEST(ChunkResults, PanicOrRejectByArea) {
  const auto sums = par_chunk_results(
      10, 4, [](std::uint64_t start, std::uint64_t end) { return end - start; }, "groupby rank worker panicked");
  EXPECT_EQ(sums, (std::vector<std::uint64_t>{4, 4, 2}));
  EXPECT_EQ(panic_text([] {
              par_chunk_results(10, 0, [](std::uint64_t, std::uint64_t) { return 0; }, "groupby rank worker panicked");
            }),
            "chunk size must be non-zero");
  EXPECT_EQ(panic_text([] {
              par_chunk_results(
                  10, 4,
                  [](std::uint64_t start, std::uint64_t) {
                    if (start == 4) QV_PANIC("rank failed");
                    return 0;
                  },
                  "groupby rank worker panicked");
            }),
            "groupby rank worker panicked: <panic payload>");
  const std::string rejected = error_text([] {
    par_chunk_results_or_reject(
        10, 4,
        [](std::uint64_t start, std::uint64_t) {
          if (start == 8) QV_PANIC("count failed");
          return 0;
        },
        "value_counts worker thread panicked");
  });
  EXPECT_EQ(rejected, "value_counts worker thread panicked");
}

TEST(Partitions, OneWorkerPerPartitionInListOrder) {
  const std::vector<std::vector<int>> parts = {{1, 2}, {3}, {}, {4, 5, 6}};
  const auto sums = par_partitions_scope(
      std::span<const std::vector<int>>(parts),
      [](const std::vector<int>& p) { return std::accumulate(p.begin(), p.end(), 0); },
      "dedup partition worker panicked");
  EXPECT_EQ(sums, (std::vector<int>{3, 3, 0, 15}));
  EXPECT_EQ(panic_text([&] {
              par_partitions_scope(
                  std::span<const std::vector<int>>(parts),
                  [](const std::vector<int>& p) {
                    if (p.empty()) QV_PANIC("empty partition");
                    return 0;
                  },
                  "dedup partition worker panicked");
            }),
            "dedup partition worker panicked: <panic payload>");
}

}  // namespace
}  // namespace qv::columnar

namespace qv::columnar {
namespace {

// An initialiser whose workers read the cell being initialised: each such read is a
// panic, the fan-out reports it, the cell stays empty and a later read computes it.
// (Waiting for the initialiser there would never end.)
TEST(FanOutOnceCell, WorkersOfAnInitialiserCannotReadItsCell) {
  const qv::OnceCell<int> cell;
  std::atomic<int> reentered{0};
  auto init = [&]() -> int {
    FanOutScope<int> scope(2, WorkerErrors::AsPanics);
    for (int k = 0; k < 2; ++k) {
      scope.start([&]() -> int {
        try {
          return cell.get_or_init([] { return 1; });
        } catch (const qv::Panic& p) {
          if (std::string_view(p.what()).find(qv::kOnceCellReentered) != std::string_view::npos) reentered.fetch_add(1);
          throw;
        }
      });
    }
    const auto values = join_workers_in_order(scope, kArea);
    return values[0] + values[1];
  };
  EXPECT_EQ(panic_text([&] { cell.get_or_init(init); }), fmt::format("{}: <panic payload>", kArea));
  EXPECT_EQ(reentered.load(), 2);
  EXPECT_EQ(cell.get(), nullptr);
  // The same thread reading its cell from the initialiser: the same panic.
  EXPECT_EQ(panic_text([&] { cell.get_or_init([&] { return cell.get_or_init([] { return 2; }); }); }),
            qv::kOnceCellReentered);
  EXPECT_EQ(cell.get_or_init([] { return 3; }), 3);
  // Workers may read other cells, and the chain ends with the initialiser.
  const qv::OnceCell<int> other;
  const qv::OnceCell<int> outer;
  EXPECT_EQ(outer.get_or_init([&] {
    FanOutScope<int> scope(1, WorkerErrors::AsPanics);
    scope.start([&]() -> int { return other.get_or_init([] { return 4; }); });
    return join_workers_in_order(scope, kArea)[0];
  }),
            4);
  EXPECT_EQ(qv::once_cell_init_chain(), nullptr);
}

}  // namespace
}  // namespace qv::columnar
