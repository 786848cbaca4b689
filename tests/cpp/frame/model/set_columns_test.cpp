#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/model/set_columns.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::error_of;
using testing::ints;

std::int64_t first_value(const Column* c) { return (*columnar::column_i64_slice(*c))[0]; }

// Columns a, b, b over 2 rows; the first values are 1, 2, 3.
DataFrame abb() {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back("a", ints({1, 1}));
  pairs.emplace_back("b", ints({2, 2}));
  pairs.emplace_back("b", ints({3, 3}));
  return frame_from_store(index::default_range_index(2), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          {"a", "b", "b"}, std::nullopt);
}

TEST(SetColumn, ReplacesEveryNamesakeAndLeavesSourceAlone) {
  const DataFrame src = abb();
  DataFrame out = frame_set_column(src, "b", ints({9, 9}));
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"a", "b", "b"}));
  EXPECT_EQ(first_value(frame_column_at(out, 0)), 1);
  EXPECT_EQ(first_value(frame_column_at(out, 1)), 9);
  EXPECT_EQ(first_value(frame_column_at(out, 2)), 9);
  EXPECT_EQ(first_value(frame_column_at(src, 1)), 2);
  EXPECT_EQ(first_value(frame_column_at(src, 2)), 3);
}

TEST(SetColumn, AppendsNewNameAndExtendsColumnMultiIndex) {
  DataFrame src = abb();
  MultiIndex mi = index::multiindex_from_arrays(
      {{types::label_from_str("a"), types::label_from_str("b"), types::label_from_str("b")},
       {types::label_from_str("x"), types::label_from_str("y"), types::label_from_str("z")}});
  src.column_multiindex = index::multiindex_with_names(std::move(mi), {index::label_name_from_str("l0"), std::nullopt});
  src.allows_duplicate_labels = false;

  DataFrame out = frame_set_column_str(src, "c", ints({7, 8}));
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"a", "b", "b", "c"}));
  EXPECT_EQ(first_value(frame_column_at(out, 3)), 7);
  EXPECT_FALSE(out.allows_duplicate_labels);
  ASSERT_TRUE(out.column_multiindex.has_value());
  const MultiIndex& got = *out.column_multiindex;
  EXPECT_TRUE(types::label_eq(got.levels[0][3], types::label_from_str("c")));
  EXPECT_TRUE(types::label_eq(got.levels[1][3], types::label_from_str("")));
  ASSERT_TRUE(got.names[0].has_value());
  EXPECT_EQ(got.names[0]->text, "l0");
  EXPECT_EQ(frame_shape(src).second, 3u);
}

TEST(SetColumn, RangeNamesBecomeTexts) {
  DataFrame src = frame_from_store(index::default_range_index(1), std::nullopt,
                                   column_store_from_pairs({{"0", ints({1})}, {"1", ints({2})}}), {"0", "1"},
                                   std::nullopt);
  src.columns = column_labels_range(0, 2);
  DataFrame out = frame_set_column(src, "new", ints({3}));
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"0", "1", "new"}));
  EXPECT_EQ(first_value(frame_column_at(out, 2)), 3);
}

TEST(SetColumn, LengthMismatch) {
  const DataFrame src = abb();
  EXPECT_EQ(error_of([&] { frame_set_column(src, "a", ints({1, 2, 3})); }),
            "index length (2) does not match column length (3)");
  EXPECT_EQ(error_of([&] { frame_isetitem(src, 0, ints({1})); }), "index length (2) does not match column length (1)");
}

TEST(ISetItem, ReplacesOnlyThatPosition) {
  const DataFrame src = abb();
  DataFrame out = frame_isetitem(src, 2, ints({5, 5}));
  EXPECT_EQ(first_value(frame_column_at(out, 1)), 2);
  EXPECT_EQ(first_value(frame_column_at(out, 2)), 5);
  EXPECT_EQ(first_value(frame_column_at(src, 2)), 3);
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"a", "b", "b"}));

  try {
    frame_isetitem(src, 3, ints({5, 5}));
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::CompatibilityRejected);
    EXPECT_EQ(e.text(), "isetitem loc 3 out of bounds for width 3");
  }
}

TEST(ISetItem, StoreEntryAtCountsNamesakes) {
  // Column order b, a, b while the store holds a, b, b.
  DataFrame f = abb();
  f.columns = column_labels_from_names({"b", "a", "b"});
  const EagerParts& parts = frame_column_store(f);
  EXPECT_EQ(frame_store_entry_at(f, parts, 0), std::optional<std::uint64_t>(1));
  EXPECT_EQ(frame_store_entry_at(f, parts, 1), std::optional<std::uint64_t>(0));
  EXPECT_EQ(frame_store_entry_at(f, parts, 2), std::optional<std::uint64_t>(2));
  EXPECT_EQ(frame_store_entry_at(f, parts, 3), std::nullopt);

  f.columns = column_labels_from_names({"a", "b", "b", "q"});
  EXPECT_EQ(error_of([&] { frame_isetitem(f, 3, ints({0, 0})); }),
            "compatibility gate rejected operation: isetitem loc 3 has no stored column");
}

}  // namespace
}  // namespace qv::frame
