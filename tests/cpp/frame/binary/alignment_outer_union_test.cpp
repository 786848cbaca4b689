#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame/binary/alignment.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {
namespace alignment_outer_union_test_local {

using index::IndexLabelKind;
using index::PositionVec;
using types::IndexLabel;
using Strategy = OuterUnionStrategy;

constexpr std::int64_t kAbsent = -1;
constexpr Strategy kAllStrategies[] = {Strategy::UnitRanges, Strategy::SortedMerge, Strategy::DenseTable,
                                       Strategy::IntegerPairs, Strategy::TextPairs,  Strategy::General};

Index int_index(std::vector<std::int64_t> values) { return index::index_from_int64_vec(std::move(values)); }
Index text_index(const std::vector<std::string>& texts) {
  index::LabelVec labels;
  for (const std::string& t : texts) labels.push_back(IndexLabel::utf8(t));
  return index::index_new(std::move(labels));
}

std::vector<std::string> texts_of(const Index& index) {
  std::vector<std::string> out;
  for (const IndexLabel& label : index::index_values_slice(index)) out.push_back(types::label_to_string(label));
  return out;
}

// Same labels (kind and value), positions, name and zone.
void expect_same(const IndexAlignment& got, const IndexAlignment& want) {
  const auto g = index::index_values_slice(got.joined);
  const auto w = index::index_values_slice(want.joined);
  ASSERT_EQ(g.size(), w.size());
  for (std::size_t k = 0; k < g.size(); ++k) {
    ASSERT_EQ(g[k].kind(), w[k].kind()) << "label " << k;
    ASSERT_TRUE(types::label_eq(g[k], w[k])) << "label " << k;
  }
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.joined.name().has_value(), want.joined.name().has_value());
  EXPECT_EQ(got.joined.tz(), want.joined.tz());
  EXPECT_FALSE(index::index_has_duplicates(got.joined));
}

// Every strategy that applies gives what the general one gives; returns how many did.
int cross_check(const Index& left, const Index& right) {
  const IndexAlignment general = *align_outer_union_by(Strategy::General, left, right);
  int applied = 0;
  for (const Strategy s : kAllStrategies) {
    SCOPED_TRACE(static_cast<int>(s));
    if (const std::optional<IndexAlignment> a = align_outer_union_by(s, left, right)) {
      expect_same(*a, general);
      ++applied;
    }
  }
  expect_same(align_outer_union(left, right), general);
  return applied;
}

TEST(BinaryAlignOuterUnion, EachStrategyOnItsOwnShape) {
  struct Case {
    const char* what;
    Index left, right;
    Strategy strategy;
    std::vector<std::string> labels;
    PositionVec lp, rp;
  };
  const Case cases[] = {
      {"touching unit ranges", index::index_from_unit_range(0, 5), index::index_from_unit_range(5, 3),
       Strategy::UnitRanges, {"0", "1", "2", "3", "4", "5", "6", "7"},
       {0, 1, 2, 3, 4, kAbsent, kAbsent, kAbsent}, {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 0, 1, 2}},
      {"unit ranges with a gap", index::index_from_unit_range(0, 3), index::index_from_unit_range(5, 3),
       Strategy::SortedMerge, {"0", "1", "2", "5", "6", "7"}, {0, 1, 2, kAbsent, kAbsent, kAbsent},
       {kAbsent, kAbsent, kAbsent, 0, 1, 2}},
      {"sorted texts", text_index({"a", "c"}), text_index({"b", "c"}), Strategy::SortedMerge, {"a", "b", "c"},
       {0, kAbsent, 1}, {kAbsent, 0, 1}},
      {"unsorted small span", int_index({5, 3, 4}), int_index({4, 10}), Strategy::DenseTable, {"3", "4", "5", "10"},
       {1, 2, 0, kAbsent}, {kAbsent, 0, kAbsent, 1}},
      {"unsorted wide span", int_index({100'000'000, 0}), int_index({1}), Strategy::IntegerPairs,
       {"0", "1", "100000000"}, {1, kAbsent, 0}, {kAbsent, 0, kAbsent}},
      {"unsorted texts", text_index({"b", "a"}), text_index({"ab"}), Strategy::TextPairs, {"a", "ab", "b"},
       {1, kAbsent, 0}, {kAbsent, 0, kAbsent}},
      {"datetimes with integers", index::index_from_datetime_ns({5, 1}), int_index({3}), Strategy::General,
       {"3", "1970-01-01 00:00:00.000000001", "1970-01-01 00:00:00.000000005"}, {kAbsent, 1, 0}, {0, kAbsent, kAbsent}},
      {"empty left", text_index({}), text_index({"b", "a"}), Strategy::TextPairs, {"a", "b"}, {kAbsent, kAbsent},
       {1, 0}},
      {"integers meet equal floats", int_index({3, 1}), index::index_new({IndexLabel::float64(2.5), IndexLabel::float64(1.0)}),
       Strategy::General, {"1", "2.5", "3"}, {1, kAbsent, 0}, {1, 0, kAbsent}},
      {"NaN meets NaN", index::index_new({IndexLabel::float64(std::nan("")), IndexLabel::float64(1.0)}),
       index::index_new({IndexLabel::float64(-std::nan(""))}), Strategy::General, {"1.0", "NaN"}, {1, 0},
       {kAbsent, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outer_union_strategy(c.left, c.right), c.strategy);
    const IndexAlignment a = align_outer_union(c.left, c.right);
    EXPECT_EQ(texts_of(a.joined), c.labels);
    EXPECT_EQ(a.left, c.lp);
    EXPECT_EQ(a.right, c.rp);
    cross_check(c.left, c.right);
  }
}

TEST(BinaryAlignOuterUnion, JoinedIndexKeepsTheKindOfItsLabels) {
  const Index ranges = align_outer_union(index::index_from_unit_range(0, 5), index::index_from_unit_range(3, 5)).joined;
  ASSERT_NE(ranges.labels().source_as<index::UnitRangeSource>(), nullptr);
  EXPECT_EQ(index::index_len(ranges), 8u);

  Index l = index::index_from_datetime_ns({30, 10});
  Index r = index::index_from_datetime_ns({20, 10});
  l.set_tz("UTC");
  r.set_tz("UTC");
  EXPECT_EQ(outer_union_strategy(l, r), Strategy::IntegerPairs);
  const IndexAlignment a = align_outer_union(l, r);
  for (const IndexLabel& label : index::index_values_slice(a.joined)) EXPECT_EQ(label.kind(), IndexLabelKind::Datetime64);
  EXPECT_EQ(a.joined.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(a.left, (PositionVec{1, kAbsent, 0}));
  EXPECT_EQ(a.right, (PositionVec{1, 0, kAbsent}));
  EXPECT_TRUE(index::index_is_strictly_increasing(a.joined));
}

TEST(BinaryAlignOuterUnion, LazyRangesTooLongToHoldAreRefusedNotCrashed) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const Index left = index::index_from_unit_range(0, kMax);
  const Index right = index::index_from_unit_range(-5, 3);  // a gap: no range shortcut
  EXPECT_THROW(align_outer_union(left, right), qv::Error);
  EXPECT_THROW(align_for_binary_op(left, right), qv::Error);
}

// Integer pairs against an independent reference (an ordered map), on shapes that reach
// every integer strategy: dense and wide spans, values at both 64-bit ends (too spread
// to pack with the row), sorted and shuffled, overlapping and disjoint.
TEST(BinaryAlignOuterUnion, RandomIntegerIndexesAgreeWithAReference) {
  std::mt19937_64 rng(20240611);
  struct Shape {
    std::int64_t lo;
    std::uint64_t span;
    std::uint64_t max_len;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const Shape shapes[] = {{0, 40, 30},           {-1000, 3000, 400},         {0, 1'000'000'000'000, 300},
                          {kMin, ~std::uint64_t{0}, 300}, {kMin, 100, 60}, {std::numeric_limits<std::int64_t>::max() - 50, 50, 40}};
  int strategies_seen[7] = {};
  for (int round = 0; round < 300; ++round) {
    const Shape& shape = shapes[round % std::size(shapes)];
    const auto draw = [&](std::uint64_t n) {
      std::set<std::int64_t> seen;
      std::vector<std::int64_t> v;
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t off = shape.span == ~std::uint64_t{0} ? rng() : rng() % (shape.span + 1);
        const auto x = static_cast<std::int64_t>(static_cast<std::uint64_t>(shape.lo) + off);
        if (seen.insert(x).second) v.push_back(x);
      }
      if (round % 3 == 0) std::sort(v.begin(), v.end());
      return v;
    };
    std::vector<std::int64_t> lv = draw(rng() % (shape.max_len + 1));
    std::vector<std::int64_t> rv = draw(rng() % (shape.max_len + 1));
    if (round % 5 == 1 && !lv.empty()) rv.insert(rv.end(), lv.begin(), lv.begin() + static_cast<long>(lv.size() / 2));
    std::sort(rv.begin(), rv.end());
    rv.erase(std::unique(rv.begin(), rv.end()), rv.end());
    if (round % 3 != 0) std::shuffle(rv.begin(), rv.end(), rng);
    SCOPED_TRACE(round);

    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> want;
    for (std::size_t i = 0; i < lv.size(); ++i) want[lv[i]] = {static_cast<std::int64_t>(i), kAbsent};
    for (std::size_t j = 0; j < rv.size(); ++j) {
      auto [it, fresh] = want.try_emplace(rv[j], kAbsent, kAbsent);
      it->second.second = static_cast<std::int64_t>(j);
    }
    const Index left = int_index(lv);
    const Index right = int_index(rv);
    ++strategies_seen[static_cast<int>(outer_union_strategy(left, right))];
    const IndexAlignment a = align_outer_union(left, right);
    const auto labels = index::index_values_slice(a.joined);
    ASSERT_EQ(labels.size(), want.size());
    std::size_t k = 0;
    for (const auto& [value, rows] : want) {
      ASSERT_EQ(labels[k].as_int64(), value);
      ASSERT_EQ(a.left[k], rows.first);
      ASSERT_EQ(a.right[k], rows.second);
      ++k;
    }
    EXPECT_GE(cross_check(left, right), 2);
  }
  EXPECT_GT(strategies_seen[static_cast<int>(Strategy::SortedMerge)], 0);
  EXPECT_GT(strategies_seen[static_cast<int>(Strategy::DenseTable)], 0);
  EXPECT_GT(strategies_seen[static_cast<int>(Strategy::IntegerPairs)], 0);
}

// Texts with shared prefixes and bytes above 0x7f: the byte-wise sort must agree with
// label_cmp on every pair.
TEST(BinaryAlignOuterUnion, RandomTextIndexesAgreeWithTheGeneralCase) {
  std::mt19937_64 rng(7);
  const std::string alphabet = std::string("ab") + '\xc3' + '\xa9' + '\x7f' + '\0';
  for (int round = 0; round < 200; ++round) {
    const auto draw = [&](std::uint64_t n) {
      std::set<std::string> seen;
      std::vector<std::string> v;
      for (std::uint64_t k = 0; k < n; ++k) {
        std::string s;
        for (std::uint64_t len = rng() % 4; len > 0; --len) s.push_back(alphabet[rng() % alphabet.size()]);
        if (seen.insert(s).second) v.push_back(s);
      }
      if (round % 4 == 0) std::sort(v.begin(), v.end());
      return v;
    };
    SCOPED_TRACE(round);
    const Index left = text_index(draw(rng() % 40));
    const Index right = text_index(draw(rng() % 40));
    EXPECT_GE(cross_check(left, right), 2);
  }
}

// Mixed kinds, floats and datetimes: only the general case (and the sorted merge when
// both happen to be increasing) applies, and both agree.
TEST(BinaryAlignOuterUnion, MixedLabelsAgreeAcrossStrategies) {
  const Index mixed = index::index_new({IndexLabel::utf8("b"), IndexLabel::int64(2), IndexLabel::float64(0.5),
                                        IndexLabel::datetime64(7), IndexLabel::boolean(true)});
  const Index other = index::index_new({IndexLabel::float64(2.0), IndexLabel::utf8("a"), IndexLabel::datetime64(7)});
  EXPECT_EQ(cross_check(mixed, other), 1);
  const IndexAlignment a = align_outer_union(mixed, other);
  EXPECT_EQ(texts_of(a.joined),
            (std::vector<std::string>{"0.5", "2", "a", "b", "1970-01-01 00:00:00.000000007", "True"}));
  EXPECT_EQ(a.left, (PositionVec{2, 1, kAbsent, 0, 3, 4}));
  EXPECT_EQ(a.right, (PositionVec{kAbsent, 0, 1, kAbsent, 2, kAbsent}));

  // Sorted datetimes against sorted integers: merged by label_cmp, not as integers.
  const Index dt = index::index_from_datetime_ns({1, 2});
  const Index in = int_index({1, 3});
  EXPECT_EQ(outer_union_strategy(dt, in), Strategy::SortedMerge);
  EXPECT_EQ(cross_check(dt, in), 2);
  EXPECT_EQ(index::index_len(align_outer_union(dt, in).joined), 4u);
}

}  // namespace alignment_outer_union_test_local
}  // namespace
}  // namespace qv::frame
