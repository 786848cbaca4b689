#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "frame/select/gather_rows.h"
#include "frame/select/row_slices.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace gather_rows_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using types::IndexLabel;
using Ints = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

TEST(GatherRows, MaskOnARangeIndexGivesInt64Labels) {
  DataFrame src = frame_of({{"a", ints({5, 6, 7})}, {"b", ints({8, 9, 10})}});
  src.index.set_name(LabelName{"r", std::nullopt});
  const std::uint8_t mask[] = {1, 0, 1};
  const DataFrame out = frame_rows_by_mask(src, mask);
  EXPECT_EQ(index_texts(out.index), (Texts{"0", "2"}));
  EXPECT_EQ(column_values(out, 1), (Ints{8, 10}));
  EXPECT_EQ(out.index.name()->text, "r");
  const std::uint64_t positions[] = {0, 2};
  const DataFrame gathered = frame_gather_rows(src, positions);
  EXPECT_FALSE(gathered.index.range_span().has_value());
  EXPECT_EQ(index::index_dtype_name(gathered.index), "int64");
  EXPECT_EQ(index_texts(gathered.index), (Texts{"0", "2"}));
}

TEST(GatherRows, IndexRoutesKeepZoneNameAndMultiIndexRows) {
  const std::int64_t hour = 3'600'000'000'000;
  DataFrame zoned = frame_of({{"a", ints({1, 2, 3, 4})}});
  zoned.index = index::index_with_tz(*index::index_from_datetime_range(0, hour, 4), "Europe/Paris");
  zoned.index.set_name(LabelName{"when", std::nullopt});
  zoned.row_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("c"), IndexLabel::utf8("d")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3), IndexLabel::int64(4)}});
  const std::uint64_t positions[] = {1, 3};
  const DataFrame out = frame_gather_rows(zoned, positions);
  EXPECT_EQ(out.index.tz(), std::optional<std::string>("Europe/Paris"));
  EXPECT_EQ(out.index.name()->text, "when");
  EXPECT_EQ(types::label_to_string(out.index.labels().label_at(1)),
            types::label_to_string(zoned.index.labels().label_at(3)));
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), (Texts{"b", "d"}));
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 1), (Texts{"2", "4"}));
  EXPECT_EQ(column_values(out, 0), (Ints{2, 4}));

  // Typed Int64 labels: one row of eight kept reads the labels without building them.
  DataFrame typed = frame_of({{"a", ints({0, 1, 2, 3, 4, 5, 6, 7})}});
  typed.index = index::index_from_int64_vec({70, 71, 72, 73, 74, 75, 76, 77});
  const std::uint64_t one[] = {6};
  EXPECT_EQ(index_texts(frame_gather_rows(typed, one).index), (Texts{"76"}));
}

TEST(GatherRows, EmptyPositionsKeepColumnsAndDtypes) {
  DataFrame src = frame_of({{"a", ints({1, 2})}, {"a", columnar::column_from_f64_vec({0.5, 1.5})}});
  src.allows_duplicate_labels = false;
  const DataFrame out = frame_gather_rows(src, {});
  EXPECT_EQ(frame_row_count(out), 0u);
  EXPECT_EQ(testing::names_of(out), (NameList{"a", "a"}));
  EXPECT_EQ(testing::kind_at(out, 0), types::DTypeKind::Int64);
  EXPECT_EQ(testing::kind_at(out, 1), types::DTypeKind::Float64);
  EXPECT_FALSE(out.allows_duplicate_labels);
}

TEST(GatherRows, StrayPositionIsABrokenInvariant) {
  const DataFrame src = frame_of({{"a", ints({1, 2})}});
  const std::uint64_t positions[] = {0, 2};
  EXPECT_THROW(frame_gather_rows(src, positions), qv::Panic);
}

TEST(GatherRows, ColumnsSplitFromTwoColumnsAndAQuarterMillionCells) {
  const auto& gate = columnar::column_fan_out::kTakeRows;
  const std::uint64_t pool = columnar::worker_pool_size();
  const auto workers = [&](std::uint64_t columns, std::uint64_t rows) {
    return columnar::column_fan_out_workers(columns, rows, gate.cell_threshold, gate.max_workers);
  };
  EXPECT_EQ(workers(1, 1'000'000), 1u);
  EXPECT_EQ(workers(2, 1'000'000), std::min<std::uint64_t>(2, pool));
  EXPECT_EQ(workers(2, 131'071), 1u);
  EXPECT_EQ(workers(2, 131'072), std::min<std::uint64_t>(2, pool));
  EXPECT_EQ(workers(1000, 1'000), std::min<std::uint64_t>(64, pool));

  // Above the gate the split gather agrees with a plain loop, column by column.
  const std::uint64_t n = 200'000;
  std::vector<std::int64_t> a(n), b(n), c(n);
  std::iota(a.begin(), a.end(), 0);
  for (std::uint64_t i = 0; i < n; ++i) b[i] = static_cast<std::int64_t>(i * 7), c[i] = -static_cast<std::int64_t>(i);
  const DataFrame src = frame_of({{"a", ints(a)}, {"b", ints(b)}, {"c", ints(c)}});
  std::mt19937_64 rng(7);
  std::vector<std::uint8_t> mask(n);
  for (auto& m : mask) m = (rng() % 3 == 0) ? 1 : 0;
  const DataFrame out = frame_rows_by_mask(src, mask);
  std::vector<std::uint64_t> kept;
  for (std::uint64_t i = 0; i < n; ++i)
    if (mask[i] != 0) kept.push_back(i);
  const auto got_a = column_values(out, 0), got_b = column_values(out, 1), got_c = column_values(out, 2);
  ASSERT_EQ(got_a.size(), kept.size());
  for (std::uint64_t k = 0; k < kept.size(); ++k) {
    ASSERT_EQ(got_a[k], a[kept[k]]);
    ASSERT_EQ(got_b[k], b[kept[k]]);
    ASSERT_EQ(got_c[k], c[kept[k]]);
  }
  EXPECT_EQ(index::index_len(out.index), kept.size());
}

}  // namespace gather_rows_test_local
}  // namespace
}  // namespace qv::frame
