#include <gtest/gtest.h>

#include <cmath>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/missing/numeric_fills.h"
#include "frame/missing/valid_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::error_of;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::Scalar;

std::vector<double> floats_of(const DataFrame& f, std::uint64_t j) {
  const auto v = columnar::column_f64_with_validity(*frame_column_at(f, j));
  std::vector<double> out(v->values.begin(), v->values.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!columnar::validity_is_valid(*v->validity, i)) out[i] = kNaN;
  }
  return out;
}

// NaN-aware equality.
::testing::AssertionResult same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && std::abs(a[i] - b[i]) > 1e-12)) {
      return ::testing::AssertionFailure() << "row " << i << ": " << a[i] << " vs " << b[i];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(NumericFills, InterpolateLimitsAndAreas) {
  const DataFrame f = frame_of({{"a", columnar::column_from_f64_vec({kNaN, 0.0, kNaN, kNaN, kNaN, 4.0, kNaN, kNaN})}});
  using V = std::vector<double>;
  auto run = [&](std::optional<std::uint64_t> limit, LimitDirection d, LimitArea a) {
    return floats_of(frame_interpolate_linear(f, 0, limit, d, a), 0);
  };
  EXPECT_TRUE(same(run(std::nullopt, LimitDirection::Forward, LimitArea::Any), V{kNaN, 0, 1, 2, 3, 4, 4, 4}));
  EXPECT_TRUE(same(run(1, LimitDirection::Forward, LimitArea::Any), V{kNaN, 0, 1, kNaN, kNaN, 4, 4, kNaN}));
  EXPECT_TRUE(same(run(1, LimitDirection::Both, LimitArea::Any), V{0, 0, 1, kNaN, 3, 4, 4, kNaN}));
  EXPECT_TRUE(same(run(std::nullopt, LimitDirection::Backward, LimitArea::Outside), V{0, 0, kNaN, kNaN, kNaN, 4, kNaN, kNaN}));
  EXPECT_TRUE(same(run(std::nullopt, LimitDirection::Both, LimitArea::Inside), V{kNaN, 0, 1, 2, 3, 4, kNaN, kNaN}));
}

TEST(NumericFills, PctChangeAndRefusal) {
  const DataFrame f = frame_of({{"a", ints({1, 2, 4, 8})}, {"b", columnar::column_from_f64_vec({2, kNaN, 3, 6})}});
  using V = std::vector<double>;
  const DataFrame fwd = frame_pct_change(f, 1, FillDirection::Forward, std::nullopt, 0);
  EXPECT_TRUE(same(floats_of(fwd, 0), V{kNaN, 1, 1, 1}));
  EXPECT_TRUE(same(floats_of(fwd, 1), V{kNaN, 0, 0.5, 1}));
  EXPECT_TRUE(same(floats_of(frame_pct_change(f, -2, FillDirection::None, std::nullopt, 0), 0), V{-0.75, -0.75, kNaN, kNaN}));
  EXPECT_TRUE(same(floats_of(frame_pct_change(f, 1, FillDirection::None, std::nullopt, 1), 1), V{1, kNaN, -0.25, -0.25}));
  const DataFrame text = frame_of({{"t", columnar::column_from_scalars({Scalar::utf8("x")})}});
  EXPECT_EQ(error_of([&] { frame_pct_change(text, 1, FillDirection::None, std::nullopt, 0); }),
            "compatibility gate rejected operation: cannot compute pct_change of column 't' with dtype object");
}

TEST(ValidIndex, FirstAndLastRowsWithAValue) {
  const DataFrame f = frame_of({{"a", columnar::column_from_f64_vec({kNaN, kNaN, 1.0, kNaN})},
                                {"b", columnar::column_from_scalars({Scalar::null(), Scalar::utf8("x"),
                                                                     Scalar::null(), Scalar::null()})}});
  EXPECT_EQ(frame_first_valid_index(f)->as_int64(), 1);
  EXPECT_EQ(frame_last_valid_index(f)->as_int64(), 2);
  const DataFrame none = frame_of({{"a", columnar::column_from_f64_vec({kNaN, kNaN})}});
  EXPECT_FALSE(frame_first_valid_index(none).has_value());
  EXPECT_FALSE(frame_last_valid_index(none).has_value());
}

}  // namespace
}  // namespace qv::frame
