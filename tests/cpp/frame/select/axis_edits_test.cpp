#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/row_ops.h"
#include "frame/select/axis_edits.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::column_values;
using testing::frame_of;
using testing::ints;
using testing::names_of;
using testing::rejection_of;
using types::IndexLabel;

TEST(AxisEdits, SetAxisChecksAxisThenLengthThenDuplicates) {
  const DataFrame src = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}});
  EXPECT_EQ(rejection_of([&] { frame_set_axis(src, {}, 2); }), "set_axis: axis must be 0 or 1, got 2");
  EXPECT_EQ(rejection_of([&] { frame_set_axis(src, {IndexLabel::int64(1)}, 0); }),
            "index length (1) does not match column length (2)");
  // Repeats pass while the frame allows them, and fail once it does not, on both axes.
  const std::vector<IndexLabel> twice{IndexLabel::utf8("x"), IndexLabel::utf8("x")};
  EXPECT_EQ(testing::index_texts(frame_set_axis(src, twice, 0).index), (std::vector<std::string>{"x", "x"}));
  DataFrame strict = src;
  strict.allows_duplicate_labels = false;
  EXPECT_EQ(rejection_of([&] { frame_set_axis(strict, twice, 0); }), "set_axis: duplicate labels are present");
  EXPECT_EQ(rejection_of([&] { frame_set_axis(strict, twice, 1); }), "set_axis: duplicate labels are present");
  // 1 and "1" would key one column.
  EXPECT_NE(rejection_of([&] { frame_set_axis(src, {IndexLabel::int64(1), IndexLabel::utf8("1")}, 1); })
                .find("keyed by the same text"),
            std::string::npos);
}

TEST(AxisEdits, SetAxisRowsKeepTheIndexNameAndDropTheMultiIndex) {
  DataFrame src = frame_of({{"a", ints({1, 2})}});
  src.index.set_name(index::LabelName{"rows"});
  src.row_multiindex = index::multiindex_from_tuples(
      {{IndexLabel::utf8("p"), IndexLabel::int64(1)}, {IndexLabel::utf8("q"), IndexLabel::int64(2)}});
  const DataFrame out = frame_set_axis(src, {IndexLabel::int64(7), IndexLabel::int64(8)}, 0);
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "rows");
  EXPECT_FALSE(out.row_multiindex.has_value());
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{1, 2}));

  const DataFrame cols = frame_set_axis(src, {IndexLabel::int64(0)}, 1);
  EXPECT_EQ(names_of(cols), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(column_label_by_name(cols.columns, "0").is(types::IndexLabelKind::Int64));
}

TEST(AxisEdits, SetFlagsRefusesAnyRepeatedLabel) {
  const DataFrame unique = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}});
  const DataFrame off = frame_set_flags(unique, false);
  EXPECT_FALSE(off.allows_duplicate_labels);
  EXPECT_FALSE(frame_set_flags(off, std::nullopt).allows_duplicate_labels);
  EXPECT_TRUE(frame_set_flags(off, true).allows_duplicate_labels);
  EXPECT_TRUE(unique.allows_duplicate_labels);

  const DataFrame repeated_names = frame_of({{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  EXPECT_EQ(rejection_of([&] { frame_set_flags(repeated_names, false); }), "set_flags: duplicate labels are present");
  EXPECT_TRUE(frame_set_flags(repeated_names, std::nullopt).allows_duplicate_labels);
  const DataFrame repeated_rows = frame_set_row_index(unique, index::index_new({IndexLabel::int64(1), IndexLabel::int64(1)}));
  EXPECT_EQ(rejection_of([&] { frame_set_flags(repeated_rows, false); }), "set_flags: duplicate labels are present");
}

TEST(AxisEdits, PopReturnsEveryNamesake) {
  const DataFrame src = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}, {"a", ints({5, 6})}});
  const PoppedColumns both = frame_pop(src, "a");
  ASSERT_TRUE(std::holds_alternative<DataFrame>(both.popped));
  const DataFrame& popped = std::get<DataFrame>(both.popped);
  EXPECT_EQ(names_of(popped), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(column_values(popped, 1), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(names_of(both.rest), (std::vector<std::string>{"b"}));

  const PoppedColumns one = frame_pop(src, "b");
  ASSERT_TRUE(std::holds_alternative<Series>(one.popped));
  EXPECT_EQ(std::get<Series>(one.popped).name.text, "b");
  EXPECT_EQ(names_of(one.rest), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(rejection_of([&] { frame_pop(src, "zz"); }), "column 'zz' not found");
  EXPECT_EQ(names_of(src), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(AxisEdits, StoreIteratorWalksNamesInOrder) {
  const DataFrame src = frame_of({{"b", ints({1})}, {"a", ints({2})}, {"b", ints({3})}});
  ColumnStoreIter it(src.store);
  std::vector<std::string> names;
  std::vector<std::int64_t> firsts;
  while (auto entry = column_store_iter_next(it)) {
    names.push_back(entry->name);
    firsts.push_back(testing::first(entry->column));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(firsts, (std::vector<std::int64_t>{2, 1, 3}));
  EXPECT_FALSE(column_store_iter_next(it).has_value());
}

}  // namespace
}  // namespace qv::frame
