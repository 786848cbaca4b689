#include "frame/groupby/dense_key_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/group_counts_test_support.h"

namespace qv::frame {
namespace {
namespace dense_key_ids_test_local {

using testing::floats;
using testing::frame_of;
using testing::ints;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The serial coding: present slots ascending, or by first row.
std::vector<std::uint64_t> serial_order(const std::vector<std::int64_t>& keys, std::int64_t minimum,
                                        std::uint64_t span, bool sort) {
  std::vector<std::uint64_t> first(span, std::numeric_limits<std::uint64_t>::max());
  std::vector<std::uint64_t> order;
  for (std::uint64_t r = 0; r < keys.size(); ++r) {
    const auto s = static_cast<std::uint64_t>(keys[r] - minimum);
    if (first[s] == std::numeric_limits<std::uint64_t>::max()) {
      first[s] = r;
      order.push_back(s);
    }
  }
  if (sort) std::sort(order.begin(), order.end());
  return order;
}

std::uint64_t id_at(const dense::DenseIdsView& ids, std::uint64_t r) {
  if (!ids.u16.empty()) return ids.u16[r];
  if (!ids.u32.empty()) return ids.u32[r];
  return ids.u64[r];
}

struct Shape {
  std::string what;
  std::uint64_t rows;
  std::int64_t minimum;
  std::uint64_t span;
  int width;  // bytes per id
};

TEST(DenseKeyIdsTest, IdsAndOrderMatchTheSerialCodingInEveryWidth) {
  const std::vector<Shape> shapes = {
      {"few rows", 50, -3, 7, 2},
      {"row ranges, narrow ids", 200'000, 1'000, 1'000, 2},
      {"row ranges, a full 16-bit span", 300'000, 0, 0x10000, 2},
      {"32-bit ids", 150'000, -40'000, 70'000, 4},
      {"ids near the ends of Int64", 100'000, std::numeric_limits<std::int64_t>::max() - 99, 100, 2},
  };
  std::mt19937_64 rng(5);
  for (const Shape& s : shapes) {
    std::vector<std::int64_t> keys(s.rows);
    // Slot 0 and the last slot present, so the span is what the shape says.
    for (auto& k : keys) k = s.minimum + static_cast<std::int64_t>(rng() % s.span);
    keys.front() = s.minimum;
    keys.back() = s.minimum + static_cast<std::int64_t>(s.span - 1);
    for (const bool sort : {true, false}) {
      SCOPED_TRACE(s.what + (sort ? " sorted" : " unsorted"));
      const DenseKeyIds coded = dense_int_key_ids(keys, s.minimum, s.span, sort);
      EXPECT_EQ(!coded.ids.u16.empty(), s.width == 2);
      EXPECT_EQ(!coded.ids.u32.empty(), s.width == 4);
      bool same = true;
      for (std::uint64_t r = 0; r < s.rows && same; ++r)
        same = id_at(coded.ids, r) == static_cast<std::uint64_t>(keys[r] - s.minimum);
      EXPECT_TRUE(same);
      EXPECT_EQ(coded.order, serial_order(keys, s.minimum, s.span, sort));
    }
  }
}

bool same_bits(const Column& a, const Column& b) {
  const auto x = columnar::column_f64_slice(a);
  const auto y = columnar::column_f64_slice(b);
  if (!x || !y || x->size() != y->size()) return false;
  return std::memcmp(x->data(), y->data(), x->size() * sizeof(double)) == 0;
}

// Reducing over these ids gives the dense key path's sums bit for bit.
TEST(DenseKeyIdsTest, SumsOverTheIdsEqualTheGroupedSumsBitForBit) {
  const std::uint64_t rows = 250'000;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  std::vector<std::int64_t> keys(rows);
  std::vector<double> a(rows), b(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    keys[r] = static_cast<std::int64_t>(rng() % 900) * 3 - 50;
    a[r] = value(rng);
    b[r] = r % 97 == 0 ? kNaN : value(rng) * 1e-9;
  }
  const DataFrame df = frame_of({{"k", ints(keys)}, {"a", floats(a)}, {"b", floats(b)}});
  const std::int64_t minimum = *std::min_element(keys.begin(), keys.end());
  const auto span = static_cast<std::uint64_t>(*std::max_element(keys.begin(), keys.end()) - minimum + 1);
  const std::vector<const Column*> columns = {frame_column(df, "a"), frame_column(df, "b")};
  for (const bool sort : {true, false}) {
    SCOPED_TRACE(sort ? "sorted" : "unsorted");
    const DataFrame want = groupby_sum(frame_groupby(df, {"k"}, true, sort, true));
    const DenseKeyIds coded = dense_int_key_ids(keys, minimum, span, sort);
    const std::vector<Column> got = aggregate_columns_over_ids(columns, coded.ids, rows, span, coded.order, "sum");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(same_bits(got[0], *frame_column_at(want, 0)));
    EXPECT_TRUE(same_bits(got[1], *frame_column_at(want, 1)));
    const auto labels = index::index_values_slice(want.index);
    ASSERT_EQ(labels.size(), coded.order.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
      EXPECT_EQ(labels[i].as_int64(), minimum + static_cast<std::int64_t>(coded.order[i])) << i;
  }
}

}  // namespace dense_key_ids_test_local
}  // namespace
}  // namespace qv::frame
