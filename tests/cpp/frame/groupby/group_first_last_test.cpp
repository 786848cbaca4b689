#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_select.h"

namespace qv::frame {
namespace {
namespace group_first_last_test_local {

using testing::floats;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::render;
using testing::text_buffer;
using testing::texts;

TEST(GroupFirstLastTest, FastKernelSkipsMissingFloatsAndKeepsDtypes) {
  // groups 1: NaN, 2, 3; 2: 1, 2, NaN; 3: NaN
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 2, 2, 2, 3})},
                                 {"v", floats({kNaN, 2, 3, 1, 2, kNaN, kNaN})},
                                 {"i", ints({7, 8, 9, 4, 5, 6, 1})},
                                 {"t", text_buffer({"a", "b", "c", "d", "e", "f", "g"})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const auto first = groupby_first_last_fast(gb, true);
  const auto last = groupby_first_last_fast(gb, false);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(render(*first), "[1,2,3] v<5>=2,1,NaN i<3>=7,4,1 t<7>=a,d,g");
  EXPECT_EQ(render(*last), "[1,2,3] v<5>=3,2,NaN i<3>=9,6,1 t<7>=c,f,g");
  EXPECT_EQ(render(groupby_first(gb, true)), render(*first));
  EXPECT_EQ(render(groupby_last(gb, true)), render(*last));

  // first row order, not key order, without sort
  const DataFrame three = frame_of({{"k", ints({3, 1, 3})}, {"i", ints({10, 20, 30})}});
  const FrameGrouping unsorted = frame_groupby(three, {"k"}, true, false, true);
  EXPECT_EQ(render(*groupby_first_last_fast(unsorted, false)), "[3,1] i<3>=30,20");

  // a text column with a missing row, or as_index off: not applicable
  const DataFrame holes = frame_of({{"k", ints({1, 1})}, {"t", texts({"a", std::nullopt})}});
  EXPECT_FALSE(groupby_first_last_fast(frame_groupby(holes, {"k"}, true, true, true), true).has_value());
  EXPECT_FALSE(groupby_first_last_fast(frame_groupby(df, {"k"}, false, true, true), true).has_value());
}

TEST(GroupFirstLastTest, SkipnaOffTakesTheEdgeRowMissingOrNot) {
  const DataFrame df = frame_of({{"k", ints({1, 2, 1, 1})},
                                 {"z", floats({kNaN, 5, 2, kNaN})},
                                 {"a", ints({1, 2, 3, 4})},
                                 {"t", texts({std::nullopt, "x", "y", "w"})}});
  struct Case {
    bool first;
    bool skipna;
    bool as_index;
    std::string expected;
  };
  // the column order follows the frame (z before a), not the names
  const std::vector<Case> cases = {
      {true, false, true, "[1,2] z<5>=NaN,5 a<3>=1,2 t<7>=NaN,x"},
      {false, false, true, "[1,2] z<5>=NaN,5 a<3>=4,2 t<7>=w,x"},
      {true, true, true, "[1,2] z<5>=2,5 a<3>=1,2 t<7>=y,x"},
      {false, true, true, "[1,2] z<5>=2,5 a<3>=4,2 t<7>=w,x"},
      {true, false, false, "[0,1] k<3>=1,2 z<5>=NaN,5 a<3>=1,2 t<7>=NaN,x"},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = frame_groupby(df, {"k"}, c.as_index, true, true);
    const DataFrame r = c.first ? groupby_first(gb, c.skipna) : groupby_last(gb, c.skipna);
    EXPECT_EQ(render(r), c.expected) << c.first << c.skipna << c.as_index;
  }
  // only keys: one row per group and no value column
  const DataFrame keys = frame_of({{"k", ints({2, 1, 2})}});
  const FrameGrouping keys_only = frame_groupby(keys, {"k"}, true, true, true);
  EXPECT_EQ(render(groupby_first(keys_only, false)), "[1,2]");
}

TEST(GroupFirstLastTest, NamesakesStayApart) {
  std::vector<std::pair<std::string, Column>> pairs = {
      {"k", ints({1, 1, 2})}, {"v", ints({1, 2, 3})}, {"v", floats({kNaN, 20, 30})}};
  const DataFrame df = frame_from_store(index::default_range_index(3), std::nullopt,
                                        column_store_from_pairs(std::move(pairs)), {"k", "v", "v"}, std::nullopt);
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  EXPECT_EQ(render(groupby_first(gb, false)), "[1,2] v<3>=1,3 v<5>=NaN,30");
  EXPECT_EQ(render(groupby_first(gb, true)), "[1,2] v<3>=1,3 v<5>=20,30");
  EXPECT_EQ(render(groupby_last(gb, false)), "[1,2] v<3>=2,3 v<5>=20,30");
}

TEST(GroupTextMinMaxTest, BytewiseExtremesPerGroup) {
  // "é" is two bytes above every ASCII letter
  const DataFrame df = frame_of({{"k", ints({1, 1, 1, 2, 2, 3, 3})},
                                 {"ks", text_buffer({"p", "p", "p", "q", "q", "r", "r"})},
                                 {"t", text_buffer({"b", "ab", "abc", "z", "\xC3\xA9", "abc", "ab"})}});
  struct Case {
    std::string key;
    bool max;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"k", false, "[1,2,3] t<7>=ab,z,ab"},
      {"k", true, "[1,2,3] t<7>=b,\xC3\xA9,abc"},
      {"ks", false, "[p,q,r] t<7>=ab,z,ab"},
      {"ks", true, "[p,q,r] t<7>=b,\xC3\xA9,abc"},
  };
  for (const Case& c : cases) {
    const DataFrame sub = select_columns(df, std::vector<std::string>{c.key, "t"});
    const FrameGrouping gb = frame_groupby(sub, {c.key}, true, true, true);
    const auto r = groupby_text_min_max_fast(gb, c.max);
    ASSERT_TRUE(r.has_value()) << c.key;
    EXPECT_EQ(render(*r), c.expected) << c.key << c.max;
    EXPECT_EQ(render(c.max ? groupby_max(gb) : groupby_min(gb)), c.expected);
  }
  // a missing text, two keys, a numeric value column: not applicable
  const DataFrame holes = frame_of({{"k", ints({1, 1})}, {"t", texts({"a", std::nullopt})}});
  EXPECT_FALSE(groupby_text_min_max_fast(frame_groupby(holes, {"k"}, true, true, true), true).has_value());
  EXPECT_FALSE(groupby_text_min_max_fast(frame_groupby(df, {"k", "ks"}, true, true, true), true).has_value());
  const DataFrame numbers = frame_of({{"k", ints({1, 1})}, {"v", ints({1, 2})}});
  EXPECT_FALSE(groupby_text_min_max_fast(frame_groupby(numbers, {"k"}, true, true, true), false).has_value());
}

}  // namespace group_first_last_test_local
}  // namespace
}  // namespace qv::frame
