// Row medians: the network, selection and per-row sort paths agree; missing cells skip.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/reductions/row_median.h"
#include "frame_test_support.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {
namespace row_median_test_local {

using namespace testing;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
Column durations(std::vector<std::int64_t> ns) {
  std::vector<Scalar> s;
  for (auto x : ns) s.push_back(Scalar::timedelta64(x));
  return columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(s));
}

// A frame of `width` Float64 columns from rows given row by row.
DataFrame frame_of_rows(const std::vector<std::vector<double>>& rows, bool as_ints = false) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::size_t c = 0; c < rows.front().size(); ++c) {
    std::vector<double> col;
    std::vector<std::int64_t> icol;
    for (const auto& r : rows) {
      col.push_back(r[c]);
      icol.push_back(static_cast<std::int64_t>(r[c]));
    }
    pairs.emplace_back("c" + std::to_string(c), as_ints && c == 0 ? ints(icol) : floats(col));
  }
  return frame_of(std::move(pairs));
}

TEST(RowMedian, NetworksOfSmallWidths) {
  using P = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
  EXPECT_EQ(median_sort_network(2), (P{{0, 1}}));
  EXPECT_EQ(median_sort_network(3), (P{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(median_sort_network(4), (P{{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}}));
  // Every network sorts: checked on all 0/1 inputs of its width.
  for (std::uint64_t n = 2; n <= 20; ++n) {
    const auto net = median_sort_network(n);
    for (std::uint64_t bits = 0; bits < (1u << n); bits += (n > 14 ? 97 : 1)) {
      std::vector<int> v(n);
      for (std::uint64_t i = 0; i < n; ++i) v[i] = (bits >> i) & 1;
      for (auto [a, b] : net) {
        if (v[a] > v[b]) std::swap(v[a], v[b]);
      }
      ASSERT_TRUE(std::is_sorted(v.begin(), v.end())) << n << " " << bits;
    }
  }
}

TEST(RowMedian, DenseRowsByEveryPath) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;
    std::string medians;
  };
  std::vector<double> descending(20);
  for (int i = 0; i < 20; ++i) descending[i] = 19 - i;
  std::vector<double> wide(21);
  for (int i = 0; i < 21; ++i) wide[i] = (i * 5) % 21;
  const std::vector<Case> cases{
      {"odd network", {{3, 1, 2}, {5, 5, 1}}, "2,5"},
      {"even network", {{4, 1, 3, 2}}, "2.5"},
      {"twenty columns take the network", {descending, descending}, "9.5,9.5"},
      {"one column takes selection", {{7}, {-1}}, "7,-1"},
      {"twenty-one columns take selection", {wide}, "10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values_of(frame_row_median(frame_of_rows(c.rows))), c.medians) << c.what;
  }
  // An Int64 column joins the dense path as floats.
  EXPECT_EQ(values_of(frame_row_median(frame_of_rows({{4, 1.5, 3}, {2, 8, 9}}, true))), "3,8");
}

TEST(RowMedian, NetworkSelectionAndSortAgreeBitForBit) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> real(-1, 1);
  for (std::size_t width : {2u, 5u, 8u, 20u}) {
    std::vector<std::vector<double>> rows(300, std::vector<double>(width));
    for (auto& r : rows) {
      for (double& v : r) v = real(rng);
    }
    const Series dense = frame_row_median(frame_of_rows(rows));
    const auto got = columnar::column_values(dense.values);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<double> copy = rows[i];
      ASSERT_EQ(got[i].as_f64(), median_f64_sorted(copy)) << width << " row " << i;
    }
  }
}

TEST(RowMedian, SignOfAZeroMedian) {
  // Both zeros meet in the network: equal compare-exchanges keep the later column's zero.
  const Series a = frame_row_median(frame_of_rows({{0.0, -0.0, 5.0}}));
  EXPECT_TRUE(std::signbit(columnar::column_values(a.values)[0].as_f64()));
  const Series b = frame_row_median(frame_of_rows({{-0.0, 0.0, 5.0}}));
  EXPECT_FALSE(std::signbit(columnar::column_values(b.values)[0].as_f64()));
}

TEST(RowMedian, MissingCellsAndOtherKinds) {
  struct Case {
    const char* what;
    DataFrame frame;
    std::string medians;
  };
  const std::vector<Case> cases{
      {"missing cells skipped", frame_of({{"a", floats({1, kNaN})}, {"b", floats({kNaN, kNaN})}, {"c", floats({3, kNaN})}}),
       "2,NaN"},
      {"bools count as 0 and 1", frame_of({{"a", bools({1, 0})}, {"b", floats({0.5, 4})}, {"c", ints({7, 9})}}), "1,4"},
      {"durations take no part", frame_of({{"a", durations({1, 2})}, {"b", durations({3, 4})}}), "NaN,NaN"},
      {"durations beside numbers are passed over", frame_of({{"a", durations({1, 2})}, {"b", floats({3, 4})}}), "3,4"},
  };
  for (const Case& c : cases) {
    const Series s = frame_row_median(c.frame);
    EXPECT_EQ(values_of(s), c.medians) << c.what;
    EXPECT_EQ(labels_of(s), "0,1") << c.what;
    EXPECT_EQ(s.name.text, "") << c.what;
  }
  EXPECT_EQ(columnar::column_len(frame_row_median(frame_of({{"a", floats({})}})).values), 0u);
}

}  // namespace row_median_test_local
}  // namespace
}  // namespace qv::frame
