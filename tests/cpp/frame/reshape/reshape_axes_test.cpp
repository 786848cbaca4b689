#include <gtest/gtest.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/reshape/reshape_axes.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using testing::rejection_of;
using types::IndexLabel;

DataFrame indexed(std::vector<std::string> labels, const char* name) {
  std::vector<IndexLabel> ls;
  for (auto& l : labels) ls.push_back(IndexLabel::utf8(l));
  Index idx = index::index_new(std::move(ls));
  idx.set_name(index::label_name_from_str(name));
  return frame_set_row_index(frame_of({{"v", ints({1, 2})}}), std::move(idx));
}

TEST(ReshapeAxes, ResetIndexMovesTheNamedIndexToTheFront) {
  DataFrame out = frame_reset_index(indexed({"p", "q"}, "id"), false, false);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"id", "v"}));
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(out.index.range_span().has_value());
  EXPECT_FALSE(out.index.name().has_value());
  // drop keeps only the range; an unnamed flat index becomes "index".
  EXPECT_EQ(names_of(frame_reset_index_default(indexed({"p", "q"}, "id"), true)), (std::vector<std::string>{"v"}));
  EXPECT_EQ(names_of(frame_reset_index(frame_of({{"v", ints({1})}}), false, false)),
            (std::vector<std::string>{"index", "v"}));
}

TEST(ReshapeAxes, ResetIndexRefusesDuplicatesOnAFrameThatForbidsThem) {
  DataFrame f = indexed({"p", "q"}, "id");
  f.allows_duplicate_labels = false;
  EXPECT_EQ(rejection_of([&] { frame_reset_index(f, false, true); }),
            "Cannot specify 'allow_duplicates=True' when 'self.flags.allows_duplicate_labels' is False.");
  // The name taken by a column is refused without duplicates.
  DataFrame clash = frame_set_row_index(frame_of({{"id", ints({1, 2})}}), indexed({"p", "q"}, "id").index);
  EXPECT_NE(rejection_of([&] { frame_reset_index(clash, false, false); }), "no error");
}

TEST(ReshapeAxes, SetIndexOneKeyAndSeveral) {
  DataFrame f = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}, {"v", ints({5, 6})}});
  DataFrame one = set_index_keys(f, {"a"});
  EXPECT_EQ(names_of(one), (std::vector<std::string>{"b", "v"}));
  EXPECT_EQ(index_texts(one.index), (std::vector<std::string>{"1", "2"}));
  DataFrame two = frame_set_index(f, {"a", "b"}, false, "/");
  EXPECT_EQ(names_of(two), (std::vector<std::string>{"a", "b", "v"}));
  ASSERT_NE(frame_row_multiindex(two), nullptr);
  EXPECT_EQ(index::multiindex_nlevels(*frame_row_multiindex(two)), 2u);
  EXPECT_EQ(index_texts(two.index), (std::vector<std::string>{"1/3", "2/4"}));
  EXPECT_NE(rejection_of([&] { set_index_keys(f, {"zz"}); }), "no error");
}

TEST(ReshapeAxes, CheckedColumnLabelsAndRetyping) {
  DataFrame f = frame_of({{"1", ints({1})}, {"x", ints({2})}, {"2.5", ints({3})}});
  DataFrame labelled = frame_with_checked_column_labels(f, {IndexLabel::int64(1), IndexLabel::utf8("x"),
                                                             IndexLabel::float64(2.5)});
  EXPECT_TRUE(frame_column_label(labelled, "1").is(types::IndexLabelKind::Int64));
  EXPECT_TRUE(frame_column_label(labelled, "2.5").is(types::IndexLabelKind::Float64));
  EXPECT_EQ(rejection_of([&] { frame_with_checked_column_labels(f, {IndexLabel::int64(2), IndexLabel::utf8("x"),
                                                                    IndexLabel::utf8("2.5")}); }),
            "column label Int64(2) does not key column '1'");
  EXPECT_NE(rejection_of([&] { frame_with_checked_column_labels(f, {IndexLabel::int64(1)}); }), "no error");

  DataFrame ints_key = retype_column_labels(f, types::DType(types::DTypeKind::Int64));
  EXPECT_TRUE(frame_column_label(ints_key, "1").is(types::IndexLabelKind::Int64));
  EXPECT_TRUE(frame_column_label(ints_key, "2.5").is(types::IndexLabelKind::Utf8));
  DataFrame floats_key = retype_column_labels(f, types::DType(types::DTypeKind::Float64));
  EXPECT_TRUE(frame_column_label(floats_key, "2.5").is(types::IndexLabelKind::Float64));
  // "1" reads back as "1.0": it stays a text.
  EXPECT_TRUE(frame_column_label(floats_key, "1").is(types::IndexLabelKind::Utf8));
  DataFrame bools = retype_column_labels(frame_of({{"True", ints({1})}, {"true", ints({2})}}),
                                         types::DType(types::DTypeKind::Bool));
  EXPECT_TRUE(frame_column_label(bools, "True").is(types::IndexLabelKind::Bool));
  EXPECT_TRUE(frame_column_label(bools, "true").is(types::IndexLabelKind::Utf8));
}

TEST(ReshapeAxes, ColumnMultiIndexHeightMustMatch) {
  DataFrame f = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  index::MultiIndex mi = index::multiindex_from_arrays({{IndexLabel::utf8("x")}, {IndexLabel::utf8("y")}});
  EXPECT_EQ(rejection_of([&] { frame_with_column_multiindex_checked(f, mi); }),
            "Length mismatch: Expected axis has 2 elements, new values have 1 elements");
}

}  // namespace
}  // namespace qv::frame
