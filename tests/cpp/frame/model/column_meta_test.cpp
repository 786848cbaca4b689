#include <fmt/format.h>
#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/lazy_transpose.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using index::RangeSpan;
using types::IndexLabel;
using types::IndexLabelKind;
using testing::error_of;
using testing::ints;
using testing::level_texts;

DataFrame ones_frame(NameList names, std::int64_t rows = 2) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::size_t k = 0; k < names.size(); ++k)
    pairs.emplace_back(names[k], ints(std::vector<std::int64_t>(static_cast<std::size_t>(rows), 1)));
  return frame_from_store(index::default_range_index(rows), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

MultiIndex two_level(std::vector<std::string> top, std::vector<std::string> bottom) {
  index::LabelVec a, b;
  for (auto& t : top) a.push_back(IndexLabel::utf8(t));
  for (auto& t : bottom) b.push_back(IndexLabel::utf8(t));
  return index::multiindex_from_arrays({a, b});
}

// A frame whose column "5" carries the typed label Int64 5 and whose "x" is plain text.
DataFrame typed_source() {
  DataFrame f = ones_frame({"5", "x"});
  rebuild_column_label_map(f.columns, {IndexLabel::int64(5)});
  return f;
}

TEST(InheritColumnMetadata, TypedLabelsZoneAndAxisName) {
  DataFrame source = typed_source();
  source.columns.name = index::label_name_from_str("features");
  DataFrame picked = select_columns(source, std::vector<std::string>{"5"});
  EXPECT_TRUE(types::label_eq(frame_column_label(picked, "5"), IndexLabel::int64(5)));
  EXPECT_EQ(picked.columns.name->text, "features");

  DataFrame zoned = ones_frame({"5"});
  zoned.columns.tz = "UTC";
  zoned.columns.name = index::label_name_from_str("own");
  DataFrame merged = inherit_column_metadata(std::move(zoned), source);
  EXPECT_FALSE(merged.columns.tz.has_value());  // a source with typed labels clears it
  EXPECT_EQ(merged.columns.name->text, "own");

  // Without typed labels in the source, the zone and map stay as they were.
  DataFrame kept = ones_frame({"a"});
  kept.columns.tz = "UTC";
  kept = inherit_column_metadata(std::move(kept), ones_frame({"a"}));
  EXPECT_EQ(kept.columns.tz, std::optional<std::string>("UTC"));
  EXPECT_EQ(kept.columns.label_map, nullptr);
}

TEST(InheritColumnMetadata, ColumnMultiIndexFollowsTheLabels) {
  DataFrame source = ones_frame({"a", "b", "c"});
  source.column_multiindex = two_level({"x", "x", "y"}, {"p", "q", "r"});
  DataFrame ca = inherit_column_metadata(ones_frame({"c", "a"}), source);
  ASSERT_TRUE(ca.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*ca.column_multiindex, 1), (std::vector<std::string>{"r", "p"}));
  EXPECT_FALSE(inherit_column_metadata(ones_frame({"a", "z"}), source).column_multiindex.has_value());

  DataFrame repeated = ones_frame({"a", "a"});
  repeated.column_multiindex = two_level({"x", "y"}, {"p", "q"});
  EXPECT_FALSE(inherit_column_metadata(ones_frame({"a"}), repeated).column_multiindex.has_value());
  EXPECT_TRUE(inherit_column_metadata(ones_frame({"a", "a"}), repeated).column_multiindex.has_value());
}

TEST(RestoreColumnRange, ProgressionsOfTheSourceRange) {
  struct Case {
    RangeSpan source;
    NameList source_names;
    NameList derived;
    std::optional<RangeSpan> expect;
  };
  const NameList evens{"0", "2", "4", "6", "8"};
  const std::vector<Case> cases{
      {{0, 10, 2}, evens, {"2", "4", "6"}, RangeSpan{2, 8, 2}},
      {{0, 10, 2}, evens, {"6"}, RangeSpan{6, 8, 2}},
      {{0, 10, 2}, evens, {"2", "6"}, RangeSpan{2, 10, 4}},
      {{0, 10, 2}, evens, {"2", "4", "8"}, std::nullopt},
      {{0, 10, 2}, evens, {}, RangeSpan{0, 0, 1}},
      {{10, 0, -2}, {"10", "8", "6", "4", "2"}, {"8", "6"}, RangeSpan{8, 4, -2}},
  };
  for (const auto& c : cases) {
    const DataFrame source = frame_with_column_range(ones_frame(c.source_names), c.source);
    ASSERT_TRUE(frame_column_range(source).has_value());
    DataFrame derived = select_columns(source, c.derived);
    derived = restore_column_range(std::move(derived), source);
    EXPECT_EQ(derived.columns.range, c.expect) << c.derived.size();
    if (c.expect) {
      EXPECT_EQ(frame_column_range(derived), c.expect);
    }
  }
  // A source whose marker does not match its names is no range.
  DataFrame stale = ones_frame({"0", "1"});
  stale.columns.range = RangeSpan{0, 3, 1};
  EXPECT_FALSE(frame_column_range(stale).has_value());
}

TEST(FrameWithRowMultiindex, HeightIsChecked) {
  DataFrame f = ones_frame({"a"}, 2);
  DataFrame ok = frame_with_row_multiindex(frame_clone(f), two_level({"x", "y"}, {"p", "q"}));
  EXPECT_TRUE(ok.row_multiindex.has_value());
  EXPECT_EQ(error_of([&] { frame_with_row_multiindex(frame_clone(f), two_level({"x"}, {"p"})); }),
            "compatibility gate rejected operation: row MultiIndex height 1 does not match index length 2");
}

TEST(RowMultiindexFromColumns, OnlyWhenEveryLabelMaps) {
  DataFrame source = ones_frame({"a", "b"});
  source.column_multiindex = two_level({"x", "y"}, {"p", "q"});
  Series s = series_from_vectors("s", {IndexLabel::utf8("b")}, {types::Scalar::int64(1)});
  Series with = row_multiindex_from_columns(source, series_clone(s));
  ASSERT_NE(with.index.row_multiindex(), nullptr);
  EXPECT_EQ(level_texts(*with.index.row_multiindex(), 0), (std::vector<std::string>{"y"}));
  Series other = series_from_vectors("s", {IndexLabel::utf8("zz")}, {types::Scalar::int64(1)});
  EXPECT_EQ(row_multiindex_from_columns(source, std::move(other)).index.row_multiindex(), nullptr);
}

TEST(UntouchedTranspose, TurnsFalseOnceNamesOrStoreAreBuilt) {
  std::vector<Column> sources{ints({1, 2, 3, 4}), ints({5, 6, 7, 8})};
  DataFrame t{index::default_range_index(2),
              std::nullopt,
              column_store_lazy(transpose_plan_new(types::DType(types::DTypeKind::Float64), sources, 4), 0),
              column_labels_range(0, 4),
              std::nullopt,
              true};
  EXPECT_TRUE(frame_is_untouched_transpose(t));
  EXPECT_FALSE(frame_is_untouched_transpose(ones_frame({"a"})));
  // Reading one column by position renders no names and builds no store.
  Series col = frame_column_series_at(t, 3);
  EXPECT_TRUE(types::label_eq(index::name_to_label(col.name), IndexLabel::int64(3)));
  EXPECT_TRUE(frame_is_untouched_transpose(t));
  frame_column_names(t);
  EXPECT_FALSE(frame_is_untouched_transpose(t));
}

// Every way of recording typed column labels refuses two labels that share one text,
// whichever comes first, and leaves the frame unchanged.
TEST(ColumnLabelMap, SameTextDifferentLabelsAreRefusedOnEveryPath) {
  const std::string refused =
      "compatibility gate rejected operation: a frame holding both the column labels {} and {} (they are keyed by "
      "the same text) is not supported by "
      "quorvin yet";
  struct Case {
    std::vector<IndexLabel> labels;
    std::string first, second;
  };
  const std::vector<Case> cases = {
      {{IndexLabel::int64(1), IndexLabel::utf8("1")}, "Int64(1)", "Utf8(\"1\")"},
      {{IndexLabel::utf8("1"), IndexLabel::utf8("x"), IndexLabel::int64(1)}, "Utf8(\"1\")", "Int64(1)"},
      {{IndexLabel::boolean(true), IndexLabel::utf8("True")}, "Bool(true)", "Utf8(\"True\")"},
  };
  for (const Case& c : cases) {
    const std::string want = fmt::format(fmt::runtime(refused), c.first, c.second);
    ColumnLabels labels = column_labels_from_names({"1", "x"});
    EXPECT_EQ(error_of([&] { rebuild_column_label_map(labels, c.labels); }), want);
    EXPECT_EQ(labels.label_map, nullptr);
    EXPECT_EQ(error_of([&] { merge_column_label_map(labels, c.labels); }), want);
    EXPECT_EQ(labels.label_map, nullptr);
  }
  // The same label twice, and a text label over a range name, are not conflicts.
  ColumnLabels range = column_labels_range(0, 3);
  const std::vector<IndexLabel> relabel = {IndexLabel::int64(2), IndexLabel::int64(2), IndexLabel::utf8("1")};
  rebuild_column_label_map(range, relabel);
  EXPECT_TRUE(types::label_eq(column_label_by_name(range, "1"), IndexLabel::utf8("1")));
  EXPECT_TRUE(types::label_eq(column_label_by_name(range, "2"), IndexLabel::int64(2)));
}

}  // namespace
}  // namespace qv::frame
