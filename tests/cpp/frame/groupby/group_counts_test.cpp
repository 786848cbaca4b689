#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"

namespace qv::frame {
namespace {
namespace group_counts_test_local {

using testing::bools;
using testing::categorical;
using testing::floats;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::nullable_ints;
using testing::rejection_of;
using testing::render;
using testing::text_buffer;
using testing::texts;
using types::Scalar;

// Values f (Float64 with NaN), i (Int64 with missing rows) and t (text with a missing
// row) beside several spellings of one grouping of rows {0, 2, 4} and {1, 3}.
DataFrame count_frame() {
  return frame_of({{"k", ints({1, 2, 1, 2, 1})},
                   {"ks", text_buffer({"x", "y", "x", "y", "x"})},
                   {"kd", ints({2, 1, 2, 1, 2})},
                   {"kc", categorical({1, 0, 1, 0, 1}, {"p", "q"})},
                   {"f", floats({1, kNaN, kNaN, 2, 3})},
                   {"i", nullable_ints({1, 9, 1, 1, 0}, {1, 0, 1, 1, 0})},
                   {"t", texts({"a", std::nullopt, "b", "c", "d"})}});
}

DataFrame only(const DataFrame& df, std::vector<std::string> names) { return select_columns(df, names); }

TEST(GroupCountTest, CountsNonMissingValuesPerGroupWhateverTheKeyPath) {
  const DataFrame all = count_frame();
  struct Case {
    std::vector<std::string> columns;
    std::vector<std::string> keys;
    bool as_index;
    bool sort;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // dense Int64 key, numeric values: the fast path
      {{"k", "f", "i"}, {"k"}, true, true, "[1,2] f<3>=2,1 i<3>=2,1"},
      // a text value with a missing row sends the call to the aggregation by name
      {{"k", "f", "i", "t"}, {"k"}, true, true, "[1,2] f<3>=2,1 i<3>=2,1 t<3>=3,1"},
      {{"ks", "f", "i"}, {"ks"}, true, true, "[x,y] f<3>=2,1 i<3>=2,1"},
      {{"kd", "f", "i"}, {"kd"}, true, false, "[2,1] f<3>=2,1 i<3>=2,1"},
      {{"kd", "f", "i"}, {"kd"}, true, true, "[1,2] f<3>=1,2 i<3>=1,2"},
      {{"kc", "f", "i"}, {"kc"}, true, true, "[p,q] f<3>=1,2 i<3>=1,2"},
      {{"k", "kd", "f", "i"}, {"k", "kd"}, true, true, "[1|2,2|1] {1,2} {2,1} f<3>=2,1 i<3>=2,1"},
      {{"k", "f", "i"}, {"k"}, false, true, "[0,1] k<3>=1,2 f<3>=2,1 i<3>=2,1"},
  };
  for (const Case& c : cases) {
    const DataFrame df = only(all, c.columns);
    const FrameGrouping gb = frame_groupby(df, c.keys, c.as_index, c.sort, true);
    EXPECT_EQ(render(groupby_count(gb)), c.expected) << c.keys.front() << " as_index " << c.as_index;
  }
}

TEST(GroupSizeTest, SizesPerGroupOverEveryKeyPath) {
  const DataFrame df = frame_of({{"k", ints({5, 3, 5, 5})},
                                 {"ks", texts({"b", std::nullopt, "b", "a"})},
                                 {"kf", floats({1.5, 1.5, kNaN, 0.5})},
                                 {"k2", ints({1, 1, 2, 1})}});
  struct Case {
    std::vector<std::string> keys;
    bool as_index;
    bool dropna;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"k"}, true, true, "[3,5] <3>=1,3"},
      {{"k"}, false, true, "[3,5] <3>=1,3"},
      // missing keys are dropped, or form their own group
      {{"ks"}, true, true, "[a,b] <3>=1,2"},
      {{"ks"}, true, false, "[a,b,NaN] <3>=1,2,1"},
      {{"kf"}, true, true, "[0.5,1.5] <3>=1,2"},
      {{"k", "k2"}, true, true, "[3|1,5|1,5|2] {3,5,5} {1,1,2} <3>=1,2,1"},
      {{"k", "k2"}, false, true, "[3|1,5|1,5|2] <3>=1,2,1"},
      {{"ks", "k2"}, true, true, "[a|1,b|1,b|2] {a,b,b} {1,1,2} <3>=1,1,1"},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = frame_groupby(df, c.keys, c.as_index, true, c.dropna);
    const Series s = groupby_size(gb);
    EXPECT_EQ(s.name.text, "size");
    EXPECT_FALSE(s.index.name().has_value());
    EXPECT_EQ(render(s), c.expected) << c.keys.front() << " as_index " << c.as_index << " dropna " << c.dropna;
  }
}

TEST(GroupSizeTest, FrameOfOnlyKeysStillCountsRows) {
  const DataFrame df = frame_of({{"k", ints({2, 2, 1})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  EXPECT_EQ(render(groupby_size(gb)), "[1,2] <3>=1,2");
  EXPECT_EQ(render(groupby_count(gb)), "[1,2]");
  EXPECT_EQ(render(groupby_nunique(gb, false)), "[1,2]");
  EXPECT_EQ(render(groupby_any_all(gb, false, false)), "[1,2]");
}

// Random frames: every fast kernel equals the general path of the same name.
struct RandomFrame {
  DataFrame df;
  std::vector<std::string> keys;
};

std::vector<RandomFrame> random_frames(std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  const std::size_t n = 10;
  auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
  std::vector<std::int64_t> small, wide160, wide161, wide, second;
  std::vector<std::string> words, vals;
  std::vector<double> f;
  std::vector<std::int64_t> iv;
  std::vector<std::uint8_t> b;
  std::vector<std::int64_t> stamps;
  std::vector<std::int32_t> codes;
  for (std::size_t r = 0; r < n; ++r) {
    small.push_back(pick(0, 3));
    second.push_back(pick(-1, 1));
    words.push_back(std::string(1, static_cast<char>('a' + pick(0, 3))));
    vals.push_back(std::vector<std::string>{"b", "ab", "abc", "", "z"}[pick(0, 4)]);
    f.push_back(pick(0, 4) == 0 ? kNaN : static_cast<double>(pick(-2, 2)));
    iv.push_back(pick(-3, 3));
    b.push_back(static_cast<std::uint8_t>(pick(0, 1)));
    stamps.push_back(pick(0, 2) * 86'400'000'000'000LL);
    codes.push_back(static_cast<std::int32_t>(pick(0, 2)));
    wide.push_back(pick(0, 3) * 1'000'000'007LL);
  }
  // spans of 160 (the limit over 10 rows) and 161 (one past it)
  wide160 = small;
  wide160[0] = 0;
  wide160[1] = 159;
  wide161 = small;
  wide161[0] = 0;
  wide161[1] = 160;
  auto values = [&](std::vector<std::pair<std::string, Column>> keys) {
    keys.emplace_back("f", floats(f));
    keys.emplace_back("i", ints(iv));
    keys.emplace_back("b", bools(b));
    keys.emplace_back("t", text_buffer(vals));
    return frame_of(std::move(keys));
  };
  return {
      {values({{"k", text_buffer(words)}}), {"k"}},
      {values({{"k", ints(small)}}), {"k"}},
      {values({{"k", ints(wide160)}}), {"k"}},
      {values({{"k", ints(wide161)}}), {"k"}},
      {values({{"k", ints(wide)}}), {"k"}},
      {values({{"k", columnar::column_from_datetime_vec(stamps)}}), {"k"}},
      {values({{"k", categorical(codes, {"p", "q", "r"})}}), {"k"}},
      {values({{"k", ints(small)}, {"k2", ints(second)}}), {"k", "k2"}},
      {values({{"k", text_buffer(words)}, {"k2", ints(second)}}), {"k", "k2"}},
  };
}

// The keys and the chosen value columns of a frame.
DataFrame with_values(const RandomFrame& rf, const std::vector<std::string>& values) {
  std::vector<std::string> names = rf.keys;
  names.insert(names.end(), values.begin(), values.end());
  return select_columns(rf.df, names);
}

TEST(GroupCountsFastPathsTest, EqualTheGeneralPathOnRandomFrames) {
  const std::vector<std::vector<std::string>> subsets = {{"f", "i", "b", "t"}, {"i"}, {"f"}, {"b"}, {"t"}, {"i", "b"}};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::vector<RandomFrame> frames = random_frames(seed);
    for (std::size_t fi = 0; fi < frames.size(); ++fi) {
      for (const auto& subset : subsets) {
        const DataFrame df = with_values(frames[fi], subset);
        for (const bool sort : {true, false}) {
          for (const bool as_index : {true, false}) {
            const FrameGrouping gb = frame_groupby(df, frames[fi].keys, as_index, sort, true);
            const std::vector<std::string> values = value_column_names(gb);
            auto general = [&](std::string_view name) { return render(aggregate_by_name_general(gb, values, name)); };
            const std::string where =
                fmt::format("seed {} frame {} values {} sort {} as_index {}", seed, fi, subset.size() == 1 ? subset[0] : "all", sort, as_index);
            EXPECT_EQ(render(groupby_count(gb)), general("count")) << where;
            EXPECT_EQ(render(groupby_nunique(gb, true)), general("nunique")) << where;
            EXPECT_EQ(render(groupby_first(gb, true)), general("first")) << where;
            EXPECT_EQ(render(groupby_last(gb, true)), general("last")) << where;
            if (subset != std::vector<std::string>{"t"}) {
              const std::vector<std::string> no_text = subset.size() > 1 ? std::vector<std::string>{"f", "i", "b"} : subset;
              const DataFrame numeric = with_values(frames[fi], no_text);
              const FrameGrouping ng = frame_groupby(numeric, frames[fi].keys, as_index, sort, true);
              EXPECT_EQ(render(groupby_any_all(ng, false, true)), render(aggregate_by_name_general(ng, no_text, "any"))) << where;
              EXPECT_EQ(render(groupby_any_all(ng, true, true)), render(aggregate_by_name_general(ng, no_text, "all"))) << where;
            } else {
              EXPECT_EQ(render(groupby_min(gb)), general("min")) << where;
              EXPECT_EQ(render(groupby_max(gb)), general("max")) << where;
            }
            const Series size = groupby_size(gb);
            const DataFrame ints_only = with_values(frames[fi], {"i"});
            const DataFrame counted = aggregate_by_name_general(
                frame_groupby(ints_only, frames[fi].keys, as_index, sort, true), {"i"}, "count");
            EXPECT_EQ(testing::cells_text(size.values),
                      testing::cells_text(*frame_column_at(counted, as_index ? 0 : frames[fi].keys.size())))
                << where;
          }
        }
      }
    }
  }
}

TEST(GroupNuniqueTest, DistinctValuesWithAndWithoutMissing) {
  // group 1: rows 0, 2, 4; group 2: rows 1, 3
  const DataFrame df = frame_of({{"k", ints({1, 2, 1, 2, 1})},
                                 {"same", ints({7, 4, 7, 5, 7})},
                                 {"f", floats({kNaN, 1, kNaN, 1, kNaN})},
                                 {"t", text_buffer({"a", "b", "a", "c", "b"})}});
  struct Case {
    bool dropna;
    bool as_index;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, true, "[1,2] same<3>=1,2 f<3>=0,1 t<3>=2,2"},
      // three missing values count as one more value; no missing leaves the count
      {false, true, "[1,2] same<3>=1,2 f<3>=1,1 t<3>=2,2"},
      // the key column is passed through, not raised where the key is below the size
      {false, false, "[0,1] k<3>=1,2 same<3>=1,2 f<3>=1,1 t<3>=2,2"},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = frame_groupby(df, {"k"}, c.as_index, true, true);
    EXPECT_EQ(render(groupby_nunique(gb, c.dropna)), c.expected) << c.dropna << c.as_index;
  }
}

TEST(GroupNuniqueTest, TextKernelAgreesOverIntAndTextKeysAndBitmapBoundFallsBack) {
  const DataFrame df = frame_of({{"k", ints({3, 1, 3, 1, 2})},
                                 {"ks", text_buffer({"c", "a", "c", "a", "b"})},
                                 {"t", text_buffer({"p", "q", "r", "q", "p"})}});
  const DataFrame int_key = select_columns(df, std::vector<std::string>{"k", "t"});
  const DataFrame text_key = select_columns(df, std::vector<std::string>{"ks", "t"});
  const FrameGrouping by_int = frame_groupby(int_key, {"k"}, true, true, true);
  const FrameGrouping by_text = frame_groupby(text_key, {"ks"}, true, true, true);
  EXPECT_EQ(testing::cells_text(*frame_column_at(groupby_nunique_fast(by_int), 0)), "1,1,2");
  EXPECT_EQ(render(groupby_nunique_fast(by_text)), "[a,b,c] t<3>=1,1,2");

  // 1,000 groups over an Int64 value of span 64,001 pass the span limit (4,001 rows) but
  // not the 64,000,000-bit bound; span 64,000 passes both. Both answers are the counts.
  for (const std::int64_t span : {64'000, 64'001}) {
    std::vector<std::int64_t> keys, vals;
    for (std::int64_t r = 0; r < 4'001; ++r) {
      keys.push_back(r % 1'000);
      vals.push_back(r == 0 ? span - 1 : r % 3);
    }
    const DataFrame wide = frame_of({{"k", ints(keys)}, {"v", ints(vals)}});
    const FrameGrouping gb = frame_groupby(wide, {"k"}, true, true, true);
    const DataFrame r = groupby_nunique(gb, true);
    const auto got = testing::column_values(r, 0);
    ASSERT_EQ(got.size(), 1'000u);
    // group 0 holds rows 0, 1000, 2000, 3000, 4000: values span-1, 1, 2, 0, 1
    EXPECT_EQ(got[0], 4) << span;
    EXPECT_EQ(got[1], 3) << span;
  }
}

TEST(GroupAnyAllTest, TruthPerGroupAndMissingValuesUnderSkipna) {
  // group 1: rows 0, 2; group 2: rows 1, 3, 4
  const DataFrame df = frame_of({{"k", ints({1, 2, 1, 2, 2})},
                                 {"i", ints({0, 0, -3, 0, 0})},
                                 {"f", floats({0.0, 0.5, 0.0, 0.0, 0.0})},
                                 {"m", floats({0.0, kNaN, 0.0, 0.0, 1.0})},
                                 {"b", bools({1, 1, 1, 0, 1})}});
  struct Case {
    bool is_all;
    bool skipna;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, true, "[1,2] i<1>=True,False f<1>=False,True m<1>=False,True b<1>=True,True"},
      {true, true, "[1,2] i<1>=False,False f<1>=False,False m<1>=False,False b<1>=True,False"},
      // all reads no skipna
      {true, false, "[1,2] i<1>=False,False f<1>=False,False m<1>=False,False b<1>=True,False"},
      {false, false, "[1,2] i<1>=True,False f<1>=False,True m<1>=False,True b<1>=True,True"},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
    EXPECT_EQ(render(groupby_any_all(gb, c.is_all, c.skipna)), c.expected) << c.is_all << c.skipna;
  }
  // a group whose values are all false apart from one missing value
  const DataFrame missing = frame_of({{"k", ints({1, 1, 2})}, {"v", floats({0.0, kNaN, 0.0})}});
  const FrameGrouping gb = frame_groupby(missing, {"k"}, true, true, true);
  EXPECT_EQ(render(groupby_any_all(gb, false, false)), "[1,2] v<1>=True,False");
  EXPECT_EQ(render(groupby_any_all(gb, false, true)), "[1,2] v<1>=False,False");
  EXPECT_FALSE(groupby_any_all_fast(gb, false).has_value());
  const FrameGrouping off = frame_groupby(df, {"k"}, false, true, true);
  EXPECT_FALSE(groupby_any_all_fast(off, false).has_value());
}

// The reduction result of a grouping with the given value columns, over the counts' rows.
DataFrame reduction_like(const FrameGrouping& gb, std::vector<std::pair<std::string, Column>> columns) {
  const DataFrame counts = groupby_count(gb);
  NameList names;
  for (const auto& c : columns) names.push_back(c.first);
  return frame_from_store(index_clone(counts.index), copy_multiindex(counts.row_multiindex),
                          column_store_from_pairs(std::move(columns)), std::move(names), std::nullopt);
}

TEST(GroupMinCountTest, MasksGroupsShortOfValues) {
  // group 1: rows 0, 2; group 2: rows 1, 3, 4
  const DataFrame df = frame_of({{"k", ints({1, 2, 1, 2, 2})},
                                 {"f", floats({kNaN, 1, kNaN, 2, 3})},
                                 {"i", nullable_ints({5, 1, 0, 1, 1}, {1, 1, 0, 1, 1})},
                                 {"t", text_buffer({"a", "b", "c", "d", "e"})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  const DataFrame sums = reduction_like(
      gb, {{"f", floats({0.0, 6.0})}, {"i", ints({5, 3})}, {"t", text_buffer({"ac", "bde"})}, {"x", ints({1, 2})}});
  struct Case {
    std::uint64_t min_count;
    bool text_flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, true, "[1,2] f<5>=0,6 i<3>=5,3 t<7>=ac,bde x<3>=1,2"},
      {1, true, "[1,2] f<5>=NaN,6 i<3>=5,3 t<7>=ac,bde x<3>=1,2"},
      {2, true, "[1,2] f<5>=NaN,6 i<5>=NaN,3 t<7>=ac,bde x<3>=1,2"},
      {3, true, "[1,2] f<5>=NaN,6 i<5>=NaN,3 t<7>=NaN,bde x<3>=1,2"},
      {3, false, "[1,2] f<5>=NaN,6 i<5>=NaN,3 t<7>=ac,bde x<3>=1,2"},
      {4, true, "[1,2] f<5>=NaN,NaN i<5>=NaN,NaN t<7>=NaN,NaN x<3>=1,2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(groupby_apply_min_count(gb, sums, c.min_count, c.text_flag)), c.expected)
        << c.min_count << c.text_flag;
  }
  // key columns in the result (as_index off) are never masked
  const FrameGrouping off = frame_groupby(df, {"k"}, false, true, true);
  const DataFrame with_keys = reduction_like(off, {{"k", ints({1, 2})}, {"f", floats({0.0, 6.0})}});
  EXPECT_EQ(render(groupby_apply_min_count(off, with_keys, 5, true)), "[0,1] k<3>=1,2 f<5>=NaN,NaN");
}

TEST(GroupMinCountTest, NamesakesKeepTheirOwnCountsAndGroupsMustAgree) {
  // two value columns named "v": the first misses group 1's values, the second group 2's
  std::vector<std::pair<std::string, Column>> pairs = {
      {"k", ints({1, 2, 1, 2})}, {"v", floats({kNaN, 1, kNaN, 2})}, {"v", floats({1, kNaN, 2, kNaN})}};
  NameList names{"k", "v", "v"};
  const DataFrame df = frame_from_store(index::default_range_index(4), std::nullopt,
                                        column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  EXPECT_EQ(render(groupby_count(gb)), "[1,2] v<3>=0,2 v<3>=2,0");
  const DataFrame sums = reduction_like(gb, {{"v", floats({0.0, 3.0})}, {"v", floats({3.0, 0.0})}});
  EXPECT_EQ(render(groupby_apply_min_count(gb, sums, 1, true)), "[1,2] v<5>=NaN,3 v<5>=3,NaN");

  const DataFrame other = frame_from_store(index::index_new({types::IndexLabel::int64(2), types::IndexLabel::int64(1)}),
                                           std::nullopt, column_store_from_pairs({{"v", floats({1, 2})}}), {"v"},
                                           std::nullopt);
  EXPECT_EQ(rejection_of([&] { groupby_apply_min_count(gb, other, 1, true); }),
            "groupby min_count: the counts and the reduction disagree on the groups");
}

TEST(MaskGroupColumnTest, MaskedRowsByDtype) {
  const std::vector<bool> mask{false, true};
  struct Case {
    Column column;
    bool text_flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ints({4, 5}), true, "<5>=4,NaN"},
      {bools({1, 1}), true, "<5>=1,NaN"},
      {floats({1.5, 2.5}), false, "<5>=1.5,NaN"},
      {text_buffer({"a", "b"}), false, "<7>=a,b"},
      {text_buffer({"a", "b"}), true, "<7>=a,NaN"},
      {categorical({0, 1}, {"p", "q"}), true, "<8>=p,NaN"},
      // a mask shorter than the column leaves the rest alone
      {ints({4, 5, 6}), true, "<5>=4,NaN,6"},
  };
  for (const Case& c : cases) {
    const Column m = mask_group_column(c.column, mask, c.text_flag);
    EXPECT_EQ("<" + testing::kind_text(m) + ">=" + testing::cells_text(m), c.expected);
  }
  EXPECT_EQ(mask_group_column(ints({4, 5}), {false, false}, true).dtype().kind(), types::DTypeKind::Int64);
}

}  // namespace group_counts_test_local
}  // namespace
}  // namespace qv::frame
