#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "index/alignment.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"
#include "types/error.h"

namespace qv::index::test::alignment_test {
namespace {

Index named(Index index, const char* name) {
  index.set_name(label_name_from_str(name));
  return index;
}

Index texts(std::initializer_list<const char*> values) {
  LabelVec labels;
  for (const char* v : values) labels.push_back(S(v));
  return index_new(std::move(labels));
}

std::vector<std::string> utf8_texts(const Index& index) {
  std::vector<std::string> out;
  for (const IndexLabel& l : index_values_slice(index)) out.push_back(types::label_to_string(l));
  return out;
}

struct AlignCase {
  const char* what;
  Index left;
  Index right;
  JoinHow how;
  std::vector<std::string> joined;
  PositionVec left_pos;
  PositionVec right_pos;
};

TEST(IndexAlign, UniqueAndDuplicatedLabels) {
  const std::vector<AlignCase> cases = {
      {"outer unique", texts({"b", "a"}), texts({"c", "a"}), JoinHow::Outer, {"b", "a", "c"}, {0, 1, -1}, {-1, 1, 0}},
      {"inner unique", texts({"b", "a"}), texts({"c", "a"}), JoinHow::Inner, {"a"}, {1}, {1}},
      {"left unique", texts({"b", "a"}), texts({"c", "a"}), JoinHow::Left, {"b", "a"}, {0, 1}, {-1, 1}},
      {"right unique", texts({"b", "a"}), texts({"c", "a"}), JoinHow::Right, {"c", "a"}, {-1, 1}, {0, 1}},
      {"left duplicated", texts({"a", "a", "b"}), texts({"a", "c", "a"}), JoinHow::Left, {"a", "a", "a", "a", "b"},
       {0, 0, 1, 1, 2}, {0, 2, 0, 2, -1}},
      {"right duplicated", texts({"a", "a", "b"}), texts({"a", "c", "a"}), JoinHow::Right, {"a", "a", "c", "a", "a"},
       {0, 1, -1, 0, 1}, {0, 0, 1, 2, 2}},
      {"inner duplicated", texts({"a", "a", "b"}), texts({"a", "c", "a"}), JoinHow::Inner, {"a", "a", "a", "a"},
       {0, 0, 1, 1}, {0, 2, 0, 2}},
      {"outer duplicated", texts({"a", "a", "b"}), texts({"a", "c", "a"}), JoinHow::Outer,
       {"a", "a", "a", "a", "b", "c"}, {0, 0, 1, 1, 2, -1}, {0, 2, 0, 2, -1, 1}},
      {"outer disjoint repeats", texts({"x", "x"}), texts({"y", "y"}), JoinHow::Outer, {"x", "x", "y", "y"},
       {0, 1, -1, -1}, {-1, -1, 0, 1}},
      {"outer with empty left", texts({}), texts({"y", "z"}), JoinHow::Outer, {"y", "z"}, {-1, -1}, {0, 1}},
      {"inner with empty right", texts({"a"}), texts({}), JoinHow::Inner, {}, {}, {}},
      {"float meets int", index_new({F(1.0), F(kNaN)}), index_new({I(2), I(1), F(kNaN)}), JoinHow::Outer,
       {"1.0", "NaN", "2"}, {0, 1, -1}, {1, 2, 0}},
      {"ints, right side floats", index_from_int64_vec({3, 1}), index_new({F(1.0), F(4.5)}), JoinHow::Right,
       {"1.0", "4.5"}, {1, -1}, {0, 1}},
      {"duplicated NaN", index_new({F(kNaN), F(kNaN)}), index_new({F(kNaN)}), JoinHow::Inner, {"NaN", "NaN"},
       {0, 1}, {0, 0}},
      {"ranges", default_range_index(4), range_index_from_parts(6, 0, -2), JoinHow::Outer,
       {"0", "1", "2", "3", "6", "4"}, {0, 1, 2, 3, -1, -1}, {-1, -1, 2, -1, 0, 1}},
      {"typed ints inner", index_from_int64_vec({5, 3, 9}), index_from_int64_vec({9, 5}), JoinHow::Inner, {"5", "9"},
       {0, 2}, {1, 0}},
      {"typed ints, duplicated", index_from_int64_vec({5, 5}), index_from_int64_vec({5, 6}), JoinHow::Outer,
       {"5", "5", "6"}, {0, 1, -1}, {0, 0, 1}},
  };
  for (const AlignCase& c : cases) {
    const IndexAlignment a = index_align(c.left, c.right, c.how);
    EXPECT_EQ(utf8_texts(a.joined), c.joined) << c.what;
    EXPECT_EQ(a.left, c.left_pos) << c.what;
    EXPECT_EQ(a.right, c.right_pos) << c.what;
    EXPECT_NO_THROW(validate_alignment(a)) << c.what;
  }
}

// The unique paths (typed values, ranges, merges, maps) give the rows of the general
// path, whatever the storage.
TEST(IndexAlign, UniquePathsAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(11);
  const auto sample = [&](std::size_t n, std::int64_t spread, bool sorted) {
    std::vector<std::int64_t> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::int64_t>(rng() % 50) * spread);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (!sorted) std::shuffle(v.begin(), v.end(), rng);
    return v;
  };
  const auto storages = [](const std::vector<std::int64_t>& v) {
    LabelVec labels;
    LabelVec floats;
    for (const std::int64_t x : v) {
      labels.push_back(I(x));
      floats.push_back(F(static_cast<double>(x)));
    }
    return std::vector<Index>{index_from_int64_vec(v), index_new(labels), index_new(floats)};
  };
  for (int round = 0; round < 30; ++round) {
    const std::int64_t spread = round % 2 ? 1 : 1'000'000'007;
    std::vector<Index> lefts = storages(sample(rng() % 30, spread, round % 3 != 0));
    std::vector<Index> rights = storages(sample(rng() % 30, spread, round % 4 != 0));
    lefts.push_back(default_range_index(20));
    rights.push_back(*range_index_storage_index(19, -1, 20));
    rights.push_back(*range_index_storage_index(0, spread, 20));
    for (const Index& l : lefts)
      for (const Index& r : rights)
        for (const JoinHow how : {JoinHow::Inner, JoinHow::Left, JoinHow::Right, JoinHow::Outer}) {
          const IndexAlignment got = index_align(l, r, how);
          const IndexAlignment want = index_align_nonunique(l, r, how);
          EXPECT_EQ(utf8_texts(got.joined), utf8_texts(want.joined)) << round << " how " << int(how);
          EXPECT_EQ(got.left, want.left) << round << " how " << int(how);
          EXPECT_EQ(got.right, want.right) << round << " how " << int(how);
        }
  }
}

TEST(IndexAlign, LeftAndRightJoinsOfUniqueIndexesReturnThatSide) {
  Index left = named(index_from_int64_vec({4, 2, 9}), "l");
  left.set_freq("D");
  const IndexAlignment a = index_align(left, index_new({}), JoinHow::Left);
  EXPECT_EQ(a.joined.id(), left.id());
  EXPECT_EQ(a.left, (PositionVec{0, 1, 2}));
  EXPECT_EQ(a.right, (PositionVec{-1, -1, -1}));

  Index right = named(*index_from_datetime_range(0, 10, 3), "r");
  right = index_with_tz(std::move(right), "UTC");
  right.set_freq("10ns");
  const Index dts = index_from_datetime_ns({10, 99});
  const IndexAlignment ru = index_align(dts, right, JoinHow::Right);
  EXPECT_EQ(ru.joined.id(), right.id());
  EXPECT_EQ(ru.joined.freq(), std::optional<std::string>("10ns"));
  EXPECT_EQ(ru.left, (PositionVec{-1, 0, -1}));
  EXPECT_EQ(ru.right, (PositionVec{0, 1, 2}));

  const Index repeated = index_from_datetime_ns({10, 10});
  const IndexAlignment rd = index_align(repeated, right, JoinHow::Right);
  EXPECT_NE(rd.joined.id(), right.id());
  ASSERT_TRUE(rd.joined.name().has_value());
  EXPECT_EQ(rd.joined.name()->text, "r");
  EXPECT_EQ(rd.joined.tz(), std::optional<std::string>("UTC"));
  EXPECT_FALSE(rd.joined.freq().has_value());
  EXPECT_EQ(rd.left, (PositionVec{-1, 0, 1, -1}));
  EXPECT_EQ(rd.right, (PositionVec{0, 1, 1, 2}));
}

TEST(IndexAlign, NamesAndTimeZonesOfCombinedResults) {
  const Index a = named(texts({"a", "b"}), "k");
  const Index b = named(texts({"b", "c"}), "k");
  EXPECT_EQ(index_align(a, b, JoinHow::Inner).joined.name()->text, "k");
  EXPECT_EQ(index_align(a, b, JoinHow::Outer).joined.name()->text, "k");
  EXPECT_FALSE(index_align(a, named(texts({"b"}), "other"), JoinHow::Inner).joined.name().has_value());
  EXPECT_FALSE(index_align(a, texts({"b"}), JoinHow::Inner).joined.name().has_value());
  // A repeated label sends the join down the general path: no name for inner and outer.
  EXPECT_FALSE(index_align(a, named(texts({"b", "b"}), "k"), JoinHow::Inner).joined.name().has_value());
  EXPECT_EQ(index_align(a, named(texts({"b", "b"}), "k"), JoinHow::Left).joined.name()->text, "k");
  // An integer name travels on the typed path too.
  Index ints = index_from_int64_vec({3, 1});
  ints.set_name(label_name_from_label(I(7)));
  Index ints2 = index_from_int64_vec({1, 2});
  ints2.set_name(label_name_from_label(I(7)));
  const IndexAlignment typed = index_align(ints, ints2, JoinHow::Outer);
  EXPECT_EQ(typed.joined.name()->text, "7");
  EXPECT_TRUE(index_has_int64_backing(typed.joined));

  const Index utc = index_with_tz(index_from_datetime_ns({1, 2}), "UTC");
  const Index paris = index_with_tz(index_from_datetime_ns({2, 3}), "Europe/Paris");
  const Index naive = index_from_datetime_ns({2});
  EXPECT_EQ(index_align(utc, paris, JoinHow::Outer).joined.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(index_align(paris, paris, JoinHow::Inner).joined.tz(), std::optional<std::string>("Europe/Paris"));
  EXPECT_FALSE(index_align(utc, naive, JoinHow::Outer).joined.tz().has_value());
  const Index paris_dup = index_with_tz(index_from_datetime_ns({2, 2}), "Europe/Paris");
  EXPECT_EQ(index_align(utc, paris_dup, JoinHow::Outer).joined.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(index_align(paris_dup, utc, JoinHow::Left).joined.tz(), std::optional<std::string>("Europe/Paris"));
}

TEST(IndexAlign, DuplicateProductIsCheckedBeforeAllocating) {
  const Index zeros = index_from_int64_vec(std::vector<std::int64_t>(200'000, 0));
  for (const JoinHow how : {JoinHow::Inner, JoinHow::Left, JoinHow::Right, JoinHow::Outer}) {
    try {
      (void)index_align(zeros, zeros, how);
      FAIL() << "expected MemoryError";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
    }
  }
}

TEST(IndexAlign, ValidateRejectsUnequalVectors) {
  IndexAlignment a = index_align(texts({"a", "b"}), texts({"b"}), JoinHow::Left);
  a.left.pop_back();
  try {
    validate_alignment(a);
    FAIL() << "expected an error";
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::InvalidAlignmentVectors);
    EXPECT_STREQ(e.what(), "alignment vectors must have equal lengths");
  }
  IndexAlignment b = index_align(texts({"a"}), texts({"b"}), JoinHow::Inner);
  b.right.push_back(0);
  b.left.push_back(0);
  EXPECT_THROW(validate_alignment(b), IndexEngineError);
}

TEST(IndexAlignHelpers, ConstructorsAndQueries) {
  const Index unique = index_from_unique_labels({S("x"), S("y")});
  ASSERT_NE(unique.has_duplicates_cell().get(), nullptr);
  EXPECT_FALSE(*unique.has_duplicates_cell().get());

  const SharedI64 values = columnar::share_vec(std::vector<std::int64_t>{10, 11, 12, 13, 14});
  const std::optional<Index> view = index_from_strided_view(values, 1, 2, 2);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(utf8_texts(*view), (std::vector<std::string>{"11", "13"}));
  EXPECT_TRUE(index_has_int64_backing(*view));
  EXPECT_FALSE(index_from_strided_view(values, 0, 0, 2).has_value());
  EXPECT_TRUE(index_from_strided_view(values, 4, 0, 1).has_value());
  EXPECT_FALSE(index_from_strided_view(values, 1, 2, 3).has_value());
  EXPECT_FALSE(index_from_strided_view(values, 1, UINT64_MAX, 2).has_value());

  const Index labels = index_new({I(1), I(2)});
  EXPECT_FALSE(index_has_int64_backing(labels));
  EXPECT_FALSE(index_int64_values_if_built(labels).has_value());
  (void)index_int64_values(labels);
  EXPECT_TRUE(index_has_int64_backing(labels));
  EXPECT_FALSE(index_has_int64_backing(*index_from_datetime_range(0, 1, 2)));

  struct Case {
    const char* what;
    Index index;
    bool increasing;
  };
  const std::vector<Case> cases = {
      {"unit range", default_range_index(3), true},
      {"descending range", *range_index_storage_index(3, -1, 3), false},
      {"one-label descending range", *range_index_storage_index(3, -1, 1), true},
      {"texts", texts({"a", "b"}), true},
      {"equal texts", texts({"a", "a"}), false},
      {"floats", index_new({F(1.0), F(2.0)}), false},
      {"datetime range", *index_from_datetime_range(0, 5, 3), true},
      {"mixed", index_new({I(1), S("a")}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(index_is_strictly_increasing(c.index), c.increasing) << c.what;

  const std::vector<LabelVec> a = {{I(1), F(2.0)}, {S("x")}};
  const std::vector<LabelVec> b = {{F(1.0), I(2)}, {S("x")}};
  const std::vector<LabelVec> c = {{I(1), I(2)}, {S("y")}};
  const std::vector<LabelVec> d = {{I(1), I(2)}};
  const std::vector<LabelVec> e = {{I(1)}, {S("x")}};
  EXPECT_TRUE(level_arrays_equal(a, b));
  EXPECT_FALSE(level_arrays_equal(a, c));
  EXPECT_FALSE(level_arrays_equal(a, d));
  EXPECT_FALSE(level_arrays_equal(a, e));
  EXPECT_TRUE(level_arrays_equal(std::vector<LabelVec>{}, std::vector<LabelVec>{}));
}

TEST(IndexAlignHelpers, MultimapListsAscendingPositions) {
  const LabelVec labels = {S("a"), I(1), S("a"), F(1.0), F(kNaN), F(kNaN)};
  const LabelPositionsMultimap map = label_positions_multimap(labels);
  const IndexLabel a = S("a");
  const IndexLabel one = I(1);
  const IndexLabel nan = F(kNaN);
  const IndexLabel missing = S("b");
  EXPECT_EQ(std::vector<std::int64_t>(map.find(a).begin(), map.find(a).end()), (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(std::vector<std::int64_t>(map.find(one).begin(), map.find(one).end()), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(map.find(nan).size(), 2u);
  EXPECT_TRUE(map.find(missing).empty());
}


// Neither typed values nor labels were built for the index.
bool expanded(const Index& index) {
  const std::optional<SharedI64> built = index.labels().int64_values_if_built();
  return (built && *built) || index.labels().values_if_available().has_value();
}

std::vector<std::int64_t> int64_values(const Index& index) {
  std::vector<std::int64_t> out;
  for (const IndexLabel& l : index_values_slice(index)) out.push_back(l.as_int64());
  return out;
}

TEST(RangeAlignment, TwoRangesAlignByArithmeticWithoutBuildingValues) {
  using V = std::vector<std::int64_t>;
  struct Case {
    const char* what;
    std::int64_t ls, le, lstep, rs, re, rstep;
    JoinHow how;
    V joined, left, right;
  };
  const std::vector<Case> cases = {
      {"equal: identity", 0, 4, 1, 0, 4, 1, JoinHow::Outer, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"equal descending: identity", 9, 0, -3, 9, 0, -3, JoinHow::Inner, {9, 6, 3}, {0, 1, 2}, {0, 1, 2}},
      {"left", 0, 6, 2, 6, -1, -2, JoinHow::Left, {0, 2, 4}, {0, 1, 2}, {3, 2, 1}},
      {"inner", 0, 10, 1, 9, 0, -3, JoinHow::Inner, {3, 6, 9}, {3, 6, 9}, {2, 1, 0}},
      {"outer", 0, 3, 1, 5, 0, -2, JoinHow::Outer, {0, 1, 2, 5, 3}, {0, 1, 2, -1, -1}, {-1, 2, -1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Index left = named(range_index_from_parts(c.ls, c.le, c.lstep), "k");
    const Index right = named(range_index_from_parts(c.rs, c.re, c.rstep), "k");
    const IndexAlignment got = index_align(left, right, c.how);
    EXPECT_FALSE(expanded(left));
    EXPECT_FALSE(expanded(right));
    EXPECT_EQ(got.left, c.left);
    EXPECT_EQ(got.right, c.right);
    EXPECT_EQ(int64_values(got.joined), c.joined);
    ASSERT_TRUE(got.joined.name().has_value());
  }
}


TEST(RangeAlignment, ARangeBesideTypedValuesIsNotBuilt) {
  const Index typed = index_from_int64_vec({7, 2, 4});
  for (const JoinHow how : {JoinHow::Left, JoinHow::Right, JoinHow::Inner, JoinHow::Outer}) {
    for (const bool range_left : {true, false}) {
      const Index range = range_index_from_parts(0, 6, 2);  // 0 2 4; the general path below builds it
      const Index& l = range_left ? range : typed;
      const Index& r = range_left ? typed : range;
      const IndexAlignment got = index_align(l, r, how);
      EXPECT_FALSE(expanded(range)) << int(how) << range_left;
      const IndexAlignment want = index_align_nonunique(l, r, how);
      EXPECT_EQ(got.left, want.left) << int(how) << range_left;
      EXPECT_EQ(got.right, want.right) << int(how) << range_left;
      EXPECT_EQ(int64_values(got.joined), int64_values(want.joined)) << int(how) << range_left;
    }
  }
}

}  // namespace
}  // namespace qv::index::test::alignment_test
