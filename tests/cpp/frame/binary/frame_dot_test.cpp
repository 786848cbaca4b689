#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dot_kernel/cpu_features.h"
#include "frame/binary/frame_dot.h"
#include "frame_misc_test_support.h"

namespace qv::frame {
namespace {
namespace frame_dot_test_local {

using misc_testing::float_values;
using misc_testing::floats;
using misc_testing::frame_on;
using misc_testing::int_labels;
using testing::names_of;
using testing::rejection_of;
using misc_testing::row_texts;
using misc_testing::same_floats;
using misc_testing::scalars;
using misc_testing::text_labels;
using testing::frame_of;
using testing::ints;
using testing::kInf;
using testing::kNaN;
using types::DTypeKind;
using types::Scalar;

// Restores the pooled path and the vector kernels when a test ends.
struct PathGuard {
  ~PathGuard() {
    dot_test_hooks::force_fallback(false);
    dot::test_hooks::force_portable(false);
  }
};

// self 2 x 3 with columns a, b, c; other 3 x 2 over rows a, b, c.
DataFrame left_2x3() {
  return frame_on(text_labels({"r0", "r1"}), {{"a", floats({1, 4})}, {"b", floats({2, 5})}, {"c", floats({3, 6})}});
}
DataFrame right_3x2(index::LabelVec rows) {
  return frame_on(std::move(rows), {{"x", floats({1, 0, 2})}, {"y", ints({-1, 3, 1})}});
}

std::vector<std::vector<double>> all_values(const DataFrame& f) {
  std::vector<std::vector<double>> out;
  for (std::uint64_t j = 0; j < frame_shape(f).second; ++j) out.push_back(float_values(f, j));
  return out;
}

TEST(FrameDot, SmallProductOnBothPaths) {
  PathGuard guard;
  for (bool fallback : {false, true}) {
    dot_test_hooks::force_fallback(fallback);
    const DataFrame r = frame_dot(left_2x3(), right_3x2(text_labels({"a", "b", "c"})));
    EXPECT_EQ(row_texts(r), (std::vector<std::string>{"r0", "r1"})) << fallback;
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"x", "y"})) << fallback;
    EXPECT_TRUE(frame_column_at(r, 1)->dtype().is(DTypeKind::Float64));
    EXPECT_TRUE(same_floats(float_values(r, 0), {7.0, 16.0})) << fallback;
    EXPECT_TRUE(same_floats(float_values(r, 1), {8.0, 17.0})) << fallback;
  }
}

TEST(FrameDot, LabelsPairByPositionReorderOrRefuse) {
  // Other's rows as a permutation of self's columns: the rows are paired by label.
  const DataFrame permuted = frame_on(text_labels({"c", "a", "b"}), {{"x", floats({2, 1, 0})}, {"y", ints({1, -1, 3})}});
  const DataFrame r = frame_dot(left_2x3(), permuted);
  EXPECT_TRUE(same_floats(float_values(r, 0), {7.0, 16.0}));
  EXPECT_TRUE(same_floats(float_values(r, 1), {8.0, 17.0}));
  PathGuard guard;
  dot_test_hooks::force_fallback(true);
  EXPECT_TRUE(same_floats(float_values(frame_dot(left_2x3(), permuted), 0), {7.0, 16.0}));
  dot_test_hooks::force_fallback(false);

  // Other label sets are refused; by position they still multiply.
  const DataFrame apart = right_3x2(int_labels({0, 1, 2}));
  EXPECT_EQ(rejection_of([&] { frame_dot(left_2x3(), apart); }), "matrices are not aligned");
  EXPECT_TRUE(same_floats(float_values(frame_dot(left_2x3(), apart, DotPairing::ByPosition), 0), {7.0, 16.0}));
  // A repeated label cannot be paired once the orders differ.
  EXPECT_EQ(rejection_of([&] { frame_dot(left_2x3(), right_3x2(text_labels({"b", "a", "a"}))); }),
            "matrices are not aligned");
}

TEST(FrameDot, ShapeMismatchNamesBothCounts) {
  const DataFrame other = frame_on(int_labels({0, 1, 2, 3}), {{"x", floats({1, 2, 3, 4})}});
  EXPECT_EQ(rejection_of([&] { frame_dot(left_2x3(), other); }), "dot: self has 3 columns but other has 4 rows");
  EXPECT_EQ(rejection_of([&] { frame_dot(left_2x3(), other, DotPairing::ByPosition); }),
            "dot: self has 3 columns but other has 4 rows");
}

TEST(FrameDot, MissingAndNonNumericValuesTakeTheFallbackAsNaN) {
  // A NaN in self's row 0 spoils row 0; a text in other's column y spoils column y.
  const DataFrame self = frame_on(int_labels({0, 1}), {{"a", floats({kNaN, 1})}, {"b", floats({1, 2})}});
  const DataFrame other = frame_on(text_labels({"a", "b"}),
                                   {{"x", floats({1, 1})},
                                    {"y", testing::objects({Scalar::utf8("t"), Scalar::float64(1)})},
                                    {"z", columnar::column_from_bool_vec({1, 0})}});
  const DataFrame r = frame_dot(self, other);
  EXPECT_TRUE(same_floats(float_values(r, 0), {kNaN, 3.0}));
  EXPECT_TRUE(same_floats(float_values(r, 1), {kNaN, kNaN}));
  EXPECT_TRUE(same_floats(float_values(r, 2), {kNaN, 1.0}));
  EXPECT_TRUE(columnar::column_values(*frame_column_at(r, 0))[0].is_missing());
  // An infinity takes the fallback too and gives IEEE results.
  const DataFrame inf = frame_on(int_labels({0}), {{"a", floats({kInf})}});
  const DataFrame one = frame_on(text_labels({"a"}), {{"x", floats({2})}});
  EXPECT_TRUE(same_floats(float_values(frame_dot(inf, one, DotPairing::ByPosition), 0), {kInf}));
}

TEST(FrameDot, EmptyDimensions) {
  // m = 0: zeros of n x p.
  const DataFrame no_columns = frame_on(int_labels({0, 1}), {});
  const DataFrame no_rows = frame_on({}, {{"x", floats({})}, {"y", ints({})}});
  const DataFrame zeros = frame_dot(no_columns, no_rows);
  EXPECT_EQ(frame_shape(zeros), (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
  EXPECT_TRUE(same_floats(float_values(zeros, 1), {0.0, 0.0}));
  // p = 0: self's rows, no columns.
  const DataFrame none = frame_dot(left_2x3(), frame_on(text_labels({"a", "b", "c"}), {}));
  EXPECT_EQ(frame_shape(none), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  EXPECT_EQ(row_texts(none), (std::vector<std::string>{"r0", "r1"}));
}

// n x m times m x p of uneven values, over a default range index on both sides' rows.
std::pair<DataFrame, DataFrame> operands(std::uint64_t n, std::uint64_t m, std::uint64_t p, bool int_right) {
  std::vector<std::pair<std::string, Column>> left, right;
  for (std::uint64_t k = 0; k < m; ++k) {
    std::vector<double> v(n);
    for (std::uint64_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<double>(i * 31 + k * 7)) * 1e3 / (1.0 + k);
    left.emplace_back(std::to_string(k), floats(std::move(v)));
  }
  for (std::uint64_t j = 0; j < p; ++j) {
    if (int_right) {
      std::vector<std::int64_t> v(m);
      for (std::uint64_t k = 0; k < m; ++k) v[k] = static_cast<std::int64_t>((k * 13 + j * 5) % 17) - 8;
      right.emplace_back("c" + std::to_string(j), ints(std::move(v)));
    } else {
      std::vector<double> v(m);
      for (std::uint64_t k = 0; k < m; ++k) v[k] = std::cos(static_cast<double>(k * 3 + j * 11)) / 3.0;
      right.emplace_back("c" + std::to_string(j), floats(std::move(v)));
    }
  }
  return {frame_of(std::move(left)), frame_of(std::move(right))};
}

TEST(FrameDot, PooledAndFallbackGiveTheSameBits) {
  PathGuard guard;
  // Odd sizes leave partial 4 x 4 blocks; the large case runs the fallback on workers.
  const std::uint64_t shapes[][3] = {{7, 5, 6}, {130, 33, 9}, {1031, 129, 11}};
  for (const auto& s : shapes) {
    for (bool int_right : {false, true}) {
      const auto [a, b] = operands(s[0], s[1], s[2], int_right);
      dot_test_hooks::force_fallback(false);
      const auto pooled = all_values(frame_dot(a, b, DotPairing::ByPosition));
      for (bool portable : {false, true}) {
        dot::test_hooks::force_portable(portable);
        dot_test_hooks::force_fallback(true);
        const auto fallback = all_values(frame_dot(a, b, DotPairing::ByPosition));
        dot_test_hooks::force_fallback(false);
        const auto pooled_again = all_values(frame_dot(a, b, DotPairing::ByPosition));
        ASSERT_EQ(pooled.size(), fallback.size());
        for (std::size_t j = 0; j < pooled.size(); ++j) {
          EXPECT_TRUE(same_floats(pooled[j], fallback[j])) << s[0] << " column " << j << " portable " << portable;
          EXPECT_TRUE(same_floats(pooled[j], pooled_again[j])) << s[0] << " column " << j;
        }
      }
      dot::test_hooks::force_portable(false);
    }
  }
}

TEST(FrameDot, SumsInIncreasingOrderWithoutFusedMultiplyAdd) {
  PathGuard guard;
  // 1e16 + 1 - 1e16 is 0 in order, 1 when reordered; 0.1 * 10 - 1 rounds the product first.
  const DataFrame self = frame_on(int_labels({0}), {{"a", floats({1e16})}, {"b", floats({1})}, {"c", floats({-1e16})},
                                                    {"d", floats({0.1})}, {"e", floats({-1})}});
  const DataFrame other = frame_on(text_labels({"a", "b", "c", "d", "e"}), {{"x", floats({1, 1, 1, 0, 0})},
                                                                           {"y", floats({0, 0, 0, 10, 1})}});
  for (bool fallback : {false, true}) {
    dot_test_hooks::force_fallback(fallback);
    const DataFrame r = frame_dot(self, other);
    EXPECT_EQ(float_values(r, 0)[0], 0.0) << fallback;
    EXPECT_EQ(float_values(r, 1)[0], 0.1 * 10 + -1.0) << fallback;
  }
}

TEST(FrameDot, KeepsSelfsRowsAndOthersColumnLabels) {
  DataFrame self = left_2x3();
  self.allows_duplicate_labels = false;
  DataFrame other = right_3x2(text_labels({"a", "b", "c"}));
  other.column_multiindex = index::multiindex_from_arrays({text_labels({"X", "Y"}), int_labels({1, 2})});
  const DataFrame r = frame_dot(self, other);
  EXPECT_FALSE(r.allows_duplicate_labels);
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*r.column_multiindex, 0), (std::vector<std::string>{"X", "Y"}));
}

}  // namespace frame_dot_test_local
}  // namespace
}  // namespace qv::frame
