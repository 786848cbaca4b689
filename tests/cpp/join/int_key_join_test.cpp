// The parallel Int64 join must give exactly the rows of the general key-tuple join, in
// the same order, on both of its tables (direct and hashed) and on many workers.
#include <gtest/gtest.h>

#include <random>

#include "join/int_key_join.h"
#include "join/join_driver.h"
#include "join/key_tuples.h"
#include "join_test_support.h"

namespace qv::join::testing {
namespace {

std::string compact_text(const CompactPairs& p) {
  std::string out;
  for (std::uint64_t k = 0; k < p.rows; ++k) {
    const std::uint64_t l = p.left_identity ? k : p.left.span()[k];
    const std::uint64_t r = p.right.span()[k];
    if (k) out += ' ';
    out += "(" + std::to_string(l) + "," + (r == kNoRow ? std::string("-") : std::to_string(r)) + ")";
  }
  return out;
}

std::string general_text(MergeHow how, const std::vector<std::int64_t>& l, const std::vector<std::int64_t>& r) {
  const std::vector<Column> lk{ints(l)};
  const std::vector<Column> rk{ints(r)};
  return pairs_text(hash_join_pairs(how, build_key_tuples(lk), build_key_tuples(rk), false));
}

void expect_same_rows(MergeHow how, const std::vector<std::int64_t>& l, const std::vector<std::int64_t>& r,
                      const std::string& what) {
  const auto got = int_key_join(how, ints(l), ints(r));
  ASSERT_TRUE(got) << what;
  const CompactPairs& p = *got;
  EXPECT_EQ(compact_text(p), general_text(how, l, r)) << what;
  bool complete = true;
  for (std::uint64_t k = 0; k < p.rows; ++k) complete = complete && p.right.span()[k] != kNoRow;
  EXPECT_EQ(p.right_complete, complete) << what;
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(IntKeyJoin, SmallCasesMatchTheGeneralJoin) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> left, right;
  };
  const std::vector<Case> cases = {
      {"unique right", {3, 1, 2, 9}, {2, 3, 4}},
      {"repeated right keys chain ascending", {1, 2, 2}, {2, 2, 3, 2}},
      {"repeated left keys", {5, 5, 6}, {6, 5}},
      {"nothing matches", {1, 2}, {7, 8}},
      {"empty right", {1, 2}, {}},
      {"empty left", {}, {1, 2}},
      {"extremes use the hashed table", {kMin, kMax, 0, kMax}, {kMax, kMin, kMin}},
      {"negative keys in a direct table", {-3, -1, -2}, {-1, -3, -3}},
  };
  for (const auto& c : cases) {
    expect_same_rows(MergeHow::Inner, c.left, c.right, std::string(c.what) + " inner");
    expect_same_rows(MergeHow::Left, c.left, c.right, std::string(c.what) + " left");
  }
}

TEST(IntKeyJoin, OtherKindsAndKeysDecline) {
  EXPECT_FALSE(int_key_join(MergeHow::Right, ints({1}), ints({1})));
  EXPECT_FALSE(int_key_join(MergeHow::Outer, ints({1}), ints({1})));
  EXPECT_FALSE(int_key_join(MergeHow::Inner, floats({1.0}), ints({1})));
  EXPECT_FALSE(int_key_join(MergeHow::Left, ints({1}), texts({"1"})));
}

// Enough rows for several workers; narrow keys take the direct table, spread keys the
// hashed one, and repeats on the right make chains.
TEST(IntKeyJoin, LargeJoinsMatchTheGeneralJoin) {
  std::mt19937_64 rng(5);
  for (const std::uint64_t spread : {std::uint64_t{400'000}, std::uint64_t{1} << 50}) {
    std::vector<std::int64_t> right(60'000), left(200'000);
    for (auto& k : right) k = static_cast<std::int64_t>(rng() % spread) - static_cast<std::int64_t>(spread / 2);
    for (std::size_t i = 0; i < 500; ++i) right[rng() % right.size()] = right[rng() % right.size()];
    for (auto& k : left) k = rng() % 3 == 0 ? right[rng() % right.size()] : static_cast<std::int64_t>(rng() % spread);
    for (const MergeHow how : {MergeHow::Inner, MergeHow::Left})
      expect_same_rows(how, left, right, "spread " + std::to_string(spread));
  }
}

// Through the merge: the indicator, the Int64 right column turned Float64 by absent rows,
// and the left columns kept as they were.
TEST(IntKeyJoin, MergeOutputsWithIndicator) {
  const auto left = frame_of({{"k", ints({1, 2, 3})}, {"a", texts({"x", "y", "z"})}});
  const auto right = frame_of({{"k", ints({3, 1, 1})}, {"b", ints({30, 10, 11})}});
  MergeRequest request;
  request.left_on = request.right_on = {"k"};
  request.indicator = "_m";
  request.how = MergeHow::Left;
  const auto out = hash_merge(left, right, request);
  EXPECT_EQ(frame::frame_column_names_owned(out), (std::vector<std::string>{"k", "a", "b", "_m"}));
  EXPECT_EQ(col(out, 0), "1 1 2 3");
  EXPECT_EQ(col(out, 1), "x x y z");
  EXPECT_EQ(frame::frame_column_at(out, 2)->dtype().kind(), types::DTypeKind::Float64);
  EXPECT_EQ(col(out, 2), "10 11 NaN 30");
  EXPECT_EQ(col(out, 3), "both both left_only both");
  request.how = MergeHow::Inner;
  const auto inner = hash_merge(left, right, request);
  EXPECT_EQ(frame::frame_column_at(inner, 2)->dtype().kind(), types::DTypeKind::Int64);
  EXPECT_EQ(col(inner, 0) + " | " + col(inner, 2) + " | " + col(inner, 3), "1 1 3 | 10 11 30 | both both both");
}

}  // namespace
}  // namespace qv::join::testing
