#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "columnar/compare/column_compare.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/frame_compare.h"
#include "frame/binary/series_compare.h"
#include "frame/model/frame_error.h"
#include "frame_test_support.h"
#include "index/index_build.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {
namespace compare_frame_test_local {

using testing::frame_of;
using testing::ints;
using types::Scalar;

std::vector<int> states(const Column& c) {
  std::vector<int> out;
  for (const auto& v : columnar::column_values(c)) out.push_back(v.is(types::ScalarTag::Bool) ? v.as_bool() : -1);
  return out;
}
std::vector<int> col(const DataFrame& f, std::uint64_t j) { return states(*frame_column_at(f, j)); }

using testing::names_of;
std::vector<std::string> rows_of(const DataFrame& f) { return testing::index_texts(f.index); }

Index text_index(std::vector<std::string> labels) {
  index::LabelVec v;
  for (auto& l : labels) v.push_back(types::IndexLabel::utf8(std::move(l)));
  return index::index_new(std::move(v));
}

DataFrame frame_on(Index index, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(std::move(index), std::nullopt, column_store_from_pairs(std::move(pairs)), std::move(names),
                          std::nullopt);
}

Series text_series(std::vector<std::string> labels, Column values) {
  return series_new(LabelName{"s", std::nullopt}, text_index(std::move(labels)), std::move(values));
}

using testing::rejection_of;

// The exact answer through 80-bit long double, which holds every int64 and double.
bool reference(std::int64_t a, double x, CompareOp op) {
  const long double l = static_cast<long double>(a);
  const long double r = static_cast<long double>(x);
  switch (op) {
    case CompareOp::Gt: return l > r;
    case CompareOp::Lt: return l < r;
    case CompareOp::Eq: return l == r;
    case CompareOp::Ne: return l != r;
    case CompareOp::Ge: return l >= r;
    case CompareOp::Le: return l <= r;
  }
  return false;
}

constexpr CompareOp kOps[] = {CompareOp::Gt, CompareOp::Lt, CompareOp::Eq, CompareOp::Ne, CompareOp::Ge, CompareOp::Le};


TEST(FrameCompare, ScalarKeepsColumnsAndRowsAndMissingCellsAreFalse) {
  const DataFrame f = frame_on(text_index({"r1", "r2", "r3"}),
                               {{"b", ints({1, 2, 3})}, {"a", columnar::column_from_f64_vec({1.0, std::nan(""), 9.0})}});
  const DataFrame lt = frame_compare_scalar(f, Scalar::float64(2.5), CompareOp::Lt);
  EXPECT_EQ(names_of(lt), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(rows_of(lt), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(col(lt, 0), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(col(lt, 1), (std::vector<int>{1, 0, 0}));
  const DataFrame ne = frame_compare_scalar(f, Scalar::int64(2), CompareOp::Ne);
  EXPECT_EQ(col(ne, 1), (std::vector<int>{1, 1, 1}));
  // An Int64 column with a missing row on the typed path.
  const DataFrame g = frame_of({{"m", columnar::column_from_scalars({Scalar::int64(5), Scalar::null()})}});
  EXPECT_EQ(col(frame_compare_scalar(g, Scalar::float64(4.5), CompareOp::Gt), 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(col(frame_compare_scalar(g, Scalar::float64(4.5), CompareOp::Ne), 0), (std::vector<int>{1, 1}));
}

TEST(FrameCompare, Int64AgainstNumbersIsExactAbove2Pow53) {
  const std::int64_t big = std::int64_t{1} << 53;
  const DataFrame f = frame_of({{"v", ints({big + 1, big, -(big + 1)})}});
  EXPECT_EQ(col(frame_compare_scalar(f, Scalar::float64(9007199254740992.0), CompareOp::Gt), 0),
            (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(col(frame_compare_scalar(f, Scalar::float64(9007199254740992.0), CompareOp::Eq), 0),
            (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(col(frame_compare_scalar(f, Scalar::int64(big + 1), CompareOp::Eq), 0), (std::vector<int>{1, 0, 0}));

  // The Series comparison with a scalar takes the same exact path.
  const Series s = series_new(LabelName{"v", std::nullopt}, index::default_range_index(3), ints({big + 1, big, -(big + 1)}));
  EXPECT_EQ(states(series_compare_op(s, Scalar::float64(9007199254740992.0), CompareOp::Gt).values),
            (std::vector<int>{1, 0, 0}));

  const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::int64_t> values = {lo, lo + 1, -big - 1, -3, -1, 0, 1, 2, 3, big - 1, big, big + 1, hi - 1, hi};
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> xs = {-inf, -9223372036854775808.0, -9007199254740994.0, -2.5, -0.0, 0.0, 0.5, 2.0,
                                  2.999, 9007199254740992.0, 9007199254740994.0, 9223372036854774784.0,
                                  9223372036854775808.0, inf};
  for (double x : xs) {
    for (CompareOp op : kOps) {
      const auto got = compare_i64_with_f64_exact(values, x, op);
      for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(got[i] != 0, reference(values[i], x, op))
            << values[i] << " " << columnar::compare_op_method_name(op) << " " << x;
    }
  }
}

TEST(FrameCompare, OrderedCategoricalColumnUsesCategoryOrderWithAScalar) {
  const Column c = columnar::column_from_codes_and_categories(
      {2, 0, -1}, CategoricalMeta{{Scalar::utf8("low"), Scalar::utf8("mid"), Scalar::utf8("high")}, true});
  const DataFrame f = frame_of({{"c", c}});
  EXPECT_EQ(col(frame_compare_scalar(f, Scalar::utf8("mid"), CompareOp::Gt), 0), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(rejection_of([&] { frame_compare_scalar(f, Scalar::utf8("zz"), CompareOp::Gt); }),
            "Invalid comparison between dtype=category and str");
  // Equality with a non-category is simply False.
  EXPECT_EQ(col(frame_compare_scalar(f, Scalar::utf8("zz"), CompareOp::Eq), 0), (std::vector<int>{0, 0, 0}));
}

TEST(FrameCompare, SameShapeColumnParallelEqualsColumnByColumn) {
  // 8 columns x 131072 rows reach the parallel gate of 1,048,576 cells.
  std::vector<std::pair<std::string, Column>> lp, rp;
  for (int c = 0; c < 8; ++c) {
    std::vector<std::int64_t> a(131072), b(131072);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<std::int64_t>((i * 7 + c) % 13);
      b[i] = static_cast<std::int64_t>((i * 5 + 2 * c) % 11);
    }
    lp.emplace_back("c" + std::to_string(c), ints(std::move(a)));
    rp.emplace_back("c" + std::to_string(c), ints(std::move(b)));
  }
  const DataFrame l = frame_of(std::move(lp));
  const DataFrame r = frame_of(std::move(rp));
  const DataFrame out = frame_ge(l, r);
  ASSERT_EQ(names_of(out), names_of(l));
  for (std::uint64_t j = 0; j < 8; ++j)
    EXPECT_EQ(col(out, j), states(columnar::column_compare(*frame_column_at(l, j), *frame_column_at(r, j), CompareOp::Ge)));
}

TEST(FrameCompare, SeriesAlongColumnsPairsLabelsWithNames) {
  const DataFrame f = frame_of({{"b", ints({1, 5})}, {"a", ints({2, 2})}});
  // Matching labels in order: column i meets value i.
  const DataFrame same = frame_compare_series(f, text_series({"b", "a"}, ints({1, 3})), CompareOp::Eq, 1);
  EXPECT_EQ(names_of(same), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(col(same, 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(col(same, 1), (std::vector<int>{0, 0}));
  // Otherwise the sorted union: [a, b], each with its own value.
  const DataFrame sorted = frame_compare_series(f, text_series({"a", "b"}, ints({2, 5})), CompareOp::Eq, 1);
  EXPECT_EQ(names_of(sorted), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(col(sorted, 0), (std::vector<int>{1, 1}));
  EXPECT_EQ(col(sorted, 1), (std::vector<int>{0, 1}));
  // A label that is no column and a column without a label: False, True under Ne.
  const Series extra = text_series({"a", "z"}, ints({2, 0}));
  const DataFrame eq = frame_compare_series(f, extra, CompareOp::Eq, 1);
  EXPECT_EQ(names_of(eq), (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_EQ(col(eq, 1), (std::vector<int>{0, 0}));
  EXPECT_EQ(col(eq, 2), (std::vector<int>{0, 0}));
  const DataFrame ne = frame_compare_series(f, extra, CompareOp::Ne, 1);
  EXPECT_EQ(col(ne, 1), (std::vector<int>{1, 1}));
  EXPECT_EQ(col(ne, 2), (std::vector<int>{1, 1}));
  // A missing value makes its column False everywhere.
  const DataFrame nan = frame_compare_series(
      f, text_series({"b", "a"}, columnar::column_from_f64_vec({std::nan(""), 2.0})), CompareOp::Le, 1);
  EXPECT_EQ(col(nan, 0), (std::vector<int>{0, 0}));
  EXPECT_EQ(col(nan, 1), (std::vector<int>{1, 1}));
}

TEST(FrameCompare, SeriesAlongRowsAddsTheSeriesOnlyRows) {
  const DataFrame f = frame_on(text_index({"r1", "r2"}), {{"x", ints({1, 2})}, {"y", ints({3, 4})}});
  const DataFrame out = frame_compare_series(f, text_series({"r2", "r3"}, ints({2, 0})), CompareOp::Ge, 0);
  EXPECT_EQ(rows_of(out), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(col(out, 0), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(col(out, 1), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(rejection_of([&] { frame_compare_series(f, text_series({"r1"}, ints({1})), CompareOp::Eq, 2); }),
            "axis must be 0 or 1, got 2");
}

TEST(FrameCompare, FramesInAnotherColumnOrderAlignOnTheSortedUnion) {
  const DataFrame l = frame_of({{"b", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame r = frame_of({{"a", ints({3, 0})}, {"b", ints({1, 9})}});
  const DataFrame out = frame_eq(l, r);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(col(out, 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(col(out, 1), (std::vector<int>{1, 0}));
  // Equal rows in another order: the joint rows.
  const DataFrame p = frame_on(text_index({"r2", "r1"}), {{"a", ints({1, 2})}});
  const DataFrame q = frame_on(text_index({"r1", "r2"}), {{"a", ints({2, 1})}});
  const DataFrame rows = frame_eq(p, q);
  EXPECT_EQ(rows_of(rows), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(col(rows, 0), (std::vector<int>{1, 1}));
}

TEST(FrameCompare, RepeatedColumnLabelsPairByPositionOrAreRefused) {
  const std::string refusal = "cannot reindex on an axis with duplicate labels";
  const DataFrame l = frame_on(text_index({"r1", "r2"}), {{"a", ints({1, 2})}, {"a", ints({10, 20})}});
  // Same labels, rows in another order: namesakes meet their own counterparts.
  const DataFrame r = frame_on(text_index({"r2", "r1"}), {{"a", ints({2, 0})}, {"a", ints({20, 10})}});
  const DataFrame out = frame_eq(l, r);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(col(out, 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(col(out, 1), (std::vector<int>{1, 1}));
  // Same rows: the in-place path, also by position.
  const DataFrame same = frame_lt(l, frame_on(text_index({"r1", "r2"}), {{"a", ints({5, 5})}, {"a", ints({5, 50})}}));
  EXPECT_EQ(col(same, 0), (std::vector<int>{1, 1}));
  EXPECT_EQ(col(same, 1), (std::vector<int>{0, 1}));
  // Labels that must be aligned and repeat.
  const DataFrame other = frame_on(text_index({"r1", "r2"}), {{"a", ints({1, 2})}, {"b", ints({1, 2})}});
  EXPECT_EQ(rejection_of([&] { frame_eq(l, other); }), refusal);
  EXPECT_EQ(rejection_of([&] { frame_compare_series(l, text_series({"a", "b"}, ints({1, 2})), CompareOp::Eq, 1); }),
            refusal);
  EXPECT_EQ(rejection_of([&] { frame_compare_series(other, text_series({"a", "a"}, ints({1, 2})), CompareOp::Eq, 1); }),
            refusal);
  // A Series whose labels match the repeated names one to one pairs by position.
  const DataFrame along = frame_compare_series(l, text_series({"a", "a"}, ints({1, 20})), CompareOp::Eq, 1);
  EXPECT_EQ(col(along, 0), (std::vector<int>{1, 0}));
  EXPECT_EQ(col(along, 1), (std::vector<int>{0, 1}));
}

}  // namespace compare_frame_test_local
}  // namespace
}  // namespace qv::frame
