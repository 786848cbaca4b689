#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/reshape/pivot_table_pair.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::ints;
using testing::text_buffer;

std::string column_cells(const DataFrame& f, std::uint64_t j) {
  std::vector<std::string> out;
  for (const types::Scalar& v : columnar::column_values(*frame_column_at(f, j))) out.push_back(testing::cell_text(v));
  return testing::joined(out);
}

DataFrame sample() {
  // Keys arrive unsorted, with one row missing its column key and one pair (y, 1) absent.
  return frame_of({{"k", text_buffer({"y", "x", "x", "y", "x"})},
                   {"c", columnar::column_from_f64_vec({2, 1, 2, 2, testing::kNaN})},
                   {"v", ints({10, 1, 2, 3, 100})}});
}

TEST(PivotTablePair, CellsAreGroupedBySortedKeysAndMissingWhereNoRowHoldsThePair) {
  const DataFrame sum = pivot_table_pair(sample(), "v", "k", "c", "sum");
  EXPECT_EQ(testing::index_texts(sum.index), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(testing::names_of(sum), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(column_cells(sum, 0), "1,NaN");
  EXPECT_EQ(column_cells(sum, 1), "2,13");
  ASSERT_TRUE(sum.index.name().has_value());
  EXPECT_EQ(sum.index.name()->text, "k");
  EXPECT_EQ(column_cells(pivot_table_pair(sample(), "v", "k", "c", "mean"), 1), "2,6.5");
  EXPECT_EQ(column_cells(pivot_table_pair(sample(), "v", "k", "c", "size"), 1), "1,2");
}

TEST(PivotTablePair, SpreadProductAndOrderAggregatesSkipMissingValues) {
  // Cell (y, 2) holds 10 and 3; cell (x, 2) holds 2 alone.
  const DataFrame f = sample();
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "var"), 1), "NaN,24.5");
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "std"), 1), fmt::format("NaN,{}", std::sqrt(24.5)));
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "prod"), 1), "2,30");
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "first"), 1), "2,10");
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "last"), 1), "2,3");
  EXPECT_EQ(column_cells(pivot_table_pair(f, "v", "k", "c", "last"), 0), "1,NaN");
  const DataFrame texts = frame_of({{"k", text_buffer({"x"})}, {"c", text_buffer({"p"})}, {"t", text_buffer({"a"})}});
  EXPECT_EQ(testing::rejection_of([&] { pivot_table_pair(texts, "t", "k", "c", "first"); }),
            "pivot_table: aggregation 'first' is not offered");
}

TEST(PivotTablePair, RefusesMissingColumnsAndUnknownAggregations) {
  EXPECT_EQ(testing::rejection_of([] { pivot_table_pair(sample(), "w", "k", "c", "sum"); }),
            "pivot_table: column 'w' not found");
  EXPECT_EQ(testing::rejection_of([] { pivot_table_pair(sample(), "v", "k", "c", "nunique"); }),
            "pivot_table: aggregation 'nunique' is not offered");
}

TEST(PivotTablePair, RowsSortByTheirLabels) {
  DataFrame f = frame_from_store(index::index_new({types::IndexLabel::int64(3), types::IndexLabel::int64(1)}),
                                 std::nullopt,
                                 column_store_from_pairs({{"a", ints({30, 10})}}), {"a"}, std::nullopt);
  const DataFrame sorted = frame_sort_rows_by_index(f, true);
  EXPECT_EQ(testing::index_texts(sorted.index), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(testing::column_values(sorted, 0), (std::vector<std::int64_t>{10, 30}));
}

}  // namespace
}  // namespace qv::frame
