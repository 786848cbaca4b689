#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "columnar/storage/column_build.h"
#include "frame/model/row_ops.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::error_of;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::IndexLabel;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}

std::vector<std::int64_t> row_labels(const DataFrame& f) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index::index_values_slice(f.index)) out.push_back(l.as_int64());
  return out;
}

std::vector<std::uint64_t> sort_by(const DataFrame& f, std::vector<std::string> names, std::vector<int> up,
                                   NaPosition na) {
  std::unique_ptr<bool[]> flags(new bool[up.size() + 1]);
  for (std::size_t i = 0; i < up.size(); ++i) flags[i] = up[i] != 0;
  return frame_sort_positions(f, names, std::span<const bool>(flags.get(), up.size()), na);
}

TEST(FrameSort, KeysMixTypedAndRankedColumnsStably) {
  const DataFrame f = frame_of({{"t", texts({"b", "a", "b", "a", "c"})},
                                {"x", floats({2.0, kNaN, 1.0, 5.0, kNaN})},
                                {"n", ints({1, 1, 1, 1, 1})}});
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(sort_by(f, {"t", "x"}, {1, 1}, NaPosition::Last), (V{3, 1, 2, 0, 4}));
  EXPECT_EQ(sort_by(f, {"t", "x"}, {1, 0}, NaPosition::First), (V{1, 3, 0, 2, 4}));
  EXPECT_EQ(sort_by(f, {"x"}, {0}, NaPosition::First), (V{1, 4, 3, 0, 2}));
  EXPECT_EQ(sort_by(f, {"x"}, {0}, NaPosition::Last), (V{3, 0, 2, 1, 4}));
  // Equal keys keep row order in both directions.
  EXPECT_EQ(sort_by(f, {"n"}, {0}, NaPosition::Last), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(error_of([&] { sort_by(f, {"zz"}, {1}, NaPosition::Last); }),
            "compatibility gate rejected operation: column 'zz' not found");
}

TEST(FrameSort, LargeFloatColumnsMatchAStableReference) {
  // Large enough for the parallel radix split.
  const std::size_t n = (std::size_t{1} << 20) + 37;
  std::mt19937_64 rng(7);
  std::vector<double> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = static_cast<double>(rng() % 1000) - 500.0;
    b[i] = (rng() % 17 == 0) ? kNaN : static_cast<double>(rng() % 50);
  }
  const DataFrame f = frame_of({{"a", floats(a)}, {"b", floats(b)}});
  std::vector<std::uint64_t> expect(n);
  std::iota(expect.begin(), expect.end(), 0);
  std::stable_sort(expect.begin(), expect.end(), [&](std::uint64_t x, std::uint64_t y) {
    if (a[x] != a[y]) return a[x] > a[y];
    const bool mx = std::isnan(b[x]), my = std::isnan(b[y]);
    if (mx != my) return mx;  // missing first
    return !mx && b[x] < b[y];
  });
  EXPECT_EQ(sort_by(f, {"a", "b"}, {0, 1}, NaPosition::First), expect);
}

TEST(FrameSort, IndexAndMultiIndexOrders) {
  DataFrame f = frame_of({{"v", ints({1, 2, 3, 4})}});
  f.index = index::index_new({IndexLabel::float64(2.0), IndexLabel::float64(kNaN), IndexLabel::int64(1),
                              IndexLabel::float64(2.0)});
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(index_sort_positions(f.index, true, NaPosition::Last), (V{2, 0, 3, 1}));
  EXPECT_EQ(index_sort_positions(f.index, false, NaPosition::Last), (V{0, 3, 2, 1}));
  EXPECT_EQ(index_sort_positions(f.index, false, NaPosition::First), (V{1, 0, 3, 2}));
  const index::Index range = index::range_index_from_parts(10, 0, -2);
  EXPECT_EQ(index_sort_positions(range, false, NaPosition::Last), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(index_sort_positions(range, true, NaPosition::Last), (V{4, 3, 2, 1, 0}));

  const index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::utf8("b"), IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("a")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(0), IndexLabel::int64(1)}});
  // Typed labels: ties keep their order in both directions.
  const index::Index ints = index::index_from_int64_vec({3, 1, 3, 2});
  EXPECT_EQ(index_sort_positions(ints, true, NaPosition::Last), (V{1, 3, 0, 2}));
  EXPECT_EQ(index_sort_positions(ints, false, NaPosition::Last), (V{0, 2, 3, 1}));
  const index::Index stamps = index::index_from_datetime_ns({30, 10, 20});
  EXPECT_EQ(index_sort_positions(stamps, false, NaPosition::Last), (V{0, 2, 1}));
  const index::Index with_nat = index::index_from_datetime_ns({30, types::kNaT, 20});
  EXPECT_EQ(index_sort_positions(with_nat, true, NaPosition::Last), (V{2, 0, 1}));
  EXPECT_EQ(index_sort_positions(with_nat, true, NaPosition::First), (V{1, 2, 0}));

  const std::uint64_t level1[] = {1};
  const bool up[] = {true};
  EXPECT_EQ(multiindex_sort_positions(mi, level1, up, true, NaPosition::Last), (V{2, 3, 0, 1}));
  EXPECT_EQ(multiindex_sort_positions(mi, level1, up, false, NaPosition::Last), (V{2, 0, 3, 1}));
}

TEST(FrameSort, NSmallestKeepRules) {
  const DataFrame f = frame_of({{"a", floats({5, 1, 5, kNaN, 1, 3})}, {"b", ints({0, 1, 2, 3, 4, 5})}});
  using L = std::vector<std::int64_t>;
  EXPECT_EQ(row_labels(frame_nsmallest_first(f, 3, "a")), (L{1, 4, 5}));
  EXPECT_EQ(row_labels(frame_nsmallest_first(f, 10, "a")), (L{1, 4, 5, 0, 2}));
  EXPECT_EQ(row_labels(frame_nsmallest_keep(f, 1, "a", "last")), (L{4}));
  EXPECT_EQ(row_labels(frame_nsmallest_keep(f, 4, "a", "all")), (L{1, 4, 5, 0, 2}));
  EXPECT_EQ(row_labels(frame_nsmallest_keep(f, 0, "a", "all")), (L{}));
  const std::string cols[] = {"a", "b"};
  EXPECT_EQ(row_labels(frame_nsmallest_columns(f, 6, cols)), (L{1, 4, 5, 0, 2, 3}));
  EXPECT_EQ(error_of([&] { frame_nsmallest_keep(f, 1, "a", "most"); }),
            "compatibility gate rejected operation: nsmallest_keep: invalid keep='most', must be 'first', "
            "'last', or 'all'");
  EXPECT_EQ(error_of([&] { frame_nsmallest_keep(f, 1, "q", "last"); }),
            "compatibility gate rejected operation: nsmallest_keep: column 'q' not found");
}

}  // namespace
}  // namespace qv::frame
