#include "join/join_driver.h"

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "join_test_support.h"
#include "types/scalar_display.h"

namespace qv::join {
namespace {
namespace join_driver_test_local {

using namespace testing;
using frame::DataFrame;
using types::DTypeKind;
using Names = std::vector<std::string>;

Names names_of(const DataFrame& f) { return frame::frame_column_names_owned(f); }

Column nullable_ints(std::vector<std::optional<std::int64_t>> v) {
  std::vector<Scalar> s;
  for (auto x : v) s.push_back(x ? Scalar::int64(*x) : Scalar::null());
  return of(DTypeKind::Int64Nullable, std::move(s));
}

MergeRequest request_of(MergeHow how, Names lo, Names ro) {
  MergeRequest s;
  s.how = how;
  s.left_on = std::move(lo);
  s.right_on = std::move(ro);
  return s;
}

KeyTuples tuples(const Column& c) { return build_key_tuples(std::span<const Column>(&c, 1)); }

// Left keys, right keys, join kind, sort, expected pairs.
struct PairCase {
  std::vector<std::int64_t> left;
  std::vector<std::int64_t> right;
  MergeHow how;
  bool sort;
  std::string pairs;
};

TEST(JoinDriver, HashPathRowOrderPerJoinKind) {
  const std::vector<PairCase> cases = {
      {{1, 2, 2}, {2, 2, 3}, MergeHow::Inner, false, "(1,0) (1,1) (2,0) (2,1)"},
      {{1, 2, 2}, {2, 2, 3}, MergeHow::Left, false, "(0,-) (1,0) (1,1) (2,0) (2,1)"},
      {{1, 2, 2}, {2, 3}, MergeHow::Right, false, "(1,0) (2,0) (-,1)"},
      {{2, 1, 2}, {2, 2}, MergeHow::Right, false, "(0,0) (2,0) (0,1) (2,1)"},
      {{3, 1}, {2, 3}, MergeHow::Outer, false, "(1,-) (-,0) (0,1)"},
      {{3, 1}, {2, 3}, MergeHow::Left, true, "(1,-) (0,1)"},
      {{3, 1, 3}, {3, 1}, MergeHow::Inner, true, "(1,1) (0,0) (2,0)"},
  };
  for (const auto& c : cases) {
    const Column l = ints(c.left);
    const Column r = ints(c.right);
    EXPECT_EQ(pairs_text(hash_join_pairs(c.how, tuples(l), tuples(r), c.sort)), c.pairs)
        << static_cast<int>(c.how) << " sort " << c.sort;
  }
}

TEST(JoinDriver, MissingKeysMatchEachOtherAndSortLast) {
  const Column l = nullable_ints({std::nullopt, 1});
  const Column r = nullable_ints({std::nullopt});
  EXPECT_EQ(pairs_text(hash_join_pairs(MergeHow::Inner, tuples(l), tuples(r), true)), "(0,0)");
  const Column l2 = nullable_ints({std::nullopt, 2, 1});
  const Column r2 = nullable_ints({1});
  EXPECT_EQ(pairs_text(hash_join_pairs(MergeHow::Left, tuples(l2), tuples(r2), true)), "(2,0) (1,-) (0,-)");
}

TEST(JoinDriver, CrossPairsAndOverflow) {
  EXPECT_EQ(pairs_text(cross_join_pairs(2, 3)), "(0,0) (0,1) (0,2) (1,0) (1,1) (1,2)");
  EXPECT_EQ(cross_join_pairs(0, 5).size(), 0u);
  try {
    cross_join_pairs(std::uint64_t{1} << 33, std::uint64_t{1} << 33);
    FAIL() << "no error";
  } catch (const frame::FrameError& e) {
    EXPECT_EQ(e.text(), "merge output row count overflowed");
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }
}

TEST(JoinDriver, RefusalsInCheckOrder) {
  const DataFrame l = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  const DataFrame r = frame_of({{"a", ints({1})}, {"b", ints({3})}});
  struct Case {
    MergeRequest request;
    std::string text;
  };
  auto with = [](MergeRequest s, auto f) {
    f(s);
    return s;
  };
  const std::vector<Case> cases = {
      {with(request_of(MergeHow::Inner, {}, {}), [](MergeRequest& s) { s.indicator = "   "; }),
       "merge indicator column name must be non-empty"},
      {with(request_of(MergeHow::Inner, {"zz"}, {"zz"}), [](MergeRequest& s) { s.indicator = ""; }),
       "merge indicator column name must be non-empty"},
      {with(request_of(MergeHow::Cross, {"zz"}, {}), [](MergeRequest& s) { s.validate = MergeValidate::OneToOne; }),
       "merge validate='one_to_one' is not supported for cross join"},
      {request_of(MergeHow::Inner, {"a"}, {}), "merge requires at least one key column"},
      {request_of(MergeHow::Inner, {"a", "b"}, {"a"}), "merge requires left_on and right_on key lists with equal length"},
      {request_of(MergeHow::Inner, {"a", "a"}, {"a", "b"}), "merge left key column 'a' is duplicated"},
      {request_of(MergeHow::Inner, {"a", "b"}, {"b", "b"}), "merge right key column 'b' is duplicated"},
      {request_of(MergeHow::Inner, {"q"}, {"x"}), "left DataFrame missing key column 'q'"},
      {request_of(MergeHow::Inner, {"a"}, {"x"}), "right DataFrame missing key column 'x'"},
      {with(request_of(MergeHow::Inner, {"a"}, {"a"}), [](MergeRequest& s) { s.suffixes = SuffixPair{"", ""}; }),
       "columns overlap but no suffix specified: b"},
      {with(request_of(MergeHow::Inner, {"a"}, {"a"}), [](MergeRequest& s) { s.indicator = "b"; }),
       "merge indicator column 'b' conflicts with an existing column"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection_of([&] { hash_merge(l, r, c.request); }), c.text) << c.text;
  const DataFrame lx = frame_of({{"k", ints({1})}, {"a", ints({1})}, {"a_x", ints({2})}});
  const DataFrame rx = frame_of({{"k", ints({1})}, {"a", ints({3})}});
  EXPECT_EQ(rejection_of([&] { hash_merge(lx, rx, request_of(MergeHow::Inner, {"k"}, {"k"})); }),
            "Passing 'suffixes' which cause duplicate columns {'a_x'} is not allowed.");
  const DataFrame ly = frame_of({{"k", ints({1})}, {"a", ints({1})}, {"b", ints({2})}});
  const DataFrame ry = frame_of({{"k", ints({1})}, {"a", ints({3})}, {"b", ints({4})}});
  MergeRequest bare = request_of(MergeHow::Inner, {"k"}, {"k"});
  bare.suffixes = SuffixPair{std::nullopt, std::nullopt};
  EXPECT_EQ(rejection_of([&] { hash_merge(ly, ry, bare); }), "columns overlap but no suffix specified: a, b");
  // A cross join with many_to_many runs.
  MergeRequest cross = request_of(MergeHow::Cross, {}, {});
  cross.validate = MergeValidate::ManyToMany;
  EXPECT_EQ(frame::frame_row_count(hash_merge(l, r, cross)), 1u);
}

TEST(JoinDriver, LeftKeysResolvedBeforeRight) {
  const DataFrame l = frame_of({{"a", texts({"x"})}});
  const DataFrame r = frame_of({{"a", texts({"x"})}, {"b", ints({1})}});
  EXPECT_EQ(rejection_of([&] { hash_merge(l, r, request_of(MergeHow::Inner, {"a", "b"}, {"a", "c"})); }),
            "left DataFrame missing key column 'b'");
}

TEST(JoinDriver, ValidationRefusals) {
  const DataFrame l = frame_of({{"k", ints({1, 1})}, {"v", ints({1, 2})}});
  const DataFrame r = frame_of({{"k", ints({1})}, {"w", ints({3})}});
  MergeRequest s = request_of(MergeHow::Inner, {"k"}, {"k"});
  s.validate = MergeValidate::OneToOne;
  EXPECT_NE(rejection_of([&] { hash_merge(l, r, s); }), "no error");
  s.validate = MergeValidate::ManyToOne;
  EXPECT_EQ(rejection_of([&] { hash_merge(l, r, s); }), "no error");
}

// Every join kind gives the same rows with and without an indicator, so the fast stages
// and the hash path agree.
TEST(JoinDriver, SameRowsWithAndWithoutIndicator) {
  const std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> keys = {
      {{1, 2, 3}, {2, 3, 4}},   // unique and increasing
      {{3, 1, 2}, {4, 2, 3}},   // unique, shuffled
      {{1, 2, 2}, {2, 2, 3}},   // repeated
  };
  for (const auto& [lk, rk] : keys) {
    std::vector<std::int64_t> lv(lk.size()), rv(rk.size());
    for (std::size_t i = 0; i < lv.size(); ++i) lv[i] = 10 * static_cast<std::int64_t>(i);
    for (std::size_t i = 0; i < rv.size(); ++i) rv[i] = 100 + static_cast<std::int64_t>(i);
    const DataFrame l = frame_of({{"k", ints(lk)}, {"a", ints(lv)}});
    const DataFrame r = frame_of({{"k", ints(rk)}, {"b", ints(rv)}});
    for (MergeHow how : {MergeHow::Inner, MergeHow::Left, MergeHow::Right, MergeHow::Outer}) {
      for (bool sort : {false, true}) {
        MergeRequest plain = request_of(how, {"k"}, {"k"});
        plain.sort = sort;
        MergeRequest marked = plain;
        marked.indicator = "_m";
        const DataFrame a = hash_merge(l, r, plain);
        const DataFrame b = hash_merge(l, r, marked);
        ASSERT_EQ(names_of(a), (Names{"k", "a", "b"}));
        ASSERT_EQ(names_of(b), (Names{"k", "a", "b", "_m"}));
        for (std::uint64_t j = 0; j < 3; ++j)
          EXPECT_EQ(col(a, j), col(b, j)) << static_cast<int>(how) << " sort " << sort << " column " << j;
      }
    }
  }
}

TEST(JoinDriver, OutputColumnsAndCoalescedTextKey) {
  const DataFrame l = frame_of({{"k", ints({1, 2})}, {"a", ints({10, 20})}, {"b", ints({3, 4})}});
  const DataFrame r = frame_of({{"k", ints({2, 5})}, {"b", ints({5, 6})}, {"c", ints({7, 8})}});
  const DataFrame out = hash_merge(l, r, request_of(MergeHow::Left, {"k"}, {"k"}));
  EXPECT_EQ(names_of(out), (Names{"k", "a", "b_x", "b_y", "c"}));
  EXPECT_EQ(col(out, 3), "NaN 5");
  EXPECT_EQ(frame::frame_column_at(out, 3)->dtype().kind(), DTypeKind::Float64);

  const DataFrame lt = frame_of({{"k", texts({"c", "a"})}});
  const DataFrame rt = frame_of({{"k", texts({"b", "a"})}});
  MergeRequest outer = request_of(MergeHow::Outer, {"k"}, {"k"});
  EXPECT_EQ(col(hash_merge(lt, rt, outer), 0), "a b c");
  outer.indicator = "_m";
  const DataFrame marked = hash_merge(lt, rt, outer);
  EXPECT_EQ(col(marked, 0), "a b c");
  EXPECT_EQ(col(marked, 1), "both right_only left_only");
}

TEST(JoinDriver, CrossMergeRows) {
  const DataFrame l = frame_of({{"a", ints({1, 2})}});
  const DataFrame r = frame_of({{"a", ints({7, 8, 9})}});
  const DataFrame out = hash_merge(l, r, request_of(MergeHow::Cross, {}, {}));
  EXPECT_EQ(names_of(out), (Names{"a_x", "a_y"}));
  EXPECT_EQ(col(out, 0), "1 1 1 2 2 2");
  EXPECT_EQ(col(out, 1), "7 8 9 7 8 9");
}

}  // namespace join_driver_test_local
}  // namespace
}  // namespace qv::join
