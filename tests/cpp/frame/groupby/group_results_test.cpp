#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/model/frame_error.h"

namespace qv::frame {
namespace {
namespace group_results_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::level_texts;
using testing::names_of;
using testing::rejection_of;
using testing::texts;
using types::Scalar;
using Strings = std::vector<std::string>;

// Column values as texts ("NaN" for missing).
Strings cells(const Column& c) {
  Strings out;
  for (const Scalar& v : columnar::column_values(c)) out.push_back(testing::cell_text(v));
  return out;
}

// One label per group: group_key_value at the group's first row.
std::vector<types::IndexLabel> labels_of_groups(const FrameGrouping& g, const GroupKeys& groups) {
  std::vector<types::IndexLabel> out;
  for (std::uint64_t i = 0; i < groups.group_count(); ++i) out.push_back(group_key_value(g, groups.first_row(i)));
  return out;
}

DataFrame two_key_frame() {
  return frame_of({{"a", texts({"b", "a", "b", "a"})}, {"b", ints({1, 1, 1, 2})}, {"v", ints({10, 20, 30, 40})}});
}

TEST(GroupKeyMultiIndex, LevelsHoldKeyValuesAndNames) {
  const DataFrame df = two_key_frame();
  for (const bool dropna : {true, false}) {
    const FrameGrouping g = frame_groupby(df, {"a", "b"}, true, true, dropna);
    const GroupKeys groups = group_frame_by_keys(g);
    const auto mi = group_key_multiindex(g, groups);
    ASSERT_TRUE(mi.has_value());
    EXPECT_EQ(level_texts(*mi, 0), (Strings{"a", "a", "b"}));
    EXPECT_EQ(level_texts(*mi, 1), (Strings{"1", "2", "1"}));
    EXPECT_TRUE(mi->levels[1][0].is(types::IndexLabelKind::Int64));
    ASSERT_EQ(mi->names.size(), 2u);
    EXPECT_EQ(mi->names[0]->text, "a");
    EXPECT_EQ(mi->names[1]->text, "b");
    EXPECT_EQ(mi->aux_flag, !dropna);
  }
  const FrameGrouping one = frame_groupby(df, {"a"}, true, true, true);
  EXPECT_FALSE(group_key_multiindex(one, group_frame_by_keys(one)).has_value());
}

TEST(AssembleGroupResult, KeysInTheIndex) {
  const DataFrame df = two_key_frame();
  {
    const FrameGrouping g = frame_groupby(df, {"a"}, true, true, true);
    const GroupKeys groups = group_frame_by_keys(g);
    NamedColumns cols;
    cols.emplace_back("v", ints({60, 40}));
    cols.emplace_back("w", ints({1, 2}));
    cols.emplace_back("v", ints({7, 8}));
    const DataFrame out = assemble_group_result(g, std::move(cols), labels_of_groups(g, groups), groups);
    EXPECT_EQ(index_texts(out.index), (Strings{"a", "b"}));
    ASSERT_TRUE(out.index.name().has_value());
    EXPECT_EQ(out.index.name()->text, "a");
    EXPECT_FALSE(out.row_multiindex.has_value());
    // Namesakes stay apart, each in its place.
    EXPECT_EQ(names_of(out), (Strings{"v", "w", "v"}));
    EXPECT_EQ(cells(*frame_column_at(out, 0)), (Strings{"60", "40"}));
    EXPECT_EQ(cells(*frame_column_at(out, 2)), (Strings{"7", "8"}));
  }
  {
    const FrameGrouping g = frame_groupby(df, {"a", "b"}, true, true, true);
    const GroupKeys groups = group_frame_by_keys(g);
    NamedColumns cols;
    cols.emplace_back("v", ints({20, 40, 40}));
    const DataFrame out = assemble_group_result(g, std::move(cols), labels_of_groups(g, groups), groups);
    EXPECT_EQ(index_texts(out.index), (Strings{"a|1", "a|2", "b|1"}));
    EXPECT_FALSE(out.index.name().has_value());
    ASSERT_TRUE(out.row_multiindex.has_value());
    EXPECT_EQ(level_texts(*out.row_multiindex, 0), (Strings{"a", "a", "b"}));
    EXPECT_EQ(level_texts(*out.row_multiindex, 1), (Strings{"1", "2", "1"}));
  }
}

TEST(AssembleGroupResult, KeysInLeadingColumns) {
  DataFrame df = two_key_frame();
  df.allows_duplicate_labels = false;
  const FrameGrouping g = frame_groupby(df, {"b", "a"}, false, true, true);
  const GroupKeys groups = group_frame_by_keys(g);
  NamedColumns cols;
  cols.emplace_back("v", ints({20, 40, 40}));
  cols.emplace_back("v", floats({1.5, kNaN, 2.5}));
  const DataFrame out = assemble_group_result(g, std::move(cols), labels_of_groups(g, groups), groups);
  EXPECT_EQ(names_of(out), (Strings{"b", "a", "v", "v"}));
  EXPECT_EQ(index_texts(out.index), (Strings{"0", "1", "2"}));
  EXPECT_FALSE(out.row_multiindex.has_value());
  EXPECT_EQ(cells(*frame_column_at(out, 0)), (Strings{"1", "1", "2"}));
  EXPECT_EQ(cells(*frame_column_at(out, 1)), (Strings{"a", "b", "a"}));
  EXPECT_EQ(cells(*frame_column_at(out, 3)), (Strings{"1.5", "NaN", "2.5"}));
  EXPECT_FALSE(out.allows_duplicate_labels);
}

TEST(GroupRowLabels, CodesAndLabels) {
  struct Case {
    const char* what;
    Column key;
    bool sort;
    bool dropna;
    Strings codes;
    Strings labels;
  };
  const std::vector<Case> cases = {
      {"sorted", texts({"b", "a", "b"}), true, true, {"1", "0", "1"}, {"a", "b"}},
      {"unsorted", texts({"b", "a", "b"}), false, true, {"0", "1", "0"}, {"b", "a"}},
      {"dropped row", floats({2.0, 1.0, kNaN, 2.0}), true, true, {"1", "0", "NaN", "1"}, {"1.0", "2.0"}},
      {"missing key kept", floats({2.0, 1.0, kNaN, 2.0}), true, false, {"1", "0", "2", "1"},
       {"1.0", "2.0", "NaN"}},
      {"no rows", ints({}), true, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFrame df = frame_of({{"k", c.key}});
    const GroupRowCodes out = group_row_labels(frame_groupby(df, {"k"}, true, c.sort, c.dropna));
    EXPECT_EQ(cells(out.codes), c.codes);
    // Missing rows or not, the codes stay Int64.
    EXPECT_EQ(out.codes.dtype().kind(), types::DTypeKind::Int64);
    EXPECT_EQ(index_texts(out.labels), c.labels);
    EXPECT_EQ(out.labels.row_multiindex(), nullptr);
  }
}

TEST(GroupRowLabels, SeveralKeysCarryTheKeyMultiIndex) {
  const DataFrame df = two_key_frame();
  const GroupRowCodes out = group_row_labels(frame_groupby(df, {"a", "b"}, true, true, true));
  EXPECT_EQ(cells(out.codes), (Strings{"2", "0", "2", "1"}));
  EXPECT_EQ(index_texts(out.labels), (Strings{"a|1", "a|2", "b|1"}));
  ASSERT_NE(out.labels.row_multiindex(), nullptr);
  EXPECT_EQ(level_texts(*out.labels.row_multiindex(), 1), (Strings{"1", "2", "1"}));
}

TEST(FrameTakeRowsChecked, BoundsThenRows) {
  const DataFrame df = frame_of({{"v", ints({10, 20, 30})}});
  struct Case {
    std::vector<std::uint64_t> positions;
    std::string error;
    Strings values;
  };
  const std::vector<Case> cases = {
      {{0, 3}, "take: index 3 out of bounds for axis 0 with size 3", {}},
      {{5, 4}, "take: index 5 out of bounds for axis 0 with size 3", {}},
      {{2, 2, 0}, "", {"30", "30", "10"}},
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    if (!c.error.empty()) {
      EXPECT_EQ(rejection_of([&] { frame_take_rows_checked(df, c.positions); }), c.error);
      continue;
    }
    const DataFrame out = frame_take_rows_checked(df, c.positions);
    EXPECT_EQ(cells(*frame_column_at(out, 0)), c.values);
  }
  const DataFrame none = frame_of({{"v", ints({})}});
  EXPECT_EQ(rejection_of([&] { frame_take_rows_checked(none, std::vector<std::uint64_t>{0}); }),
            "take: index 0 out of bounds for axis 0 with size 0");
}

}  // namespace group_results_test_local
}  // namespace
}  // namespace qv::frame
