#include "join/merge_assembly.h"

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "join_test_support.h"
#include "types/scalar_display.h"

namespace qv::join {
namespace {
namespace merge_assembly_test_local {

using namespace testing;
using frame::DataFrame;
using types::DTypeKind;
using Names = std::vector<std::string>;

const OptPosition kNone = std::nullopt;

DTypeKind kind_at(const DataFrame& f, std::uint64_t j) { return frame::frame_column_at(f, j)->dtype().kind(); }
Names names_of(const DataFrame& f) { return frame::frame_column_names_owned(f); }

JoinPairs pairs_of(std::vector<OptPosition> l, std::vector<OptPosition> r) {
  JoinPairs p;
  p.left = std::move(l);
  p.right = std::move(r);
  return p;
}

DataFrame merge(const DataFrame& l, const DataFrame& r, const Names& lo, const Names& ro, const JoinPairs& p,
                const SuffixPair& s = default_suffixes(), std::optional<std::string> ind = std::nullopt) {
  return assemble_merge_output(l, r, lo, ro, s, ind, p);
}

TEST(MergeAssembly, ColumnOrderAndSuffixes) {
  const DataFrame l = frame_of({{"k", ints({1, 2})}, {"a", ints({10, 20})}, {"b", ints({3, 4})}});
  const DataFrame r = frame_of({{"k", ints({2, 1})}, {"b", ints({5, 6})}, {"c", ints({7, 8})}});
  const DataFrame out = merge(l, r, {"k"}, {"k"}, pairs_of({0, 1}, {1, 0}));
  EXPECT_EQ(names_of(out), (Names{"k", "a", "b_x", "b_y", "c"}));
  EXPECT_EQ(col(out, 0), "1 2");
  EXPECT_EQ(col(out, 3), "6 5");
  EXPECT_EQ(frame::frame_row_count(out), 2u);
  EXPECT_EQ(kind_at(out, 4), DTypeKind::Int64);
}

TEST(MergeAssembly, RepeatedLabelsKeepTheirOwnColumns) {
  const DataFrame l = frame_of({{"k", ints({1})}, {"v", ints({10})}, {"v", ints({20})}});
  const DataFrame r = frame_of({{"k", ints({1})}, {"v", ints({30})}});
  const DataFrame out = merge(l, r, {"k"}, {"k"}, pairs_of({0}, {0}));
  EXPECT_EQ(names_of(out), (Names{"k", "v_x", "v_x", "v_y"}));
  EXPECT_EQ(col(out, 1), "10");
  EXPECT_EQ(col(out, 2), "20");
  EXPECT_EQ(col(out, 3), "30");
}

TEST(MergeAssembly, AbsentRowsTurnIntsToFloats) {
  const DataFrame l = frame_of({{"k", ints({1, 2, 3})}, {"a", ints({4, 5, 6})}});
  const DataFrame r = frame_of({{"k", ints({3, 1})}, {"b", ints({10, 20})}});
  const DataFrame out = merge(l, r, {"k"}, {"k"}, pairs_of({0, 1, 2}, {1, kNone, 0}));
  EXPECT_EQ(names_of(out), (Names{"k", "a", "b"}));
  EXPECT_EQ(kind_at(out, 1), DTypeKind::Int64);
  EXPECT_EQ(kind_at(out, 2), DTypeKind::Float64);
  EXPECT_EQ(col(out, 2), "20 NaN 10");
  // The shared key comes from the side that is present.
  EXPECT_EQ(col(out, 0), "1 2 3");
}

TEST(MergeAssembly, OuterCoalescesASharedTextKey) {
  const DataFrame l = frame_of({{"k", texts({"a", "b"})}, {"x", ints({1, 2})}});
  const DataFrame r = frame_of({{"k", texts({"b", "c"})}, {"y", ints({3, 4})}});
  const JoinPairs p = pairs_of({0, 1, kNone}, {kNone, 0, 1});
  for (const auto& ind : {std::optional<std::string>(), std::optional<std::string>("_merge")}) {
    const DataFrame out = merge(l, r, {"k"}, {"k"}, p, default_suffixes(), ind);
    EXPECT_EQ(col(out, 0), "a b c");
    EXPECT_EQ(kind_at(out, 0), DTypeKind::Utf8);
    EXPECT_EQ(col(out, 1), "1 2 NaN");
    EXPECT_EQ(col(out, 2), "NaN 3 4");
    if (ind) {
      EXPECT_EQ(names_of(out), (Names{"k", "x", "y", "_merge"}));
      EXPECT_EQ(col(out, 3), "left_only both right_only");
    } else {
      EXPECT_EQ(names_of(out), (Names{"k", "x", "y"}));
    }
    EXPECT_EQ(frame::frame_row_count(out), 3u);
  }
}

TEST(MergeAssembly, KeysOfDifferentNames) {
  const JoinPairs p = pairs_of({0}, {0});
  struct Case {
    const char* what;
    DataFrame right;
    SuffixPair suffixes;
    Names names;
  };
  const DataFrame l = frame_of({{"k", ints({1})}, {"a", ints({2})}});
  const std::vector<Case> cases = {
      {"right key is an ordinary column", frame_of({{"m", ints({1})}, {"a", ints({3})}}), default_suffixes(),
       {"k", "a_x", "m", "a_y"}},
      {"a right column named like the left key", frame_of({{"m", ints({1})}, {"k", ints({9})}}),
       default_suffixes(), {"k", "a", "m", "k_y"}},
      {"no right suffix", frame_of({{"m", ints({1})}, {"a", ints({3})}}), {std::string("_l"), std::nullopt},
       {"k", "a_l", "m", "a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_of(merge(l, c.right, {"k"}, {"m"}, p, c.suffixes)), c.names) << c.what;
  }
}

TEST(MergeAssembly, Refusals) {
  const DataFrame l = frame_of({{"k", ints({1})}, {"a", ints({2})}});
  const DataFrame r = frame_of({{"k", ints({1})}, {"a", ints({3})}, {"_m", ints({0})}});
  const JoinPairs p = pairs_of({0}, {0});
  EXPECT_EQ(rejection_of([&] { merge(l, r, {"k"}, {"k"}, p, default_suffixes(), "_m"); }),
            "merge indicator column '_m' conflicts with an existing column");
  // The output's own names count too.
  EXPECT_EQ(rejection_of([&] { merge(l, r, {"k"}, {"k"}, p, default_suffixes(), "a_x"); }),
            "merge indicator column 'a_x' conflicts with an existing column");
  EXPECT_EQ(rejection_of([&] { merge(l, r, {"k"}, {"k"}, p, {std::nullopt, std::nullopt}); }),
            "columns overlap but no suffix specified: a");
}

TEST(MergeAssembly, ZeroRows) {
  const DataFrame l = frame_of({{"k", ints({})}, {"a", floats({})}});
  const DataFrame r = frame_of({{"k", ints({})}, {"b", texts({})}});
  const DataFrame out = merge(l, r, {"k"}, {"k"}, JoinPairs{}, default_suffixes(), "_merge");
  EXPECT_EQ(names_of(out), (Names{"k", "a", "b", "_merge"}));
  EXPECT_EQ(frame::frame_row_count(out), 0u);
}

TEST(MergeAssembly, AllPresentHintRefusesAnAbsentSide) {
  const DataFrame l = frame_of({{"k", ints({1})}});
  EXPECT_THROW(assemble_merge_output(l, l, Names{"k"}, Names{"k"}, default_suffixes(), std::nullopt,
                                     pairs_of({0}, {kNone}), true),
               qv::Panic);
}

TEST(MergeAssembly, CrossSuffixesOverlapInPlace) {
  const DataFrame l = frame_of({{"v", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame r = frame_of({{"b", ints({5})}, {"v", ints({6})}});
  PlainPositions p{{0, 1}, {0, 0}};
  const DataFrame out = assemble_cross_output(l, r, default_suffixes(), std::string("_merge"), p);
  EXPECT_EQ(names_of(out), (Names{"v_x", "a", "b", "v_y", "_merge"}));
  EXPECT_EQ(col(out, 3), "6 6");
  EXPECT_EQ(col(out, 4), "both both");
}

TEST(MergeAssembly, ThinAssemblers) {
  const DataFrame l = frame_of({{"k", ints({1, 2})}, {"a", ints({10, 20})}});
  const DataFrame r = frame_of({{"k", ints({2, 3})}, {"b", ints({30, 40})}});
  const Names on{"k"};
  const DataFrame left = assemble_left_from_matches(l, r, on, on, default_suffixes(), MatchVector{kNone, 0});
  EXPECT_EQ(names_of(left), (Names{"k", "a", "b"}));
  EXPECT_EQ(col(left, 0), "1 2");
  EXPECT_EQ(col(left, 2), "NaN 30");
  const DataFrame right = assemble_right_from_matches(l, r, on, on, default_suffixes(), MatchVector{1, kNone});
  EXPECT_EQ(col(right, 0), "2 3");
  EXPECT_EQ(col(right, 1), "20 NaN");
  const JoinPairs outer = pairs_of({0, 1, kNone}, {kNone, 0, 1});
  const DataFrame o = assemble_outer_from_pairs(l, r, on, on, default_suffixes(), outer);
  EXPECT_EQ(col(o, 0), "1 2 3");
  EXPECT_EQ(col(o, 1), "10 20 NaN");
  EXPECT_EQ(col(assemble_left_from_pairs(l, r, on, on, default_suffixes(), pairs_of({1, 0}, {0, kNone})), 0), "2 1");
  EXPECT_EQ(col(assemble_right_from_pairs(l, r, on, on, default_suffixes(), pairs_of({1, kNone}, {0, 1})), 0),
            "2 3");
}

TEST(MergeAssembly, OuterColumnsOnWorkersMatchTheSerialBuild) {
  std::vector<std::pair<std::string, Column>> lc{{"k", texts({"a", "b", "d"})}}, rc{{"k", texts({"b", "c"})}};
  for (int j = 0; j < 6; ++j) {
    lc.emplace_back("l" + std::to_string(j), ints({j, j + 1, j + 2}));
    rc.emplace_back(j % 2 ? "l" + std::to_string(j) : "r" + std::to_string(j), floats({j * 0.5, -1.0}));
  }
  const DataFrame l = frame_of(std::move(lc)), r = frame_of(std::move(rc));
  const JoinPairs p = pairs_of({0, 1, kNone, 2}, {kNone, 0, 1, kNone});
  const Names on{"k"};
  const DataFrame fanned = assemble_outer_from_pairs(l, r, on, on, default_suffixes(), p);
  const DataFrame serial = assemble_merge_output(l, r, on, on, default_suffixes(), std::nullopt, p);
  ASSERT_EQ(names_of(fanned), names_of(serial));
  EXPECT_EQ(names_of(fanned).size(), 13u);
  for (std::uint64_t j = 0; j < names_of(serial).size(); ++j) {
    EXPECT_EQ(col(fanned, j), col(serial, j)) << j;
    EXPECT_EQ(kind_at(fanned, j), kind_at(serial, j)) << j;
  }
  EXPECT_EQ(col(fanned, 0), "a b c d");
}

}  // namespace merge_assembly_test_local
}  // namespace
}  // namespace qv::join
