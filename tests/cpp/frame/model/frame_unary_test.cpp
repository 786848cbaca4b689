#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/test_hooks.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/frame_unary.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using types::IndexLabel;
using types::Scalar;
using testing::column_values;
using testing::ints;

DataFrame frame_with_rows(std::vector<std::pair<std::string, Column>> pairs, std::int64_t rows) {
  NameList names;
  for (auto& p : pairs) names.push_back(p.first);
  return frame_from_store(index::default_range_index(rows), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

// Restores the processor count when a test ends.
struct WorkerCount {
  explicit WorkerCount(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~WorkerCount() { columnar::test_hooks::set_worker_count(0); }
};

TEST(FrameUnary, ValuesAndColumnAxisKept) {
  DataFrame f = frame_with_rows({{"1", ints({-1, 2})}, {"0", ints({3, -4})}}, 2);
  rebuild_column_label_map(f.columns, {IndexLabel::int64(1), IndexLabel::int64(0)});
  f.columns.name = index::label_name_from_str("axis");
  f.column_multiindex = index::multiindex_from_arrays({{IndexLabel::utf8("x"), IndexLabel::utf8("y")}});
  f.row_multiindex = index::multiindex_from_arrays({{IndexLabel::utf8("r"), IndexLabel::utf8("s")}});
  f.allows_duplicate_labels = false;

  struct Case {
    DataFrame (*op)(const DataFrame&);
    std::vector<std::int64_t> first, second;
  };
  const std::vector<Case> cases{
      {frame_abs, {1, 2}, {3, 4}},
      {frame_neg, {1, -2}, {-3, 4}},
      {frame_invert, {0, -3}, {-4, 3}},
      {frame_pos, {-1, 2}, {3, -4}},
  };
  for (const auto& c : cases) {
    const DataFrame r = c.op(f);
    EXPECT_EQ(column_values(r, 0), c.first);
    EXPECT_EQ(column_values(r, 1), c.second);
    EXPECT_EQ(frame_column_names_owned(r), (NameList{"1", "0"}));
    EXPECT_TRUE(frame_column_label(r, "0").is(types::IndexLabelKind::Int64));
    EXPECT_EQ(r.columns.name->text, "axis");
    EXPECT_TRUE(r.column_multiindex.has_value() && r.row_multiindex.has_value());
    EXPECT_FALSE(r.allows_duplicate_labels);
  }
  EXPECT_EQ(column_values(f, 0), (std::vector<std::int64_t>{-1, 2}));
}

std::mutex seen_mutex;
std::set<std::thread::id> seen_threads;
Series record_thread(const Series& s) {
  std::lock_guard lock(seen_mutex);
  seen_threads.insert(std::this_thread::get_id());
  return series_clone(s);
}

// Whether the operator at this threshold ran off the calling thread.
bool ran_on_workers(const DataFrame& f, std::uint64_t threshold) {
  seen_threads.clear();
  par_map_columns(f, record_thread, threshold);
  return !(seen_threads.size() == 1 && *seen_threads.begin() == std::this_thread::get_id());
}

TEST(FrameUnary, ParallelGateByCellCount) {
  WorkerCount workers(4);
  // 2 x 8,192 = 16,384 cells: inversion and unary plus spread, negation and abs do not.
  const DataFrame two = frame_with_rows({{"a", ints(std::vector<std::int64_t>(8192, 1))},
                                  {"b", ints(std::vector<std::int64_t>(8192, 2))}},
                                 8192);
  EXPECT_TRUE(ran_on_workers(two, kInvertParallelCells));
  EXPECT_TRUE(ran_on_workers(two, kPosParallelCells));
  EXPECT_FALSE(ran_on_workers(two, kNegParallelCells));
  EXPECT_FALSE(ran_on_workers(two, kAbsParallelCells));
  // One column never spreads, whatever its length.
  const DataFrame one = frame_with_rows({{"a", ints(std::vector<std::int64_t>(20000, 1))}}, 20000);
  EXPECT_FALSE(ran_on_workers(one, kPosParallelCells));
  {
    WorkerCount serial(1);
    EXPECT_FALSE(ran_on_workers(two, kPosParallelCells));
  }
}

TEST(FrameUnary, ColumnErrorFailsTheWholeOperator) {
  WorkerCount workers(4);
  for (std::int64_t rows : {2, 8192}) {
    std::vector<Scalar> texts(static_cast<std::size_t>(rows), Scalar::utf8("t"));
    const DataFrame f = frame_with_rows({{"a", ints(std::vector<std::int64_t>(static_cast<std::size_t>(rows), -1))},
                                  {"s", columnar::column_from_scalars(texts)},
                                  {"c", ints(std::vector<std::int64_t>(static_cast<std::size_t>(rows), -1))}},
                                 rows);
    EXPECT_THROW(frame_invert(f), qv::Error) << rows;
    EXPECT_THROW(frame_neg(f), qv::Error) << rows;
  }
}

TEST(TransposeBuilders, GatherRefsAndFloat64Rows) {
  const DataFrame f = frame_with_rows({{"a", ints({1, 2})}, {"b", ints({3, 4})}, {"a", ints({5, 6})}}, 2);
  const std::vector<std::string> names{"b", "a"};
  const auto gathered = gather_columns_by_name(f, names);
  ASSERT_EQ(gathered.size(), 2u);
  EXPECT_EQ((*columnar::column_i64_slice(gathered[1]))[0], 1);
  EXPECT_TRUE(column_refs_at(f, 2, 2).empty());
  EXPECT_TRUE(column_refs_at(f, 3, 1).empty());
  EXPECT_EQ(column_refs_at(f, 1, 3).size(), 2u);
  EXPECT_THROW(column_refs_at(f, 2, 4), qv::Panic);

  const std::vector<double> s0{1.0, 2.0, 3.0}, s1{10.0, 20.0, 30.0};
  const std::vector<std::span<const double>> sources{s0, s1};
  std::vector<std::optional<StoreEntry>> out(5);
  std::uint64_t slot = 0;
  const std::vector<IndexLabel> labels{IndexLabel::utf8("r"), IndexLabel::int64(-7)};
  transpose_float64_rows_labels(labels, 1, sources, out, slot);
  const std::vector<std::int64_t> values{42};
  transpose_float64_rows_int64(values, 0, sources, out, slot);
  transpose_float64_rows_range(1, 3, 100, sources, out, slot);
  ASSERT_EQ(slot, 5u);
  const std::vector<std::string> expect_names{"r", "-7", "42", "101", "102"};
  const std::vector<double> expect_first{2.0, 3.0, 1.0, 2.0, 3.0};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(out[k]->name, expect_names[k]);
    auto v = *columnar::column_f64_slice(out[k]->column);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], expect_first[k]);
    EXPECT_EQ(v[1], expect_first[k] * 10);
  }
  std::uint64_t past = 0;
  EXPECT_THROW(transpose_float64_rows_range(3, 4, 0, sources, out, past), qv::Panic);
}

TEST(FrameUnary, SerialAndParallelAgreeAroundTheGate) {
  WorkerCount workers(4);
  // 2 x 8,191 cells stay on the calling thread, 2 x 8,192 spread: same columns either way.
  for (std::int64_t rows : {8191, 8192}) {
    std::vector<std::int64_t> a(static_cast<std::size_t>(rows)), b(static_cast<std::size_t>(rows));
    for (std::size_t k = 0; k < a.size(); ++k) {
      a[k] = static_cast<std::int64_t>(k) - 7;
      b[k] = 3 * static_cast<std::int64_t>(k);
    }
    const DataFrame f = frame_with_rows({{"a", ints(a)}, {"b", ints(b)}}, rows);
    const DataFrame r = frame_invert(f);
    for (std::uint64_t j = 0; j < 2; ++j) {
      const Column column = frame_unary_column(f, j, series_invert);
      const auto col = *columnar::column_i64_slice(column);
      EXPECT_EQ(column_values(r, j), (std::vector<std::int64_t>(col.begin(), col.end()))) << rows;
      EXPECT_EQ(column_values(r, j)[5], ~(j == 0 ? a[5] : b[5])) << rows;
    }
    EXPECT_EQ(column_values(frame_neg(f), 0)[0], 7);
  }
}

}  // namespace
}  // namespace qv::frame
