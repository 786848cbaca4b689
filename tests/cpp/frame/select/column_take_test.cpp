#include <gtest/gtest.h>


#include "frame/model/column_meta.h"
#include "frame/select/column_edit.h"
#include "frame/select/column_take.h"
#include "columnar/storage/validity.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace column_take_test_local {

using testing::column_values;
using testing::frame_of;
using testing::ints;
using testing::names_of;
using testing::rejection_of;
using types::IndexLabel;

DataFrame tk_ab() { return frame_of({{"a", ints({1, 2, 3})}, {"b", ints({4, 5, 6})}}); }

// Columns labelled 0..4 by a range.
DataFrame tk_ranged() {
  DataFrame f = frame_of({{"0", ints({0})}, {"1", ints({1})}, {"2", ints({2})}, {"3", ints({3})}, {"4", ints({4})}});
  return frame_with_column_range(std::move(f), index::RangeSpan{0, 5, 1});
}

TEST(ColumnTake, PositionsInOrderWithRepeatsAndNoDuplicateCheck) {
  DataFrame strict = tk_ab();
  strict.allows_duplicate_labels = false;
  const DataFrame out = frame_take_columns(strict, std::vector<std::uint64_t>{1, 1, 0});
  EXPECT_EQ(names_of(out), (NameList{"b", "b", "a"}));
  EXPECT_EQ(column_values(out, 1), (std::vector<std::int64_t>{4, 5, 6}));
  EXPECT_EQ(column_values(out, 2), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(out.allows_duplicate_labels);
  const DataFrame none = frame_take_columns(strict, std::vector<std::uint64_t>{});
  EXPECT_TRUE(names_of(none).empty());
  EXPECT_EQ(frame_row_count(none), 3u);
  // The source is untouched.
  EXPECT_EQ(names_of(strict), (NameList{"a", "b"}));
}

TEST(ColumnTake, PositionPastTheEndIsAnIndexError) {
  const DataFrame src = tk_ab();
  EXPECT_EQ(rejection_of([&] { frame_take_columns(src, std::vector<std::uint64_t>{0, 2}); }),
            "take: index 2 out of bounds for axis 1 with size 2");
  try {
    frame_take_columns(src, std::vector<std::uint64_t>{7});
    FAIL();
  } catch (const FrameError& e) {
    EXPECT_EQ(e.category(), ErrorCategory::IndexError);
  }
}

TEST(ColumnTake, WithoutColumnKeepsTheRangeWhileItStillSteps) {
  struct Case {
    std::vector<std::string> drops;
    std::optional<index::RangeSpan> range;  // none: no range recorded
  };
  const std::vector<Case> cases = {
      {{"4"}, index::RangeSpan{0, 4, 1}},
      {{"0"}, index::RangeSpan{1, 5, 1}},
      {{"2"}, std::nullopt},
      {{"0", "1"}, index::RangeSpan{2, 5, 1}},
      // After the first drop the labels no longer form a range, so the second has none to keep.
      {{"1", "3"}, std::nullopt},
      {{"0", "1", "2", "3", "4"}, index::RangeSpan{0, 0, 1}},
  };
  for (const Case& c : cases) {
    DataFrame f = tk_ranged();
    for (const auto& name : c.drops) f = frame_without_column(f, name);
    const auto range = frame_column_range(f);
    SCOPED_TRACE(c.drops.size());
    ASSERT_EQ(range.has_value(), c.range.has_value());
    if (range) {
      EXPECT_EQ(range->start, c.range->start);
      EXPECT_EQ(range->stop, c.range->stop);
      EXPECT_EQ(range->step, c.range->step);
    }
  }
}

TEST(ColumnReindex, AbsentNamesBecomeMissingFloatColumns) {
  const DataFrame out = frame_reindex_columns(tk_ab(), std::vector<std::string>{"b", "x"});
  EXPECT_EQ(names_of(out), (NameList{"b", "x"}));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{4, 5, 6}));
  const Column* x = frame_column_at(out, 1);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->dtype().kind(), types::DTypeKind::Float64);
  EXPECT_EQ(columnar::column_len(*x), 3u);
  EXPECT_EQ(columnar::validity_count_valid(x->validity()), 0u);
  EXPECT_EQ(frame_row_count(out), 3u);
}

TEST(ColumnReindex, DuplicateRules) {
  const DataFrame loose = tk_ab();
  DataFrame strict = tk_ab();
  strict.allows_duplicate_labels = false;
  const std::vector<std::string> twice = {"a", "a"};
  EXPECT_EQ(names_of(frame_reindex_columns(loose, twice)), (NameList{"a", "a"}));
  EXPECT_EQ(rejection_of([&] { frame_reindex_columns(strict, twice); }),
            "reindex_columns: duplicate labels are present");
  const DataFrame repeated = frame_of({{"a", ints({1})}, {"a", ints({2})}});
  EXPECT_EQ(rejection_of([&] { frame_reindex_columns(repeated, std::vector<std::string>{"z"}); }),
            "cannot reindex on an axis with duplicate labels");
}

TEST(ColumnReindex, KeepsTypedColumnLabels) {
  const DataFrame out = frame_reindex_columns(tk_ranged(), std::vector<std::string>{"3", "1"});
  EXPECT_EQ(names_of(out), (NameList{"3", "1"}));
  EXPECT_TRUE(column_label_by_name(out.columns, "3").is(types::IndexLabelKind::Int64));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{3}));
}

}  // namespace column_take_test_local
}  // namespace
}  // namespace qv::frame
