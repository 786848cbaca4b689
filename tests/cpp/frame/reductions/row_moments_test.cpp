// Row skewness and kurtosis on the dense path and the generic gathering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/reductions/row_moments.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace row_moments_test_local {

using namespace testing;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

std::vector<double> numbers(const Series& s) {
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(s.values)) out.push_back(v.is_missing() ? kNaN : v.as_f64());
  return out;
}

// Columns given row by row.
DataFrame by_rows(const std::vector<std::vector<double>>& rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::size_t c = 0; c < rows.front().size(); ++c) {
    std::vector<double> col;
    for (const auto& r : rows) col.push_back(r[c]);
    pairs.emplace_back("c" + std::to_string(c), floats(col));
  }
  return frame_of(std::move(pairs));
}

TEST(RowMoments, SkewAndKurtOfDenseRows) {
  struct Case {
    std::vector<double> row;
    double skew;
    double kurt;
  };
  const std::vector<Case> cases{
      {{1, 2, 3, 10}, 1.763632614803888, 3.2280000000000015},
      {{5, 5, 5, 5}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const DataFrame f = by_rows({c.row});
    EXPECT_NEAR(numbers(frame_row_skew(f))[0], c.skew, 1e-12);
    EXPECT_NEAR(numbers(frame_row_kurt(f))[0], c.kurt, 1e-12);
  }
  // Three values: skewness 0 (m3 = 0), kurtosis missing; two: both missing.
  const DataFrame three = by_rows({{1, 2, 3}});
  EXPECT_EQ(numbers(frame_row_skew(three))[0], 0.0);
  EXPECT_EQ(values_of(frame_row_kurt(three)), "NaN");
  EXPECT_EQ(values_of(frame_row_skew(by_rows({{1, 2}, {3, 9}}))), "NaN,NaN");
}

TEST(RowMoments, GenericGatheringAgreesWithTheDensePath) {
  const DataFrame dense = frame_of({{"a", ints({1, 4, 2})}, {"b", floats({2, 0, 2})}, {"c", floats({3, 1, 2})},
                                    {"d", floats({10, 7, 2})}});
  // Same values, but one more row with a missing cell moves every row off the dense path.
  const DataFrame gapped = frame_of({{"a", ints({1, 4, 2, 1})}, {"b", floats({2, 0, 2, kNaN})},
                                     {"c", floats({3, 1, 2, 5})}, {"d", floats({10, 7, 2, 9})}});
  for (auto entry : {frame_row_skew, frame_row_kurt}) {
    const std::vector<double> d = numbers(entry(dense));
    const std::vector<double> g = numbers(entry(gapped));
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], g[i]) << i;
  }
  // Three values left in the gapped row: a skewness, no kurtosis.
  EXPECT_FALSE(std::isnan(numbers(frame_row_skew(gapped))[3]));
  EXPECT_TRUE(std::isnan(numbers(frame_row_kurt(gapped))[3]));
  const DataFrame empty_row = frame_of({{"a", floats({kNaN})}, {"b", floats({kNaN})}, {"c", floats({kNaN})}});
  EXPECT_EQ(values_of(frame_row_skew(empty_row)), "NaN");
}

}  // namespace row_moments_test_local
}  // namespace
}  // namespace qv::frame
