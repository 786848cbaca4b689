#include <gtest/gtest.h>

#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_edit.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::column_values;
using testing::error_of;
using testing::frame_of;
using testing::ints;
using types::IndexLabel;

// a, b, a over 2 rows.
DataFrame aba() { return frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}, {"a", ints({5, 6})}}); }

TEST(ColumnEdit, WithoutTakesEveryNamesake) {
  const DataFrame src = aba();
  const DataFrame rest = frame_without_column(src, "a");
  EXPECT_EQ(frame_column_names_owned(rest), NameList{"b"});
  // The source keeps its columns.
  EXPECT_EQ(frame_column_names_owned(src), (NameList{"a", "b", "a"}));
  EXPECT_EQ(error_of([&] { frame_without_column(src, "zz"); }), "compatibility gate rejected operation: column 'zz' not found");
}

TEST(ColumnEdit, InsertChecksLengthThenDuplicatesThenPosition) {
  const DataFrame src = aba();
  EXPECT_EQ(error_of([&] { frame_insert_column(src, 9, "a", ints({1}), false); }),
            "index length (2) does not match column length (1)");
  EXPECT_EQ(error_of([&] { frame_insert_column(src, 9, "a", ints({1, 1}), false); }),
            "compatibility gate rejected operation: cannot insert a, already exists");
  EXPECT_EQ(error_of([&] { frame_insert_column(src, 4, "z", ints({1, 1}), false); }),
            "compatibility gate rejected operation: insert: loc 4 out of bounds for DataFrame with 3 columns");
  DataFrame strict = aba();
  strict.allows_duplicate_labels = false;
  EXPECT_EQ(error_of([&] { frame_insert_column(strict, 0, "q", ints({1, 1}), true); }),
            "compatibility gate rejected operation: Cannot specify 'allow_duplicates=True' when "
            "'self.flags.allows_duplicate_labels' is False.");
  const DataFrame out = frame_insert_column(src, 1, "a", ints({7, 8}), true);
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"a", "a", "b", "a"}));
  EXPECT_EQ(column_values(out, 1), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(column_values(out, 3), (std::vector<std::int64_t>{5, 6}));
  const DataFrame end = frame_insert_column(src, 3, "z", ints({0, 0}), false);
  EXPECT_EQ(frame_column_names_owned(end).back(), "z");
}

TEST(ColumnEdit, InsertExtendsAColumnMultiIndex) {
  DataFrame src = frame_of({{"x_1", ints({1})}, {"y_2", ints({2})}});
  src.column_multiindex = index::multiindex_from_tuples(
      {{IndexLabel::utf8("x"), IndexLabel::int64(1)}, {IndexLabel::utf8("y"), IndexLabel::int64(2)}});
  const DataFrame out = frame_insert_column(src, 1, "new", ints({0}), false);
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.column_multiindex, 0), (std::vector<std::string>{"x", "new", "y"}));
}

TEST(ColumnEdit, SetAxisReplacesLabelsOrRefuses) {
  const DataFrame src = aba();
  EXPECT_EQ(error_of([&] { frame_set_axis(src, {IndexLabel::utf8("p")}, 1); }),
            "index length (1) does not match column length (3)");
  EXPECT_EQ(error_of([&] { frame_set_axis(src, {}, 2); }),
            "compatibility gate rejected operation: set_axis: axis must be 0 or 1, got 2");
  const DataFrame out = frame_set_axis(src, {IndexLabel::int64(1), IndexLabel::utf8("q"), IndexLabel::float64(2.5)}, 1);
  EXPECT_EQ(frame_column_names_owned(out), (NameList{"1", "q", "2.5"}));
  EXPECT_TRUE(column_label_by_name(out.columns, "1").is(types::IndexLabelKind::Int64));
  EXPECT_EQ(column_values(out, 2), (std::vector<std::int64_t>{5, 6}));
  DataFrame strict = aba();
  strict.allows_duplicate_labels = false;
  EXPECT_NE(error_of([&] {
              frame_set_axis(strict, {IndexLabel::utf8("p"), IndexLabel::utf8("p"), IndexLabel::utf8("r")}, 1);
            }).find("set_axis: duplicate labels are present"),
            std::string::npos);
  // Two labels of one text cannot both key a column.
  EXPECT_NE(error_of([&] {
              frame_set_axis(src, {IndexLabel::int64(1), IndexLabel::utf8("1"), IndexLabel::utf8("r")}, 1);
            }).find("keyed by the same text"),
            std::string::npos);
}

TEST(ColumnEdit, SetFromScalarsInfersTheDtype) {
  const DataFrame src = aba();
  const DataFrame out = frame_set_column_from_scalars(src, "n", {types::Scalar::int64(4), types::Scalar::int64(5)});
  EXPECT_EQ(column_values(out, 3), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(error_of([&] { frame_set_column_from_scalars(src, "n", {types::Scalar::int64(4)}); }),
            "index length (2) does not match column length (1)");
}

}  // namespace
}  // namespace qv::frame
