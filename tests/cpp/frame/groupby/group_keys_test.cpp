#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/label_order.h"
#include "columnar/sort/position_sort.h"
#include "frame/model/lazy_transpose.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {
namespace group_keys_test_local {

using testing::categorical;
using testing::empty_int_frame;
using testing::floats;
using testing::frame_of;
using testing::group_listing;
using testing::ints;
using testing::kNaN;
using testing::objects;
using testing::panic_of;
using testing::rejection_of;
using testing::texts;
using types::Scalar;
using Strings = std::vector<std::string>;

const types::PeriodFreq kMonthly{types::PeriodFreqKind::Monthly, 0};
const types::PeriodFreq kDaily{types::PeriodFreqKind::Daily, 0};

struct GroupCase {
  const char* what;
  std::function<DataFrame()> frame;
  Strings keys;
  bool sort;
  bool dropna;
  Strings groups;  // "<label>:<rows>" in group order
};

TEST(GroupKeysGeneral, GroupsAndOrderFollowTheFlags) {
  const std::vector<GroupCase> cases = {
      {"first appearance", [] { return frame_of({{"k", ints({2, 1, 2, 3})}}); }, {"k"}, false, true,
       {"2:0,2", "1:1", "3:3"}},
      {"sorted ints", [] { return frame_of({{"k", ints({2, 1, 2, 3})}}); }, {"k"}, true, true,
       {"1:1", "2:0,2", "3:3"}},
      {"zero signs merge, NaN kept last", [] { return frame_of({{"k", floats({kNaN, 0.0, -0.0, 1.5, kNaN})}}); },
       {"k"}, true, false, {"0.0:1,2", "1.5:3", "NaN:0,4"}},
      {"NaN rows dropped", [] { return frame_of({{"k", floats({kNaN, 0.0, -0.0, 1.5, kNaN})}}); }, {"k"}, true,
       true, {"0.0:1,2", "1.5:3"}},
      {"missing text sorts last", [] { return frame_of({{"k", texts({"b", std::nullopt, "a"})}}); }, {"k"}, true,
       false, {"a:2", "b:0", "NaN:1"}},
      {"missing text dropped", [] { return frame_of({{"k", texts({"b", std::nullopt, "a"})}}); }, {"k"}, true, true,
       {"a:2", "b:0"}},
      {"Int64 1 and Float64 1.0 stay apart, Int64 first",
       [] { return frame_of({{"k", objects({Scalar::float64(1.0), Scalar::int64(1), Scalar::float64(1.0)})}}); },
       {"k"}, true, true, {"1:1", "1.0:0,2"}},
      {"unsorted mixed numbers keep appearance",
       [] { return frame_of({{"k", objects({Scalar::float64(1.0), Scalar::int64(1), Scalar::float64(1.0)})}}); },
       {"k"}, false, true, {"1.0:0,2", "1:1"}},
      {"categories keep their order, missing last",
       [] { return frame_of({{"k", categorical({1, 0, -1, 1}, {"z", "a"})}}); }, {"k"}, true, false,
       {"z:1", "a:0,3", "NaN:2"}},
      {"categories unsorted keep appearance",
       [] { return frame_of({{"k", categorical({1, 0, -1, 1}, {"z", "a"})}}); }, {"k"}, false, false,
       {"a:0,3", "z:1", "NaN:2"}},
      {"several keys sort lexicographically",
       [] { return frame_of({{"a", texts({"b", "a", "b", "a"})}, {"b", ints({2, 1, 1, 1})}}); }, {"a", "b"}, true,
       true, {"a|1:1,3", "b|1:2", "b|2:0"}},
      {"a row with any missing part is dropped",
       [] { return frame_of({{"a", texts({"x", std::nullopt, "x"})}, {"b", floats({1.5, 1.5, kNaN})}}); },
       {"a", "b"}, true, true, {"x|Float64(1.5):0"}},
      {"missing parts kept as keys",
       [] { return frame_of({{"a", texts({"x", std::nullopt, "x"})}, {"b", floats({1.5, 1.5, kNaN})}}); },
       {"a", "b"}, true, false, {"x|Float64(1.5):0", "x|Null(NaN):2", "Null(Null)|Float64(1.5):1"}},
      {"categorical beside a plain key",
       [] { return frame_of({{"c", categorical({1, 0, 1, 0}, {"z", "a"})}, {"n", ints({5, 5, 4, 5})}}); },
       {"c", "n"}, true, true, {"z|5:1,3", "a|4:2", "a|5:0"}},
      {"no rows", [] { return empty_int_frame({"k", "v"}); }, {"k"}, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFrame df = c.frame();
    const FrameGrouping g = frame_groupby(df, c.keys, true, c.sort, c.dropna);
    const GroupKeys groups = group_frame_by_keys_general(g);
    EXPECT_EQ(group_listing(g, groups), c.groups);
    // The entry point agrees with the general strategy.
    EXPECT_EQ(group_listing(g, group_frame_by_keys(g)), c.groups);
    // Every key reaches its own group through the map.
    ASSERT_EQ(groups.group_of.size(), groups.group_count());
    for (std::uint64_t i = 0; i < groups.group_count(); ++i) {
      EXPECT_EQ(&groups.rows_of(groups.keys[i]), &groups.rows[i]);
    }
  }
}

TEST(GroupKeysGeneral, PeriodsOfDifferentFrequenciesAreDifferentGroups) {
  const DataFrame df = frame_of({{"p", objects({Scalar::period(5, kMonthly), Scalar::period(5, kDaily),
                                                Scalar::period(5, kMonthly)})}});
  for (const bool sort : {false, true}) {
    const FrameGrouping g = frame_groupby(df, {"p"}, true, sort, true);
    const GroupKeys groups = group_frame_by_keys_general(g);
    ASSERT_EQ(groups.group_count(), 2u);
    EXPECT_EQ(groups.rows[0], (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(groups.rows[1], (std::vector<std::uint64_t>{1}));
  }
}

TEST(GroupKeysGeneral, MatchesAnOrderedMapOnRandomKeys) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> a;
  std::vector<std::optional<std::string>> b;
  std::map<std::pair<std::int64_t, std::string>, std::vector<std::uint64_t>> expected;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    const auto x = static_cast<std::int64_t>(rng() % 40) - 20;
    std::string t(1 + rng() % 3, static_cast<char>('a' + rng() % 3));
    expected[{x, t}].push_back(i);
    a.push_back(x);
    b.push_back(t);
  }
  const DataFrame df = frame_of({{"a", ints(a)}, {"b", texts(b)}});
  const FrameGrouping g = frame_groupby(df, {"a", "b"}, true, true, true);
  const GroupKeys groups = group_frame_by_keys_general(g);
  ASSERT_EQ(groups.group_count(), expected.size());
  std::uint64_t i = 0;
  for (const auto& [key, rows] : expected) {
    EXPECT_EQ(static_cast<std::int64_t>(groups.keys[i][0].word), key.first);
    EXPECT_EQ(groups.keys[i][1].text, key.second);
    EXPECT_EQ(groups.rows[i], rows);
    ++i;
  }
}

// Sorting typed parts agrees with the lexicographic scalar_key_cmp order, missing parts last.
TEST(GroupKeysGeneral, TypedSortAgreesWithKeyOrder) {
  std::mt19937_64 rng(11);
  const std::uint64_t n = 3000;
  std::vector<double> f;
  std::vector<std::optional<std::string>> t;
  std::vector<Scalar> d;
  const Strings words = {"", "a", "a\x01", "abcdefgh", "abcdefghA", "abcdefghZ", "abcdefgh\xc3\xbf", "b", "\xc3\xa9",
                       std::string("a\0", 2)};
  for (std::uint64_t i = 0; i < n; ++i) {
    const double pick[] = {-2.5, -0.0, 0.0, 1e-300, 3.0, -1e300, kNaN, testing::kInf, -testing::kInf};
    f.push_back(pick[rng() % 9]);
    const std::uint64_t w = rng() % (words.size() + 1);
    t.push_back(w == words.size() ? std::nullopt : std::optional<std::string>(words[w]));
    const std::uint64_t x = rng() % 5;
    d.push_back(x == 4 ? Scalar::datetime64(types::kNaT) : Scalar::datetime64(static_cast<std::int64_t>(x) - 2));
  }
  const DataFrame df = frame_of({{"f", floats(f)}, {"t", texts(t)}, {"d", objects(d)}});
  for (const Strings& keys : {Strings{"f"}, Strings{"t"}, Strings{"f", "t"}, Strings{"t", "d", "f"}}) {
    SCOPED_TRACE(keys.size());
    const FrameGrouping g = frame_groupby(df, keys, true, false, false);
    GroupKeys sorted = group_frame_by_keys_general(g);
    const GroupKeys unsorted = group_frame_by_keys_general(g);
    sort_group_keys(g, sorted);
    std::vector<std::uint64_t> order(unsorted.group_count());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto less = [&](std::uint64_t a, std::uint64_t b) {
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const int c = scalar_key_cmp(unsorted.keys[a][k], unsorted.keys[b][k]);
        if (c != 0) return c < 0;
      }
      return false;
    };
    columnar::stable_sort_positions(order, less);
    ASSERT_EQ(sorted.group_count(), order.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) {
      ASSERT_EQ(sorted.rows[i], unsorted.rows[order[i]]) << i;
      ASSERT_EQ(sorted.group_of.at(unsorted.keys[order[i]]), i);
    }
  }
}

TEST(GroupKeysGeneral, SortingReordersRowsAndMapTogether) {
  const DataFrame df = frame_of({{"k", ints({3, 1, 2, 1})}});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, false, true);
  GroupKeys groups = group_frame_by_keys_general(g);
  sort_group_keys(g, groups);
  EXPECT_EQ(group_listing(g, groups), (Strings{"1:1,3", "2:2", "3:0"}));
  EXPECT_EQ(groups.group_of.at(groups.keys[2]), 2u);
  // A key list filled by hand gets its map back.
  groups.group_of.clear();
  rebuild_group_map(groups);
  EXPECT_EQ(groups.rows_of(groups.keys[0]), (std::vector<std::uint64_t>{1, 3}));
}

TEST(GroupKeysGeneral, BrokenLookupsPanic) {
  const DataFrame df = frame_of({{"k", ints({3, 1})}});
  const FrameGrouping g = frame_groupby(df, {"k"}, true, true, true);
  const GroupKeys groups = group_frame_by_keys_general(g);
  EXPECT_EQ(panic_of([&] { groups.rows_of({types::scalar_key(Scalar::int64(9))}); }), "no entry found for key");
  EXPECT_NE(panic_of([&] { groups.first_row(2); }), "no panic");
  EXPECT_NE(panic_of([&] { group_key_value(g, 2); }), "no panic");
}

TEST(GroupKeyTuple, HashAndEqualityFollowKeyEquality) {
  const auto key = [](const std::vector<Scalar>& parts) {
    KeyTuple t;
    for (const auto& p : parts) t.push_back(types::scalar_key(p));
    return t;
  };
  // Keys borrow texts: the scalars must outlive them.
  const std::vector<Scalar> x1 = {Scalar::utf8("x"), Scalar::float64(0.0)};
  const std::vector<Scalar> x2 = {Scalar::utf8("x"), Scalar::float64(-0.0)};
  const std::vector<Scalar> nan1 = {Scalar::float64(kNaN)};
  const std::vector<Scalar> nan2 = {Scalar::float64(-kNaN)};
  struct Case {
    const char* what;
    std::vector<Scalar> a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"signed zeros", x1, x2, true},
      {"NaNs", nan1, nan2, true},
      {"Int64 1 vs Float64 1.0", {Scalar::int64(1)}, {Scalar::float64(1.0)}, false},
      {"null kinds", {Scalar::null(types::NullKind::NaN)}, {Scalar::null(types::NullKind::NaT)}, false},
      {"part split", {Scalar::utf8("a|b"), Scalar::utf8("c")}, {Scalar::utf8("a"), Scalar::utf8("b|c")}, false},
      {"width", {Scalar::int64(1)}, {Scalar::int64(1), Scalar::int64(1)}, false},
      {"periods by frequency", {Scalar::period(5, kMonthly)}, {Scalar::period(5, kDaily)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyTuple a = key(c.a);
    const KeyTuple b = key(c.b);
    EXPECT_EQ(KeyTupleEq{}(a, b), c.equal);
    if (c.equal) {
      EXPECT_EQ(KeyTupleHash{}(a), KeyTupleHash{}(b));
    }
  }
}

TEST(GroupKeyLabels, GroupKeyValueTexts) {
  const DataFrame df = frame_of({{"t", texts({"x", "y"})},
                                 {"f", floats({1.5, kNaN})},
                                 {"i", ints({7, -3})},
                                 {"u", texts({"y", "z"})},
                                 {"d", objects({Scalar::datetime64(types::kNaT), Scalar::timedelta64(types::kNaT)})},
                                 {"o", objects({Scalar::boolean(true), Scalar::datetime64(0)})}});
  struct Case {
    Strings keys;
    std::uint64_t row;
    std::string label;
  };
  const std::vector<Case> cases = {
      {{"t", "f"}, 0, "x|Float64(1.5)"},
      {{"i", "u"}, 0, "7|y"},
      {{"i", "t"}, 1, "-3|y"},
      {{"d", "i"}, 0, "Null(NaT)|7"},
      {{"i", "d"}, 1, "-3|Null(NaT)"},
      {{"t", "f"}, 1, "y|Null(NaN)"},
      {{"o", "i"}, 0, "Bool(true)|7"},
      {{"o", "i"}, 1, "Datetime64(0)|-3"},
  };
  for (const auto& c : cases) {
    const FrameGrouping g = frame_groupby(df, c.keys, true, true, false);
    const types::IndexLabel label = group_key_value(g, c.row);
    ASSERT_TRUE(label.is(types::IndexLabelKind::Utf8));
    EXPECT_EQ(label.as_utf8(), c.label);
  }
  // One key: the value itself.
  const FrameGrouping one = frame_groupby(df, {"i"}, true, true, true);
  EXPECT_TRUE(types::label_eq(group_key_value(one, 1), types::IndexLabel::int64(-3)));
}

TEST(GroupKeyLabels, KeyLabelFromScalar) {
  using types::IndexLabel;
  using types::NullKind;
  struct Case {
    Scalar value;
    IndexLabel label;
  };
  const std::vector<Case> cases = {
      {Scalar::null(NullKind::Null), IndexLabel::null(NullKind::NaN)},
      {Scalar::null(NullKind::NaN), IndexLabel::null(NullKind::NaN)},
      {Scalar::null(NullKind::NaT), IndexLabel::null(NullKind::NaT)},
      {Scalar::boolean(false), IndexLabel::boolean(false)},
      {Scalar::int64(4), IndexLabel::int64(4)},
      {Scalar::float64(-0.0), IndexLabel::float64(-0.0)},
      {Scalar::utf8("ab"), IndexLabel::utf8("ab")},
      {Scalar::timedelta64(5), IndexLabel::timedelta64(5)},
      {Scalar::datetime64(6), IndexLabel::datetime64(6)},
      {Scalar::period(5, kMonthly), IndexLabel::period({5, kMonthly})},
  };
  for (const auto& c : cases) {
    const IndexLabel got = key_label_from_scalar(c.value);
    EXPECT_EQ(got.kind(), c.label.kind()) << types::scalar_debug(c.value);
    EXPECT_EQ(types::label_to_string(got), types::label_to_string(c.label)) << types::scalar_debug(c.value);
  }
  EXPECT_EQ(key_label_from_scalar(Scalar::period(5, kDaily)).as_period().freq, kDaily);
}

TEST(FrameGroupingNew, ChecksInOrder) {
  const DataFrame df = frame_of({{"k", ints({1, 2})}, {"v", ints({3, 4})}});
  struct Case {
    Strings keys;
    bool observed;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, false, "groupby(..., observed=false) requires dataframe categorical metadata"},
      {{"zz"}, false, "groupby(..., observed=false) requires dataframe categorical metadata"},
      {{}, true, "groupby: must specify at least one column"},
      {{"k", "zz"}, true, "missing column: zz"},
      {{"k", "k"}, true, "no error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejection_of([&] { frame_grouping_new(df, c.keys, true, true, true, c.observed); }), c.error);
  }
  const FrameGrouping g = frame_grouping_new(df, {"v", "k"}, false, false, false, true);
  EXPECT_EQ(g.keys, (Strings{"v", "k"}));
  ASSERT_EQ(g.key_names.size(), 2u);
  ASSERT_TRUE(g.key_names[0].has_value());
  EXPECT_EQ(g.key_names[0]->text, "v");
  EXPECT_FALSE(g.as_index || g.sort || g.dropna);
  EXPECT_EQ(g.frame, &df);
  EXPECT_EQ(rejection_of([&] { frame_groupby(df, {}, true, true, true); }),
            "groupby: must specify at least one column");
}

TEST(FrameGroupingNew, LazyTransposedFrameAndNonTextLabels) {
  // Columns "0".."3" of a transposed frame exist only in its plan until a store is built.
  const std::vector<Column> sources{ints({1, 2, 3, 4}), ints({1, 2, 3, 4}), ints({9, 2, 3, 4})};
  const DataFrame t{index::default_range_index(3),
                    std::nullopt,
                    column_store_lazy(transpose_plan_new(types::DType(types::DTypeKind::Float64), sources, 4), 0),
                    column_labels_range(0, 4),
                    std::nullopt,
                    true};
  EXPECT_EQ(rejection_of([&] { frame_groupby(t, {"4"}, true, true, true); }), "missing column: 4");
  const FrameGrouping g = frame_groupby(t, {"0"}, true, true, true);
  ASSERT_TRUE(g.key_names[0] && g.key_names[0]->label.has_value());
  EXPECT_TRUE(types::label_eq(*g.key_names[0]->label, types::IndexLabel::int64(0)));
  EXPECT_EQ(group_listing(g, group_frame_by_keys(g)), (Strings{"1.0:0,1", "9.0:2"}));
}

}  // namespace group_keys_test_local
}  // namespace
}  // namespace qv::frame
