#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/concat_views.h"
#include "columnar/storage/dense_cycle.h"
#include "columnar/storage/lazy_recipes.h"
#include "columnar/gather/repeat.h"
#include "columnar/storage/test_hooks.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::dbg;
using qv::columnar::testing::panic_message;
using qv::types::Scalar;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kU64Max;

std::vector<std::string> parts_texts(const Utf8Parts& parts) {
  std::vector<std::string> out;
  const auto& off = *parts.offsets;
  for (std::size_t i = 0; i + 1 < off.size(); ++i)
    out.emplace_back(parts.bytes->data() + off[i], off[i + 1] - off[i]);
  return out;
}

// Restores the processor worker count and thread starts after a test changes them.
struct WorkerCount {
  explicit WorkerCount(std::uint64_t n) { test_hooks::set_worker_count(n); }
  ~WorkerCount() {
    test_hooks::set_worker_count(0);
    test_hooks::limit_thread_starts(-1);
  }
};

}  // namespace

TEST(LazyRecipes, StridedGathers) {
  const std::vector<std::int64_t> a{0, 1, 2, 3, 4};
  struct Row {
    std::uint64_t start;
    std::int64_t step;
    std::uint64_t count;
    std::vector<std::int64_t> expected;
  };
  const std::vector<Row> ok = {
      {4, -1, 5, {4, 3, 2, 1, 0}}, {2, -1, 2, {2, 1}}, {1, 1, 3, {1, 2, 3}}, {0, 2, 3, {0, 2, 4}},
      {4, -2, 3, {4, 2, 0}},       {9, 3, 0, {}},      {3, 0, 2, {3, 3}},
  };
  for (const Row& r : ok) {
    SCOPED_TRACE(std::to_string(r.start) + "/" + std::to_string(r.step) + "/" + std::to_string(r.count));
    EXPECT_EQ(strided_i64(a, r.start, r.step, r.count), r.expected);
    // The other element types walk the same positions.
    std::vector<double> f(a.begin(), a.end());
    std::vector<double> fe(r.expected.begin(), r.expected.end());
    EXPECT_EQ(strided_f64(f, r.start, r.step, r.count), fe);
  }
  const std::vector<Row> bad = {
      {4, -1, 6, {}}, {5, -1, 1, {}}, {3, 1, 3, {}}, {kU64Max, 1, 2, {}}, {0, 2, 4, {}}, {1, -2, 2, {}},
  };
  for (const Row& r : bad) {
    SCOPED_TRACE(std::to_string(r.start) + "/" + std::to_string(r.step) + "/" + std::to_string(r.count));
    EXPECT_NE(panic_message([&] { strided_i64(a, r.start, r.step, r.count); }), "<no panic>");
  }
  EXPECT_TRUE(strided_bytes({}, 100, 1, 0).empty());
  EXPECT_EQ(strided_gather_bytes(std::vector<std::uint8_t>{5, 6, 7, 8}, 1, 3, 0, 1),
            (std::vector<std::uint8_t>{6, 7}));
}

TEST(LazyRecipes, ShiftedBools) {
  const std::vector<std::uint8_t> d{1, 0, 1};
  struct Row {
    std::int64_t shift;
    bool fill;
    std::vector<std::uint8_t> expected;
  };
  const std::vector<Row> rows = {
      {1, false, {0, 1, 0}}, {-1, false, {0, 1, 0}}, {3, false, {0, 0, 0}},   {-3, true, {1, 1, 1}},
      {0, false, {1, 0, 1}}, {2, true, {1, 1, 1}},   {-2, true, {1, 1, 1}},   {INT64_MIN, true, {1, 1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shift);
    EXPECT_EQ(shifted_bools(d, r.shift, r.fill, 3), r.expected);
  }
  // Too little data for the rows to move is a broken invariant.
  EXPECT_NE(panic_message([&] { shifted_bools(d, -1, false, 4); }), "<no panic>");
  EXPECT_NE(panic_message([&] { shifted_bools(d, 1, false, 5); }), "<no panic>");
}

TEST(LazyRecipes, FillMissingAndOffsetGathers) {
  // Row 1 missing, row 2 valid but NaN: both take the fallback.
  EXPECT_EQ(fill_missing_f64(std::vector<double>{1, 2, kNaN, 4}, std::vector<double>{9, 8, 7, 6},
                             std::vector<std::uint64_t>{0b1101}, 4),
            (std::vector<double>{1, 8, 7, 4}));
  // No words: every row is missing.
  EXPECT_EQ(fill_missing_f64(std::vector<double>{1, 2}, std::vector<double>{9, 8}, {}, 2),
            (std::vector<double>{9, 8}));
  // 70 rows: the second block reads word 1.
  std::vector<double> p(70, 1.0), f(70, 5.0);
  const auto filled = fill_missing_f64(p, f, std::vector<std::uint64_t>{~0ULL, 0b10}, 70);
  EXPECT_EQ(filled[64], 5.0);
  EXPECT_EQ(filled[65], 1.0);
  EXPECT_EQ(filled[69], 5.0);
  EXPECT_NE(panic_message([&] { fill_missing_f64(std::vector<double>{1}, {}, {}, 2); }), "<no panic>");
  EXPECT_NE(panic_message([&] { fill_missing_f64(std::vector<double>{1}, {}, {}, 1); }), "<no panic>");

  const std::vector<double> v{0, 10, 20, 30};
  EXPECT_EQ(gather_f64_at_offset(v, 1, std::vector<std::uint64_t>{2, 0, 0}), (std::vector<double>{30, 10, 10}));
  EXPECT_EQ(gather_i64_at_offset(std::vector<std::int64_t>{4, 5}, 0, std::vector<std::uint64_t>{1}),
            (std::vector<std::int64_t>{5}));
  EXPECT_NE(panic_message([&] { gather_f64_at_offset(v, 1, std::vector<std::uint64_t>{3}); }), "<no panic>");
  EXPECT_NE(panic_message([&] { gather_f64_at_offset(v, kU64Max, std::vector<std::uint64_t>{2}); }), "<no panic>");
}

TEST(LazyRecipes, HexSequences) {
  struct Row {
    std::string prefix;
    std::uint64_t start, digits, rows;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"id", 254, 2, 3, {"idfe", "idff", "id00"}},
      {"", 9, 1, 3, {"9", "a", "b"}},
      {"k-", 0x0ff, 3, 2, {"k-0ff", "k-100"}},
      {"x", 0x1ff, 2, 1, {"xff"}},  // only the low digits of the start
      {"p", kU64Max, 16, 2, {"pffffffffffffffff", "p0000000000000000"}},
      {"id", 0, 4, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prefix + std::to_string(r.start));
    const Utf8Parts parts = hex_sequence_utf8(r.prefix, r.start, r.digits, r.rows);
    EXPECT_EQ(parts_texts(parts), r.expected);
    EXPECT_EQ(parts.bytes->size(), r.rows * (r.prefix.size() + r.digits));
  }
  EXPECT_NE(panic_message([] { hex_sequence_utf8("a", 0, 17, 1); }), "<no panic>");
  EXPECT_EQ(panic_message([] { hex_sequence_utf8("ab", 0, 16, kU64Max / 4); }), "capacity overflow");
}

TEST(LazyRecipes, WeightedColumnSum) {
  auto a = share_vec(std::vector<double>{1, 2, 3});
  auto b = share_vec(std::vector<double>{0, 10, 20, 30});
  const std::vector<F64ColumnSlice> cols{{a, 0}, {b, 1}};
  EXPECT_EQ(weighted_column_sum(cols, std::vector<double>{2.0, 0.5}, 3), (std::vector<double>{7, 14, 21}));
  // Only as many columns as weights.
  EXPECT_EQ(weighted_column_sum(cols, std::vector<double>{1.0}, 2), (std::vector<double>{1, 2}));
  EXPECT_NE(panic_message([&] { weighted_column_sum(cols, std::vector<double>{1, 1}, 4); }), "<no panic>");
}

TEST(LazyRecipes, GatherValuesByPositions) {
  Column col(qv::types::DType(qv::types::DTypeKind::Int64),
             make_storage(I64Buffer{.data = share_vec(std::vector<std::int64_t>{4, 5, 6})}), validity_new_all_valid(3));
  EXPECT_EQ(dbg(gather_values_by_positions(col, std::vector<std::uint64_t>{2, 2, 0})),
            (std::vector<std::string>{"Int64(6)", "Int64(6)", "Int64(4)"}));
  EXPECT_EQ(panic_message([&] { gather_values_by_positions(col, std::vector<std::uint64_t>{3}); }),
            "index out of bounds: the len is 3 but the index is 3");
}

TEST(DenseCycle, MatchCountsAndRecipes) {
  const DenseCycleKey left{0, 2, 4}, right{1, 2, 3};
  // Key 1 sits in right rows 0 and 2; key 2 only in row 1; keys outside the cycle never.
  EXPECT_EQ(dense_cycle_match_count(right, 1), 2u);
  EXPECT_EQ(dense_cycle_match_count(right, 2), 1u);
  EXPECT_EQ(dense_cycle_match_count(right, 0), 0u);
  EXPECT_EQ(dense_cycle_match_count(right, 3), 0u);
  EXPECT_EQ(dense_cycle_match_count({INT64_MAX, 2, 5}, INT64_MIN), 0u);
  EXPECT_EQ(dense_cycle_match_count({INT64_MIN, kU64Max, 3}, INT64_MAX), 0u);
  EXPECT_EQ(dense_cycle_match_count({5, 0, 0}, 5), 0u) << "an empty cycle matches nothing";
  // Quotient and remainder past 32 bits.
  EXPECT_EQ(dense_cycle_match_count({0, 3, (1ULL << 33) + 1}, 0), (1ULL << 33) / 3 + 1);

  EXPECT_EQ(dense_cycle_left_repeat(std::vector<std::int64_t>{1, 2, 3, 4}, left, right, 6),
            (std::vector<std::int64_t>{1, 2, 2, 3, 4, 4}));
  EXPECT_EQ(dense_cycle_right_by_key(std::vector<std::int64_t>{10, 11, 12}, left, right, 6),
            (std::vector<std::int64_t>{0, 10, 12, 0, 10, 12}));
  // Fewer left values than left rows: the walk stops at the shorter.
  EXPECT_EQ(dense_cycle_left_repeat(std::vector<std::int64_t>{1, 2}, left, right, 0),
            (std::vector<std::int64_t>{1, 2, 2}));

  // Outer join: the two columns pair left match by left match, right match by right match.
  DenseCycleSpanPayload p;
  p.left = {0, 2, 3};  // key 0 at rows 0, 2; key 1 at row 1
  p.right = {0, 1, 2};  // key 0 at rows 0, 1
  p.span_start = 0;
  p.span_keys = 3;
  p.rows = 5;
  EXPECT_EQ(dbg(dense_cycle_outer_left_scalars(std::vector<std::int64_t>{7, 8, 9}, p)),
            (std::vector<std::string>{"Float64(7.0)", "Float64(7.0)", "Float64(9.0)", "Float64(9.0)", "Float64(8.0)"}));
  EXPECT_EQ(dbg(dense_cycle_outer_right_scalars(std::vector<std::int64_t>{1, 2}, p)),
            (std::vector<std::string>{"Float64(1.0)", "Float64(2.0)", "Float64(1.0)", "Float64(2.0)", "Null(NaN)"}));
}

TEST(DenseCycle, BrokenKeysPanicWithTheirTexts) {
  const std::vector<std::int64_t> v{1, 2, 3};
  const DenseCycleKey right{0, 1, 1};
  EXPECT_EQ(panic_message([&] { dense_cycle_left_repeat(v, {0, 0, 3}, right, 3); }),
            "attempt to calculate the remainder with a divisor of zero");
  EXPECT_EQ(panic_message([&] { dense_cycle_right_by_key(v, {0, 0, 3}, right, 3); }),
            "attempt to calculate the remainder with a divisor of zero");
  EXPECT_EQ(panic_message([&] { dense_cycle_left_repeat(v, {INT64_MAX, 2, 2}, right, 3); }),
            "dense-cycle key offset was prevalidated");
  EXPECT_EQ(panic_message([&] { dense_cycle_right_by_key(v, {INT64_MAX - 1, 4, 4}, right, 3); }),
            "dense-cycle key offset was prevalidated");
  // A right row past the right values.
  EXPECT_NE(panic_message([&] { dense_cycle_right_by_key(std::vector<std::int64_t>{1}, {0, 1, 1}, {0, 1, 3}, 3); }),
            "<no panic>");
  DenseCycleSpanPayload p;
  p.left = {0, 1, 1};
  p.right = {0, 1, 1};
  p.span_start = INT64_MAX;
  p.span_keys = 2;
  p.rows = 0;
  EXPECT_EQ(panic_message([&] { dense_cycle_outer_left_scalars(v, p); }), "dense-cycle key span was prevalidated");
  // No left rows: a zero period is never divided by.
  EXPECT_TRUE(dense_cycle_right_by_key(v, {0, 0, 0}, right, 0).empty());
}

TEST(Repeat, SerialExpansions) {
  EXPECT_EQ(expand_repeat_runs(std::vector<RepeatRun>{{7, 3}, {-1, 0}, {2, 2}}, 5),
            (std::vector<std::int64_t>{7, 7, 7, 2, 2}));
  // Three values, two counts: the third value is ignored.
  EXPECT_EQ(expand_repeat_values(std::vector<std::int64_t>{1, 2, 3}, std::vector<std::uint64_t>{1, 2}, 3),
            (std::vector<std::int64_t>{1, 2, 2}));
  EXPECT_EQ(expand_repeated_slices_i64(std::vector<std::int64_t>{1, 2, 3}, std::vector<PositionRun>{{1, 2}, {0, 3}}, 5),
            (std::vector<std::int64_t>{2, 3, 1, 2, 3}));
  EXPECT_NE(panic_message([] {
              expand_repeated_slices_i64(std::vector<std::int64_t>{1}, std::vector<PositionRun>{{0, 2}}, 2);
            }),
            "<no panic>");
}

TEST(Repeat, TilePathAndSlicePath) {
  const std::vector<double> src{1, 2, 3};
  struct Row {
    std::vector<PositionRun> slices;
    std::uint64_t total;
    std::vector<double> expected;
  };
  const std::vector<Row> rows = {
      {{{0, 3}, {0, 3}, {0, 1}}, 7, {1, 2, 3, 1, 2, 3, 1}},  // tile, last copy cut short
      {{{1, 2}, {1, 2}, {1, 2}}, 6, {2, 3, 2, 3, 2, 3}},     // tile of an inner slice
      {{{0, 3}, {1, 2}}, 5, {1, 2, 3, 2, 3}},                // slice by slice
      {{{0, 0}, {0, 3}}, 3, {1, 2, 3}},                      // a first slice of length 0 is no tile
      {{{0, 2}, {0, 1}, {0, 2}}, 5, {1, 2, 1, 1, 2}},        // a short slice before the last
      {{}, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.total);
    EXPECT_EQ(expand_repeated_slices_f64(src, r.slices, r.total), r.expected);
  }
  // A large tile: doubling copies reproduce the period exactly.
  const auto big = expand_repeated_slices_f64(src, std::vector<PositionRun>(100000, PositionRun{0, 3}), 300000);
  ASSERT_EQ(big.size(), 300000u);
  for (std::size_t i = 0; i < big.size(); i += 7919) EXPECT_EQ(big[i], src[i % 3]);
}

TEST(Repeat, ChunkPlans) {
  // 262,144 unit inputs over 8 workers: 8 chunks of 32,768 rows.
  const std::vector<std::uint64_t> units(262144, 1);
  const auto plan = plan_expansion_chunks(units, 262144, 8);
  ASSERT_EQ(plan.size(), 9u);
  for (std::size_t k = 0; k < plan.size(); ++k) EXPECT_EQ(plan[k], (ChunkSplit{k * 32768, k * 32768}));
  // One big input is never divided: one chunk.
  EXPECT_EQ(plan_expansion_chunks(std::vector<std::uint64_t>{1000000}, 1000000, 4),
            (std::vector<ChunkSplit>{{0, 0}, {1, 1000000}}));
  // A large input can make a chunk longer than the target.
  EXPECT_EQ(plan_expansion_chunks(std::vector<std::uint64_t>{1, 5, 1, 1}, 8, 4),
            (std::vector<ChunkSplit>{{0, 0}, {2, 6}, {4, 8}}));
}

TEST(Repeat, ParallelEqualsSerial) {
  std::vector<RepeatRun> runs;
  std::vector<std::int64_t> values;
  std::vector<std::uint64_t> counts;
  std::vector<PositionRun> slices;
  std::vector<std::int64_t> src_i(1000);
  std::iota(src_i.begin(), src_i.end(), -500);
  std::vector<double> src_f(src_i.begin(), src_i.end());
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; total < 600000; ++i) {
    const std::uint64_t len = (i * 7919) % 997;
    runs.push_back({static_cast<std::int64_t>(i), len});
    values.push_back(-static_cast<std::int64_t>(i));
    counts.push_back(len);
    slices.push_back({(i * 31) % 3, len});
    total += len;
  }
  std::vector<std::int64_t> serial_runs, serial_values, serial_slices_i;
  std::vector<double> serial_slices_f;
  {
    WorkerCount one(1);
    serial_runs = expand_repeat_runs(runs, total);
    serial_values = expand_repeat_values(values, counts, total);
    serial_slices_i = expand_repeated_slices_i64(src_i, slices, total);
    serial_slices_f = expand_repeated_slices_f64(src_f, slices, total);
  }
  ASSERT_EQ(serial_runs.size(), total);
  for (std::uint64_t w : {2u, 8u, 64u}) {
    SCOPED_TRACE(w);
    WorkerCount many(w);
    EXPECT_EQ(expand_repeat_runs(runs, total), serial_runs);
    EXPECT_EQ(expand_repeat_values(values, counts, total), serial_values);
    EXPECT_EQ(expand_repeated_slices_i64(src_i, slices, total), serial_slices_i);
    EXPECT_EQ(expand_repeated_slices_f64(src_f, slices, total), serial_slices_f);
  }
}

TEST(Repeat, ParallelThresholdAndFailures) {
  WorkerCount eight(8);
  // Below 262,144 rows no thread starts, so refusing every start changes nothing.
  test_hooks::limit_thread_starts(0);
  EXPECT_EQ(expand_repeat_runs(std::vector<RepeatRun>{{1, 262143}}, 262143).size(), 262143u);
  const std::string spawn = panic_message([] { expand_repeat_runs(std::vector<RepeatRun>{{1, 262144}}, 262144); });
  EXPECT_EQ(spawn.rfind("failed to spawn thread", 0), 0u) << spawn;
  test_hooks::limit_thread_starts(-1);

  // A run longer than its piece fails in its worker, reported with the area's text.
  const std::string worker =
      panic_message([] { expand_repeat_runs(std::vector<RepeatRun>{{1, 200000}, {2, 200000}}, 300000); });
  EXPECT_EQ(worker.rfind("repeat-run expansion worker must not panic", 0), 0u) << worker;
  const std::string slice = panic_message([] {
    expand_repeated_slices_i64(std::vector<std::int64_t>{1}, std::vector<PositionRun>(300000, PositionRun{0, 2}), 600000);
  });
  EXPECT_EQ(slice.rfind("repeated-slice expansion worker must not panic", 0), 0u) << slice;
  // A count without a value: the serial walk stops at the shorter list, the parallel
  // one refuses the plan.
  const std::vector<std::int64_t> one_value{5};
  const std::vector<std::uint64_t> two_counts{200000, 200000};
  EXPECT_NE(panic_message([&] { expand_repeat_values(one_value, two_counts, 400000); }), "<no panic>");
  {
    // Serial mode starts no thread whatever the size.
    WorkerCount serial(1);
    test_hooks::limit_thread_starts(0);
    EXPECT_EQ(expand_repeat_values(one_value, two_counts, 400000).size(), 200000u);
    EXPECT_EQ(expand_repeat_runs(std::vector<RepeatRun>{{1, 1000000}}, 1000000).size(), 1000000u);
  }
}

TEST(ConcatViews, PiecesAndRows) {
  auto a = share_vec(std::vector<std::int64_t>{1, 2, 3});
  auto b = share_vec(std::vector<std::int64_t>{9});
  const std::vector<I64SliceRecord> pieces{{a, 1, 2}, {b, 0, 0}, {b, 0, 1}};
  EXPECT_EQ(concat_slices_i64(pieces, 3), (std::vector<std::int64_t>{2, 3, 9}));
  EXPECT_EQ(dbg(concat_slices_i64_scalars(pieces)), (std::vector<std::string>{"Int64(2)", "Int64(3)", "Int64(9)"}));
  EXPECT_NE(panic_message([&] { concat_slices_i64(std::vector<I64SliceRecord>{{a, 2, 2}}, 2); }), "<no panic>");
  EXPECT_NE(panic_message([&] { concat_slices_i64_scalars(std::vector<I64SliceRecord>{{a, kU64Max, 2}}); }), "<no panic>");

  // A growable buffer is read at its length when the values are first built.
  auto growing = std::make_shared<std::vector<double>>(std::vector<double>{1.0});
  auto storage = make_storage(ConcatF64Slices{.pieces = share_vec(std::vector<F64SliceRecord>{{growing, 0, 2}}), .total = 2});
  growing->push_back(kNaN);
  const auto values = column_storage_values(*storage);
  EXPECT_EQ(dbg(values), (std::vector<std::string>{"Float64(1.0)", "Float64(NaN)"}));
  EXPECT_TRUE(values[1].is_missing());

  auto c0 = share_vec(std::vector<double>{0, 1, 2});
  auto c1 = share_vec(std::vector<double>{0, 0, 0, 0, 0, 5, 6});
  auto c2 = share_vec(std::vector<double>{0, 0, 2, 3});
  EXPECT_EQ(row_across_columns_values(std::vector<F64ColumnSlice>{{c0, 0}, {c1, 5}, {c2, 2}}, 1),
            (std::vector<double>{1, 6, 3}));
  EXPECT_NE(panic_message([&] { row_across_columns_values(std::vector<F64ColumnSlice>{{c0, 2}}, 1); }), "<no panic>");
}

TEST(ConcatViews, MatrixColumnsShareOneMatrix) {
  auto input = std::make_shared<CovCorrInput>();
  input->ncols = 3;
  input->matrix.set(share_vec(std::vector<double>{1, 2, 3, 2, 4, 5, 3, 5, 6}));
  for (std::uint64_t j = 0; j < 3; ++j) {
    auto s = make_storage(MatrixColumn{.column = j, .stride = 3, .input = input});
    EXPECT_EQ(column_storage_len(*s), 3u);
    const auto& col = backing_typed_values(*s->get_if<MatrixColumn>());
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(col[i], (*input->matrix.get()->get())[i * 3 + j]);
  }
  EXPECT_EQ(matrix_column_values(std::vector<double>{1, 2, 3, 4}, 2, 1, 1, 2), (std::vector<double>{4}));
  EXPECT_NE(panic_message([] { matrix_column_values(std::vector<double>{1, 2, 3}, 2, 1, 0, 2); }), "<no panic>");
}
