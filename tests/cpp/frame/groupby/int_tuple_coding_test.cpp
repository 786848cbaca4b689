// Several Int64 keys coded straight into group ids: the dense gate and the several-key
// column path must give, bit for bit, what the first-appearance coding gives, on dense
// and sparse tables, serially and over row ranges on workers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "groupby_test_support.h"
#include "index/multi_index.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {
namespace int_tuple_coding_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;

FrameGrouping grouping_of(const DataFrame& frame, bool sort) {
  return frame_groupby(frame, {"a", "b"}, true, sort, true);
}

// Keys a in [0, a_span) and b in [b_min, b_min + b_span), both in steps of `step`;
// x Float64, n Int64.
DataFrame key_frame(std::uint64_t rows, std::int64_t a_span, std::int64_t b_min, std::int64_t b_span,
                    std::int64_t step, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int64_t> a(0, (a_span - 1) / step), b(0, (b_span - 1) / step), n(-1000, 1000);
  std::normal_distribution<double> x(1.0, 1e6);
  std::vector<std::int64_t> av, bv, nv;
  std::vector<double> xv;
  for (std::uint64_t r = 0; r < rows; ++r) {
    av.push_back(a(rng) * step);
    bv.push_back(b_min + b(rng) * step);
    xv.push_back(x(rng));
    nv.push_back(n(rng));
  }
  return frame_of({{"b", ints(bv)}, {"x", floats(xv)}, {"a", ints(av)}, {"n", ints(nv)}});
}

// Cells as exact bit patterns (Float64 without missing cells) or exact texts.
std::vector<std::string> cell_texts(const Column& column) {
  std::vector<std::string> out;
  if (const auto f = columnar::column_f64_slice(column)) {
    for (const double v : *f) out.push_back(std::to_string(std::bit_cast<std::uint64_t>(v)));
    return out;
  }
  for (const types::Scalar& v : columnar::column_values(column)) {
    out.push_back(v.is(types::ScalarTag::Float64) ? fmt::format("{}", v.as_f64()) : types::scalar_to_string(v));
  }
  return out;
}

std::vector<std::vector<std::string>> level_texts(const MultiIndex& mi) {
  std::vector<std::vector<std::string>> out;
  for (std::uint64_t k = 0; k < index::multiindex_nlevels(mi); ++k) {
    out.push_back(index_texts(index::multiindex_level_index(mi, k)));
  }
  return out;
}

// The reference: groups numbered by first appearance, reduced by the same reducer.
struct Reference {
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> levels;
  DenseGroupIds groups;
};

Reference reference_of(const FrameGrouping& gb) {
  std::optional<FastGrouping> fast = dense_multi_key_grouping(gb);
  EXPECT_TRUE(fast.has_value());
  auto [index, mi] = dense_multi_key_index(gb, *fast);
  return Reference{index_texts(index), level_texts(mi), DenseGroupIds{fast->ids, fast->group_count, fast->order}};
}

struct Shape {
  const char* what;
  std::uint64_t rows;
  std::int64_t a_span, b_min, b_span, step;
};

// Dense tables keep the codes as ids; sparse ones (over 65,536 slots and four per
// group) are renumbered. 262,144 rows and more are coded over row ranges on workers.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = {
      {"dense serial", 3000, 10, -2, 5, 1},
      {"sparse serial", 5000, 300, -120, 250, 1},
      {"dense ranges", 270000, 40, 7, 30, 1},
      {"sparse ranges", 270000, 2000, -900, 2000, 50},
  };
  return s;
}

TEST(IntTupleCoding, DenseGateEqualsTheFirstAppearanceCodingBitForBit) {
  const std::vector<std::vector<AggPair>> requests = {
      {{"x", "sum"}},
      {{"x", "mean"}, {"x", "count"}},
      {{"x", "std"}, {"n", "mean"}},
      {{"x", "min"}, {"x", "first"}, {"x", "last"}, {"x", "kurt"}, {"x", "prod"}},
  };
  for (const Shape& s : shapes()) {
    const DataFrame frame = key_frame(s.rows, s.a_span, s.b_min, s.b_span, s.step, 11);
    for (const bool sort : {true, false}) {
      const FrameGrouping gb = grouping_of(frame, sort);
      const Reference ref = reference_of(gb);
      for (const auto& pairs : requests) {
        const std::string label = fmt::format("{}, sort {}, {}", s.what, sort, pairs.front().name);
        const auto out = groupby_dense_aggregate(gb, pairs);
        ASSERT_TRUE(out.has_value()) << label;
        EXPECT_EQ(index_texts(out->index), ref.labels) << label;
        ASSERT_TRUE(out->row_multiindex.has_value()) << label;
        EXPECT_EQ(level_texts(*out->row_multiindex), ref.levels) << label;
        std::vector<std::string> columns;
        for (const AggPair& p : pairs) {
          if (std::find(columns.begin(), columns.end(), p.column) == columns.end()) columns.push_back(p.column);
        }
        const NamedColumns want = dense_reduce_select(pairs, dense_group_reduce(frame, pairs, columns, ref.groups));
        ASSERT_EQ(names_of(*out).size(), want.size()) << label;
        for (std::size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(names_of(*out)[i], want[i].first) << label;
          EXPECT_EQ(cell_texts(*frame_column_at(*out, i)), cell_texts(want[i].second)) << label << " " << i;
        }
      }
    }
  }
}

TEST(IntTupleCoding, SeveralKeyColumnPathEqualsTheKernelsOverFirstAppearanceIds) {
  for (const Shape& s : shapes()) {
    const DataFrame frame = key_frame(s.rows, s.a_span, s.b_min, s.b_span, s.step, 23);
    for (const bool sort : {true, false}) {
      const FrameGrouping gb = grouping_of(frame, sort);
      const Reference ref = reference_of(gb);
      for (const char* name : {"sum", "mean", "max", "median"}) {
        const std::string label = fmt::format("{}, sort {}, {}", s.what, sort, name);
        const auto out = aggregate_multi_key(gb, {"x", "n"}, name);
        ASSERT_TRUE(out.has_value()) << label;
        EXPECT_EQ(index_texts(out->index), ref.labels) << label;
        ASSERT_TRUE(out->row_multiindex.has_value()) << label;
        EXPECT_EQ(level_texts(*out->row_multiindex), ref.levels) << label;
        EXPECT_EQ(cell_texts(*frame_column_at(*out, 0)), cell_texts(dense_column_kernel(frame, name, ref.groups, "x")))
            << label;
        EXPECT_EQ(cell_texts(*frame_column_at(*out, 1)), cell_texts(dense_column_kernel(frame, name, ref.groups, "n")))
            << label;
      }
    }
  }
}

// From 2^20 rows the key's minimum and span come from row ranges on workers.
TEST(IntTupleCoding, KeySpanOverRowRangesMergesEveryRange) {
  const std::size_t rows = (std::size_t{1} << 20) + 12345;
  std::vector<std::int64_t> values(rows);
  for (std::size_t i = 0; i < rows; ++i) values[i] = static_cast<std::int64_t>(i % 97) - 40;
  values[3] = 500;          // the maximum in the first range
  values[rows - 2] = -700;  // the minimum in the last range
  const auto span = i64_key_min_span(values, 1201);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->first, -700);
  EXPECT_EQ(span->second, 1201u);
  // One slot short of the span, and a key wide only across two ranges.
  EXPECT_FALSE(i64_key_min_span(values, 1200).has_value());
  values[rows - 2] = 0;
  values[3] = 10'000'000;
  values[rows - 1] = -10'000'000;
  EXPECT_FALSE(i64_key_min_span(values, std::uint64_t{1} << 24).has_value());
  EXPECT_EQ(i64_key_min_span(values, 20'000'001), (std::pair<std::int64_t, std::uint64_t>{-10'000'000, 20'000'001}));
}

}  // namespace int_tuple_coding_test_local
}  // namespace
}  // namespace qv::frame
