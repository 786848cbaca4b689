#include "columnar/parallel/column_fan_out.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parallel_test_support.h"

namespace qv::columnar {
namespace {

using testing::error_text;
using testing::panic_text;
using testing::sleep_ms;
using testing::WorkerCountGuard;
namespace cf = column_fan_out;

constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

TEST(ColumnGate, WorkerCountFromColumnsCellsAndPool) {
  struct Case {
    std::uint64_t columns, rows, threshold, cap, pool, expected;
  };
  const std::vector<Case> cases = {
      {1, 1000000, 16384, kNoCap, 16, 1},
      {0, 1000000, 16384, kNoCap, 16, 1},
      {2, 8191, 16384, kNoCap, 16, 1},  // 16,382 cells
      {2, 8192, 16384, kNoCap, 16, 2},  // 16,384 cells: the threshold itself fans out
      {2, 0, 16384, kNoCap, 16, 1},
      {3, 1000000, 16384, kNoCap, 16, 3},
      {20, 1000000, 16384, kNoCap, 16, 16},
      {2, 8192, 16384, kNoCap, 1, 1},  // one worker (serial mode or one processor)
      {2, std::numeric_limits<std::uint64_t>::max(), 16384, kNoCap, 4, 2},  // overflow counts as large
      {100, 1000000, 262144, 64, 128, 64},
      {2, 1048575, 3145728, kNoCap, 8, 1},
      {2, 1572864, 3145728, kNoCap, 8, 2},
  };
  for (const auto& c : cases) {
    WorkerCountGuard guard(c.pool);
    EXPECT_EQ(column_fan_out_workers(c.columns, c.rows, c.threshold, c.cap), c.expected)
        << c.columns << " columns, " << c.rows << " rows, pool " << c.pool;
  }
}

TEST(RowRangeGate, RangesOfRowWiseWork) {
  struct Case {
    std::uint64_t rows, pool, workers;
    std::vector<std::uint64_t> lengths;
  };
  const std::vector<Case> cases = {
      {49999, 8, 1, {}},
      {50000, 8, 3, {16667, 16667, 16666}},
      {50000, 16, 3, {16667, 16667, 16666}},
      {40000, 16, 1, {}},  // floor(40000 / 16384) = 2 but below 50,000 rows
      {1000000, 64, 16, std::vector<std::uint64_t>(16, 62500)},
      {50000, 1, 1, {}},
  };
  for (const auto& c : cases) {
    WorkerCountGuard guard(c.pool);
    const RowRangePlan plan = row_range_plan(c.rows);
    ASSERT_EQ(plan.workers, c.workers) << c.rows << " rows, pool " << c.pool;
    if (plan.workers < 2) continue;
    const auto lengths = par_row_ranges_scope(
        c.rows, plan.step, [](std::uint64_t start, std::uint64_t end) { return end - start; }, "arg_axis1 thread");
    EXPECT_EQ(lengths, c.lengths);
  }
  WorkerCountGuard guard(32);
  EXPECT_EQ(row_range_plan(2000000).workers, 16u);  // the cap, not 32
}

TEST(DenseVarianceGate, WorkerCountAndPhaseOneRanges) {
  struct Case {
    std::uint64_t rows, columns, groups, pool, expected;
  };
  const std::vector<Case> cases = {
      {2000000, 1, 1000, 8, 8},
      {1999999, 1, 1000, 8, 1},
      {2000000, 1, 16385, 8, 1},
      {2000000, 1, 16384, 64, 15},  // 2,000,000 / 131,072 rows per worker
      {2000000, 1, 8, 8, 1},        // one worker per 8 groups
      {2000000, 0, 1000, 8, 1},
      {2000000, 1, 0, 8, 1},
      {2000000, 33, 1000, 8, 8},  // 66,000,000 cells
      {2000000, 34, 1000, 8, 1},  // 68,000,000 cells > 2^26
      {std::uint64_t{1} << 32, 1, 1000, 8, 1},
  };
  for (const auto& c : cases) {
    WorkerCountGuard guard(c.pool);
    EXPECT_EQ(dense_variance_workers(c.rows, c.columns, c.groups), c.expected)
        << c.rows << " rows, " << c.columns << " columns, " << c.groups << " groups";
  }
  const auto lengths =
      par_variance_partitions_scope(8, 2000000, [](std::uint64_t start, std::uint64_t end) { return end - start; });
  EXPECT_EQ(lengths, std::vector<std::uint64_t>(8, 250000));
}

// Per-column work that records which thread ran each column.
struct ThreadLog {
  std::mutex mu;
  std::set<std::thread::id> threads;
  void note() {
    std::lock_guard lock(mu);
    threads.insert(std::this_thread::get_id());
  }
};

TEST(MapColumns, GateDecidesThreadsAndResultsKeepColumnOrder) {
  WorkerCountGuard guard(4);
  for (const std::uint64_t rows : {std::uint64_t{100}, std::uint64_t{100000}}) {
    ThreadLog log;
    const auto out = par_map_columns(
        10, rows,
        [&](std::uint64_t i) {
          log.note();
          if (i % 3 == 0) sleep_ms(5);
          return i * i;
        },
        cf::kByPosition);
    ASSERT_EQ(out.size(), 10u);
    for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], i * i);
    const bool on_caller = log.threads.count(std::this_thread::get_id()) != 0;
    if (rows == 100) {
      EXPECT_TRUE(on_caller && log.threads.size() == 1) << "1,000 cells stay on the calling thread";
    } else {
      EXPECT_FALSE(on_caller) << "1,000,000 cells run on workers";
      EXPECT_LE(log.threads.size(), 4u);
    }
  }
}

TEST(MapColumns, StartsNoMoreWorkersThanColumns) {
  WorkerCountGuard pool(16);
  // A fourth thread start would fail the call.
  testing::ThreadStartGuard starts(3);
  const auto out = par_map_columns(3, 100000, [](std::uint64_t i) { return i; }, cf::kByName);
  EXPECT_EQ(out, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(MapColumns, WorkerPanicBecomesTheAreaFailure) {
  WorkerCountGuard guard(4);
  const auto panicking = [](std::uint64_t i) -> int {
    if (i == 5) QV_PANIC("pos in bounds");
    return 0;
  };
  // Areas whose panics become CompatibilityRejected carrying the area text.
  for (const ColumnFanOut* form : {&cf::kByName, &cf::kByPosition, &cf::kRolling, &cf::kExpanding, &cf::kEwm,
                                   &cf::kGroupAggregate}) {
    try {
      par_map_columns(8, 1000000, panicking, *form);
      ADD_FAILURE() << form->area << ": no failure";
    } catch (const qv::CompatibilityRejected& e) {
      EXPECT_EQ(std::string(e.what()), form->area);
    }
  }
  // Areas whose panics stay panics, with the area text first.
  for (const ColumnFanOut* form : {&cf::kTakePositions, &cf::kReorderRows, &cf::kTakePositionRuns, &cf::kTakeRows,
                                   &cf::kReindex, &cf::kDotAssembly}) {
    EXPECT_EQ(panic_text([&] { par_map_columns(8, 10000000, panicking, *form); }),
              fmt::format("{}: <panic payload>", form->area));
  }
  // A worker that fails leaves its columns to the others; the check names the gap.
  EXPECT_EQ(panic_text([&] { par_map_columns(8, 1000000, panicking, cf::kKendallPrepare); }), "every column prepped");
}

TEST(MapColumns, EngineErrorsPassThroughAndEveryColumnIsStillWorked) {
  WorkerCountGuard guard(4);
  std::atomic<int> calls{0};
  const std::string text = error_text([&] {
    par_map_columns(
        12, 100000,
        [&](std::uint64_t i) -> int {
          calls.fetch_add(1);
          if (i == 3) throw qv::Error(qv::ErrorCategory::TypeError, "column 3 has the wrong dtype");
          return 0;
        },
        cf::kByPosition);
  });
  EXPECT_EQ(text, "column 3 has the wrong dtype");
  EXPECT_EQ(calls.load(), 12);
}

TEST(MapColumns, SerialPathReportsLowestFailingColumnAndKeepsPanics) {
  WorkerCountGuard guard(4);
  const std::string text = error_text([] {
    par_map_columns(
        6, 10,
        [](std::uint64_t i) -> int {
          if (i == 2 || i == 5) throw qv::Error(qv::ErrorCategory::ValueError, fmt::format("column {}", i));
          return 0;
        },
        cf::kByName);
  });
  EXPECT_EQ(text, "column 2");
  EXPECT_EQ(panic_text([] {
              par_map_columns(
                  1, 10000000, [](std::uint64_t) -> int { QV_PANIC("pos in bounds"); }, cf::kByPosition);
            }),
            "pos in bounds");
}

TEST(MapColumns, NoneResultFillsItsSlot) {
  WorkerCountGuard guard(4);
  const auto out = par_map_columns(
      6, 100000,
      [](std::uint64_t i) -> std::optional<std::uint64_t> {
        if (i % 2) return std::nullopt;
        return i;
      },
      cf::kByPosition);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], std::optional<std::uint64_t>(0));
  EXPECT_FALSE(out[1].has_value());
  EXPECT_EQ(out[4], std::optional<std::uint64_t>(4));
}

TEST(MapColumns, ReindexReportsLowestFailingColumnWhicheverWorkerMetIt) {
  WorkerCountGuard guard(4);
  for (const std::uint64_t rows : {std::uint64_t{10}, std::uint64_t{1000000}}) {
    const std::string text = error_text([&] {
      par_map_columns(
          8, rows,
          [](std::uint64_t i) {
            return catch_engine_error([i]() -> std::uint64_t {
              // Column 7 fails first in time, column 3 later.
              if (i == 3) {
                sleep_ms(30);
                throw qv::Error(qv::ErrorCategory::KeyError, "column 3 failed");
              }
              if (i == 7) throw qv::Error(qv::ErrorCategory::KeyError, "column 7 failed");
              return i;
            });
          },
          cf::kReindex);
    });
    EXPECT_EQ(text, "column 3 failed") << rows << " rows";
  }
  const auto ok = par_map_columns(
      3, 1000000, [](std::uint64_t i) { return catch_engine_error([i] { return i + 1; }); }, cf::kReindex);
  EXPECT_EQ(ok, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(GroupAggregate, DuplicateValueColumnLabelsKeepBothResults) {
  WorkerCountGuard guard(4);
  const std::vector<std::string> names = {"a", "a", "b"};
  const std::vector<double> column_sums = {1.5, 2.5, 3.5};
  const auto work = [&](std::uint64_t i) { return std::pair{names[i], column_sums[i]}; };
  // Through the fan-out and through the serial loop.
  for (const std::uint64_t rows : {std::uint64_t{10}, std::uint64_t{100000}}) {
    const auto out = par_map_columns(names.size(), rows, work, cf::kGroupAggregate);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (std::pair<std::string, double>{"a", 1.5}));
    EXPECT_EQ(out[1], (std::pair<std::string, double>{"a", 2.5}));
    EXPECT_EQ(out[2], (std::pair<std::string, double>{"b", 3.5}));
  }
  const auto direct = par_group_aggregate_scope(2, names.size(), work);
  EXPECT_EQ(direct[1].second, 2.5);
}

TEST(WindowColumns, PairsComeBackInListOrder) {
  const std::vector<std::uint64_t> positions = {0, 2, 5, 7};
  const auto out = par_window_columns_scope(
      3, positions.size(),
      [&](std::uint64_t i) {
        if (i == 0) sleep_ms(20);
        return std::pair{fmt::format("col{}", positions[i]), std::vector<double>(2, double(positions[i]))};
      },
      cf::kRolling);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].first, "col0");
  EXPECT_EQ(out[3].first, "col7");
  EXPECT_EQ(out[3].second, std::vector<double>(2, 7.0));
}

TEST(DenseGroup, AbsentColumnSendsTheWholeCallToTheGeneralPath) {
  WorkerCountGuard guard(4);
  const auto all_taken = [](std::uint64_t i) -> std::optional<std::uint64_t> { return i * 10; };
  const auto one_refused = [](std::uint64_t i) -> std::optional<std::uint64_t> {
    if (i == 4) return std::nullopt;  // e.g. a Float64 column holding a NaN
    return i;
  };
  for (const std::uint64_t rows : {std::uint64_t{8191}, std::uint64_t{8192}}) {
    const auto out = map_dense_group_columns(2, rows, all_taken, fan_out_text::kCumDense);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, (std::vector<std::uint64_t>{0, 10}));
  }
  EXPECT_FALSE(map_dense_group_columns(6, 100000, one_refused, fan_out_text::kDenseTransform).has_value());
  EXPECT_FALSE(map_dense_group_columns(6, 10, one_refused, fan_out_text::kDenseTransform).has_value());
  const auto slots = par_dense_group_scope(3, 6, one_refused, fan_out_text::kDenseTransform);
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_FALSE(slots[4].has_value());
  EXPECT_EQ(slots[5], std::optional<std::uint64_t>(5));
}

TEST(DenseGroup, KernelPanicIsTheFamilyPanic) {
  WorkerCountGuard guard(4);
  const auto panicking = [](std::uint64_t i) -> std::optional<int> {
    if (i == 1) QV_PANIC("gid layout present when not by-key");
    return 0;
  };
  EXPECT_EQ(panic_text([&] { map_dense_group_columns(4, 100000, panicking, fan_out_text::kCumDense); }),
            "cum dense worker thread panicked: <panic payload>");
  EXPECT_EQ(panic_text([&] { map_dense_group_columns(4, 100000, panicking, fan_out_text::kDenseTransform); }),
            "dense transform worker thread panicked: <panic payload>");
}

TEST(ClaimScope, BlocksCoverEveryItemOnceInAscendingLists) {
  for (const std::uint64_t block : {std::uint64_t{1}, std::uint64_t{4}, std::uint64_t{8}}) {
    const auto lists = par_claim_scope(
        3, 30, [](std::uint64_t i) { return i * 2; }, fan_out_text::kPairwiseBlock, block);
    ASSERT_EQ(lists.size(), 3u);
    std::vector<int> seen(30, 0);
    for (const auto& list : lists) {
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (k) {
          EXPECT_LT(list[k - 1].first, list[k].first);
        }
        EXPECT_EQ(list[k].second, list[k].first * 2);
        ++seen[list[k].first];
      }
    }
    EXPECT_EQ(seen, std::vector<int>(30, 1)) << "block " << block;
  }
}

TEST(ClaimScope, CorrelationPolicies) {
  const auto panicking = [](std::uint64_t i) -> double {
    if (i == 2) QV_PANIC("prevalidated Kendall order/rank lengths");
    return 1.0;
  };
  // Spearman and Kendall: a lost worker makes the caller compute serially.
  EXPECT_FALSE(par_claim_scope_or_fallback(2, 8, panicking, 4).has_value());
  const auto ok = par_claim_scope_or_fallback(2, 8, [](std::uint64_t) { return 1.0; });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 2u);
  // Pearson and covariance partial sums: a lost partial sum fails the call rather than
  // giving a silently wrong statistic.
  EXPECT_EQ(panic_text([&] { par_claim_scope(2, 8, panicking, fan_out_text::kColumnMoments); }),
            "column_moments worker panicked: <panic payload>");
  EXPECT_EQ(panic_text([&] { par_claim_scope(2, 8, panicking, fan_out_text::kPairwiseProducts, 8); }),
            "pairwise_products worker panicked: <panic payload>");
}

TEST(VarianceGroups, PanicBecomesTheGroupAreaError) {
  const auto lists = par_variance_groups_scope(2, 5, [](std::uint64_t i) { return i; });
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(error_text([] {
              par_variance_groups_scope(2, 5, [](std::uint64_t i) -> int {
                if (i == 0) QV_PANIC("group failed");
                return 0;
              });
            }),
            "dense variance group worker panicked");
  EXPECT_EQ(error_text([] {
              par_variance_partitions_scope(2, 10, [](std::uint64_t start, std::uint64_t) -> int {
                if (start) QV_PANIC("partition failed");
                return 0;
              });
            }),
            "dense variance partition worker panicked");
}

TEST(Slots, PlacementAndGatheringChecks) {
  std::vector<ClaimedList<int>> lists(2);
  lists[0] = {{0, 1}, {2, 3}};
  lists[1] = {{1, 2}, {2, 9}};  // a second result for one slot replaces the first
  auto slots = place_claimed(lists, 3);
  EXPECT_EQ(take_gathered_slots(slots, "every column gathered"), (std::vector<int>{1, 2, 9}));
  lists[1] = {{3, 4}};
  EXPECT_EQ(panic_text([&] { place_claimed(lists, 3); }), "index out of bounds: the len is 3 but the index is 3");
  lists[1].clear();
  EXPECT_EQ(panic_text([&] { take_gathered_slots(place_claimed(lists, 3), "all columns gathered"); }),
            "all columns gathered");
  // An empty slot met before an error is the check panic.
  std::vector<std::optional<Fallible<int>>> fallible(2);
  fallible[1] = Fallible<int>{std::nullopt, std::make_exception_ptr(qv::Error(qv::ErrorCategory::KeyError, "x"))};
  EXPECT_EQ(panic_text([&] { take_gathered_slots(fallible, "every column built"); }), "every column built");
}

}  // namespace
}  // namespace qv::columnar
