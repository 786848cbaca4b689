#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/frame_test_support.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/reductions/rank_frame.h"
#include "frame/reductions/rank_series.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {
namespace rank_test_local {

using columnar::testing::ParallelGuard;
using columnar::testing::WorkerCountGuard;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::objects;
using testing::rejection_of;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

// The ranks held by column j, NaN for a missing row.
std::vector<double> ranks_at(const DataFrame& f, std::uint64_t j) {
  const Column& c = *frame_column_at(f, j);
  EXPECT_EQ(c.dtype().kind(), types::DTypeKind::Float64);
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(c)) out.push_back(v.is_missing() ? kNaN : v.as_f64());
  return out;
}

void expect_same(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " at " << i;
    }
  }
}

void expect_same_frames(const DataFrame& a, const DataFrame& b) {
  ASSERT_EQ(column_labels_len(a.columns), column_labels_len(b.columns));
  for (std::uint64_t j = 0; j < column_labels_len(a.columns); ++j)
    expect_same(ranks_at(a, j), ranks_at(b, j), "column " + std::to_string(j));
}

struct ColumnRankCase {
  const char* what;
  Column column;
  const char* method;
  bool ascending;
  const char* na_option;
  bool pct;
  std::vector<double> want;
};

// Each kind of column takes its own kernel; all give the reference ranks.
TEST(FrameRankColumns, RanksEachColumnDownTheRows) {
  const std::vector<ColumnRankCase> cases = {
      {"int average", ints({3, 1, 2}), "average", true, "keep", false, {3, 1, 2}},
      {"int descending", ints({3, 1, 2}), "average", false, "keep", false, {1, 3, 2}},
      {"int first", ints({3, 1, 3, 2}), "first", true, "keep", false, {3, 1, 4, 2}},
      {"int wide span", ints({0, 1000000, 5}), "min", true, "keep", false, {1, 3, 2}},
      {"float dense", floats({3, 1, 3, 2}), "dense", true, "keep", false, {3, 1, 3, 2}},
      {"float signed zeros", floats({0.0, -0.0}), "first", true, "keep", false, {2, 1}},
      {"float NaN keep", floats({1, kNaN, 2}), "average", true, "keep", false, {1, kNaN, 2}},
      {"float NaN top", floats({1, kNaN, 2}), "average", true, "top", false, {2, 1, 3}},
      {"float NaN bottom pct", floats({1, kNaN, 2}), "average", true, "bottom", true, {1. / 3, 1, 2. / 3}},
      {"float NaN keep pct", floats({1, kNaN, 2}), "average", true, "keep", true, {0.5, kNaN, 1}},
      {"texts", objects({Scalar::utf8("b"), Scalar::utf8("a"), Scalar::null(), Scalar::utf8("b")}), "max", true,
       "keep", false, {3, 1, kNaN, 3}},
      // Categories c < a < b by position, whatever the texts; code -1 is missing.
      {"categorical", columnar::column_from_codes_and_categories(
                          {1, 0, -1, 2, 1},
                          columnar::CategoricalMeta{{Scalar::utf8("c"), Scalar::utf8("a"), Scalar::utf8("b")}, true}),
       "min", true, "bottom", false, {2, 1, 5, 4, 2}},
      {"bools and ints", objects({Scalar::boolean(true), Scalar::int64(0), Scalar::float64(0.5)}), "average", true,
       "keep", false, {3, 1, 2}},
  };
  for (const auto& c : cases) {
    const DataFrame f = frame_of({{"x", c.column}});
    const DataFrame r = frame_rank_columns(f, c.method, c.ascending, c.na_option, c.pct);
    expect_same(ranks_at(r, 0), c.want, c.what);
    EXPECT_EQ(testing::names_of(r), std::vector<std::string>{"x"});
  }
}

struct ErrorCase {
  const char* what;
  DataFrame frame;
  const char* method;
  const char* na_option;
  const char* want;
};

TEST(FrameRank, ErrorsEndTheCall) {
  const Column mixed = objects({Scalar::utf8("a"), Scalar::int64(1)});
  const std::vector<ErrorCase> columns = {
      {"text then int", frame_of({{"a", ints({1, 2})}, {"b", mixed}}), "average", "keep",
       "'<' not supported between instances of 'str' and 'int'"},
      {"method", frame_of({{"a", ints({1, 2})}}), "median", "keep", "rank method 'median' not supported"},
      {"na_option", frame_of({{"a", ints({1, 2})}}), "min", "last", "na_option 'last' not supported"},
  };
  for (const auto& c : columns) {
    EXPECT_EQ(rejection_of([&] { frame_rank_columns(c.frame, c.method, true, c.na_option, false); }), c.want)
        << c.what;
  }
  // Across rows: the row holding 1 and "a" names int first.
  const DataFrame rows = frame_of({{"a", ints({1, 2})}, {"b", objects({Scalar::utf8("a"), Scalar::int64(3)})}});
  EXPECT_EQ(rejection_of([&] { frame_rank_rows(rows, "average", true, "keep", false); }),
            "'<' not supported between instances of 'int' and 'str'");
  EXPECT_EQ(rejection_of([&] { frame_rank_rows(frame_of({{"a", ints({1})}}), "median", true, "keep", false); }),
            "rank method 'median' not supported");
}

TEST(FrameRank, EmptyShapes) {
  const DataFrame no_rows = frame_of({{"a", ints({})}, {"b", floats({})}});
  for (const bool rows : {false, true}) {
    const DataFrame r = rows ? frame_rank_rows(no_rows, "average", true, "keep", false)
                             : frame_rank_columns(no_rows, "average", true, "keep", false);
    ASSERT_EQ(column_labels_len(r.columns), 2u);
    EXPECT_TRUE(ranks_at(r, 0).empty());
    EXPECT_TRUE(ranks_at(r, 1).empty());
  }
  const DataFrame no_columns = select_columns(frame_of({{"a", ints({1, 2})}}), std::vector<std::string>{});
  EXPECT_EQ(column_labels_len(frame_rank_columns(no_columns, "nonsense", true, "keep", false).columns), 0u);
  EXPECT_EQ(column_labels_len(frame_rank_rows(no_columns, "nonsense", true, "keep", false).columns), 0u);
}

struct RowCase {
  const char* method;
  bool ascending;
  const char* na_option;
  bool pct;
  std::vector<double> want;
};

// The row 10, 20, 20 over an Int64, a Float64 and an Int64 column: the dense way for
// average/min/max/first, the general way for dense and pct.
TEST(FrameRankRows, RanksAcrossColumns) {
  const DataFrame f = frame_of({{"a", ints({10})}, {"b", floats({20})}, {"c", ints({20})}});
  const std::vector<RowCase> cases = {
      {"average", true, "keep", false, {1, 2.5, 2.5}}, {"min", true, "keep", false, {1, 2, 2}},
      {"max", true, "keep", false, {1, 3, 3}},         {"first", true, "keep", false, {1, 2, 3}},
      {"min", false, "keep", false, {3, 1, 1}},        {"first", false, "keep", false, {3, 1, 2}},
      {"dense", true, "keep", false, {1, 2, 2}},       {"average", true, "keep", true, {1. / 3, 2.5 / 3, 2.5 / 3}},
  };
  for (const auto& c : cases) {
    const DataFrame r = frame_rank_rows(f, c.method, c.ascending, c.na_option, c.pct);
    std::vector<double> row;
    for (std::uint64_t j = 0; j < 3; ++j) row.push_back(ranks_at(r, j)[0]);
    expect_same(row, c.want, std::string(c.method) + (c.ascending ? " asc" : " desc") + (c.pct ? " pct" : ""));
  }
  // A NaN anywhere sends the frame to the general way, where na_option places it.
  const DataFrame with_nan = frame_of({{"a", floats({1, 5})}, {"b", floats({kNaN, 3})}, {"c", floats({2, 4})}});
  const DataFrame top = frame_rank_rows(with_nan, "average", true, "top", false);
  expect_same({ranks_at(top, 0)[0], ranks_at(top, 1)[0], ranks_at(top, 2)[0]}, {2, 1, 3}, "NaN top");
  expect_same({ranks_at(top, 0)[1], ranks_at(top, 1)[1], ranks_at(top, 2)[1]}, {3, 1, 2}, "second row");
  // Two Int64 values above 2^53 that round to one double tie in the dense way.
  const std::int64_t big = std::int64_t{1} << 53;
  const DataFrame huge = frame_of({{"a", ints({big})}, {"b", ints({big + 1})}});
  const DataFrame tied = frame_rank_rows(huge, "min", true, "keep", false);
  expect_same({ranks_at(tied, 0)[0], ranks_at(tied, 1)[0]}, {1, 1}, "tie above 2^53");
}

// Serial and parallel ways give one result: columns in parallel, rows in chunks.
TEST(FrameRank, SerialEqualsParallel) {
  const std::uint64_t n = 70000;
  std::vector<double> a(n), b(n), c(n);
  std::vector<std::int64_t> d(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    a[i] = static_cast<double>((i * 7919) % 1013);
    b[i] = static_cast<double>((i * 104729) % 97) - 40.5;
    c[i] = static_cast<double>(i % 5);
    d[i] = static_cast<std::int64_t>((i * 31) % 211);
  }
  const DataFrame f = frame_of({{"a", floats(a)}, {"b", floats(b)}, {"c", floats(c)}, {"d", ints(d)}});
  for (const char* method : {"average", "min", "max", "first", "dense"}) {
    auto serial = [&](auto run) {
      WorkerCountGuard one(1);
      return run();
    };
    auto parallel = [&](auto run) {
      ParallelGuard four(4);
      return run();
    };
    auto cols = [&] { return frame_rank_columns(f, method, false, "keep", false); };
    auto rows = [&] { return frame_rank_rows(f, method, true, "keep", false); };
    const DataFrame serial_cols = serial(cols);
    const DataFrame serial_rows = serial(rows);
    const DataFrame parallel_cols = parallel(cols);
    // "dense" ranks rows one by one on the calling thread.
    const DataFrame parallel_rows = std::string(method) == "dense" ? rows() : parallel(rows);
    expect_same_frames(serial_cols, parallel_cols);
    expect_same_frames(serial_rows, parallel_rows);
  }
}

TEST(SeriesRank, KeepsIndexAndName) {
  const DataFrame f = frame_of({{"a", ints({5, 4})}});
  const Series s = series_new_named_str("v", index::index_clone(f.index), ints({5, 4}));
  const Series r = series_rank(s, "first", true, "keep", false);
  EXPECT_EQ(testing::values_of(r), "2,1");
  EXPECT_EQ(testing::labels_of(r), "0,1");
  EXPECT_EQ(testing::index_texts(r.index), testing::index_texts(s.index));
}

}  // namespace rank_test_local
}  // namespace
}  // namespace qv::frame
