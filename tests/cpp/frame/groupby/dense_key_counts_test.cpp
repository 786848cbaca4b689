#include "frame/groupby/dense_key_counts.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/positional_ops.h"

namespace qv::frame {
namespace {
namespace dense_key_counts_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::kInt64Max;
using testing::kInt64Min;
using testing::ints;
using testing::nullable_ints;
using testing::texts;
using testing::values_of;

std::optional<std::string> name_text(const std::optional<index::LabelName>& name) {
  if (!name) return std::nullopt;
  return name->text;
}

// The sizes as the general grouping defines them: labels of each group's first row,
// row counts, and the keys' MultiIndex for several keys.
struct Expected {
  std::vector<types::IndexLabel> labels;
  std::vector<std::string> sizes;
  std::optional<MultiIndex> mi;
};
Expected general_sizes(const FrameGrouping& gb) {
  const GroupKeys groups = group_frame_by_keys_general(gb);
  Expected out;
  for (const auto& rows : groups.rows) {
    out.labels.push_back(group_key_value(gb, rows.front()));
    out.sizes.push_back(std::to_string(rows.size()));
  }
  if (gb.keys.size() > 1) out.mi = group_key_multiindex(gb, groups);
  return out;
}

void expect_same_sizes(const Series& got, const Expected& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.name.text, "size");
  EXPECT_EQ(got.values.dtype().kind(), types::DTypeKind::Int64);
  EXPECT_FALSE(got.index.name().has_value());
  const auto labels = index::index_values_slice(got.index);
  ASSERT_EQ(labels.size(), want.labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(types::label_eq(labels[i], want.labels[i])) << i << ": " << types::label_to_string(labels[i]);
    EXPECT_EQ(types::label_to_string(labels[i]), types::label_to_string(want.labels[i]));
  }
  EXPECT_EQ(values_of(got), testing::joined(want.sizes));
  const auto& mi = got.index.row_multiindex();
  ASSERT_EQ(mi != nullptr, want.mi.has_value());
  if (!mi) return;
  ASSERT_EQ(mi->levels.size(), want.mi->levels.size());
  for (std::size_t l = 0; l < mi->levels.size(); ++l) {
    EXPECT_EQ(name_text(mi->names[l]), name_text(want.mi->names[l])) << "level " << l;
    ASSERT_EQ(mi->levels[l].size(), want.mi->levels[l].size());
    for (std::size_t i = 0; i < mi->levels[l].size(); ++i) {
      EXPECT_TRUE(types::label_eq(mi->levels[l][i], want.mi->levels[l][i])) << "level " << l << " row " << i;
    }
  }
}

struct KeyCase {
  std::string what;
  std::vector<std::pair<std::string, Column>> columns;
  std::vector<std::string> keys;
};

std::vector<KeyCase> int_key_cases() {
  return {
      {"one key", {{"k", ints({5, 3, 5, -2, 3, 5})}, {"v", floats({1, 2, 3, 4, 5, 6})}}, {"k"}},
      {"two keys", {{"a", ints({2, 1, 2, 1, 2, 0})}, {"b", ints({7, 7, 8, 7, 7, 9})}}, {"a", "b"}},
      {"keys given out of column order", {{"a", ints({2, 1, 2, 1})}, {"b", ints({-1, 3, -1, 4})}}, {"b", "a"}},
      {"three keys", {{"a", ints({1, 0, 1, 1, 0})}, {"b", ints({0, 0, 1, 0, 0})}, {"c", ints({3, 3, 3, 3, 4})}},
       {"a", "b", "c"}},
      {"values at the ends of Int64",
       {{"a", ints({kInt64Max, kInt64Max - 2, kInt64Max})}, {"b", ints({kInt64Min, kInt64Min, kInt64Min + 1})}},
       {"a", "b"}},
      {"one row", {{"a", ints({4})}, {"b", ints({-4})}}, {"a", "b"}},
      {"one group", {{"a", ints({4, 4, 4})}, {"b", ints({1, 1, 1})}}, {"a", "b"}},
  };
}

TEST(DenseKeyCountsTest, SizesAgreeWithTheGeneralGroupingOverIntKeys) {
  for (const KeyCase& c : int_key_cases()) {
    const DataFrame df = frame_of(c.columns);
    for (const bool sort : {true, false}) {
      for (const bool dropna : {true, false}) {
        const FrameGrouping gb = frame_groupby(df, c.keys, true, sort, dropna);
        const std::string what = c.what + (sort ? " sorted" : " unsorted") + (dropna ? "" : " dropna off");
        const std::optional<Series> dense = dense_key_sizes(gb);
        ASSERT_TRUE(dense.has_value()) << what;
        const Expected want = general_sizes(gb);
        expect_same_sizes(*dense, want, what);
        expect_same_sizes(groupby_size(gb), want, what + " through groupby_size");
        EXPECT_EQ(frame_groupby_ngroups(gb), want.labels.size()) << what;
        EXPECT_EQ(dense_key_group_count(gb), want.labels.size()) << what;
      }
    }
  }
}

TEST(DenseKeyCountsTest, DeclinesKeysItCannotCodeAndTheOtherPathsStillAgree) {
  const std::vector<KeyCase> cases = {
      {"missing key rows", {{"a", nullable_ints({1, 2, 1, 2}, {1, 0, 1, 1})}, {"b", ints({1, 1, 1, 2})}}, {"a", "b"}},
      {"a text key", {{"a", ints({1, 2, 1})}, {"s", texts({"x", "y", "x"})}}, {"a", "s"}},
      {"a float key", {{"a", ints({1, 2, 1})}, {"f", floats({0.5, 0.5, 1.5})}}, {"a", "f"}},
      {"keys too wide for a table", {{"a", ints({0, 1'000'000'000'000, 0})}, {"b", ints({1, 1, 2})}}, {"a", "b"}},
      {"one wide key", {{"k", ints({kInt64Min, kInt64Max, kInt64Min})}}, {"k"}},
  };
  for (const KeyCase& c : cases) {
    const DataFrame df = frame_of(c.columns);
    for (const bool sort : {true, false}) {
      for (const bool dropna : {true, false}) {
        const FrameGrouping gb = frame_groupby(df, c.keys, true, sort, dropna);
        const std::string what = c.what + (sort ? " sorted" : " unsorted") + (dropna ? "" : " dropna off");
        EXPECT_FALSE(dense_key_counts(gb).has_value()) << what;
        const Expected want = general_sizes(gb);
        // One wide key answers with a hash coding and no MultiIndex; compare what it has.
        expect_same_sizes(groupby_size(gb), want, what);
        EXPECT_EQ(frame_groupby_ngroups(gb), want.labels.size()) << what;
      }
    }
  }
}

TEST(DenseKeyCountsTest, LeavesFramesWithoutRowsAndFlatResultsToTheOtherPaths) {
  const DataFrame empty = frame_of({{"a", ints({})}, {"b", ints({})}});
  const FrameGrouping none = frame_groupby(empty, {"a", "b"}, true, true, true);
  EXPECT_FALSE(dense_key_counts(none).has_value());
  EXPECT_EQ(frame_groupby_ngroups(none), 0u);
  EXPECT_EQ(index::index_len(groupby_size(none).index), 0u);

  const DataFrame df = frame_of({{"a", ints({2, 1, 2})}, {"b", ints({0, 0, 0})}});
  const FrameGrouping flat = frame_groupby(df, {"a", "b"}, false, true, true);
  EXPECT_FALSE(dense_key_sizes(flat).has_value());
  const Series sizes = groupby_size(flat);
  EXPECT_EQ(values_of(sizes), "1,2");
  EXPECT_EQ(sizes.index.row_multiindex(), nullptr);
}

// Frames large enough for the per-worker ranges, and tables too large for them.
TEST(DenseKeyCountsTest, LargeFramesAgreeWithTheGeneralGroupingInParallelAndSerially) {
  struct Shape {
    std::string what;
    std::uint64_t rows;
    std::int64_t span_a;
    std::int64_t span_b;
  };
  const std::vector<Shape> shapes = {
      {"small table, worker ranges", 120'000, 40, 9},
      {"table too large for per-worker copies", 60'000, 400, 300},
      {"few rows", 1'000, 7, 3},
  };
  std::mt19937_64 rng(11);
  for (const Shape& s : shapes) {
    std::vector<std::int64_t> a(s.rows), b(s.rows);
    for (std::uint64_t r = 0; r < s.rows; ++r) {
      a[r] = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(s.span_a)) - 13;
      b[r] = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(s.span_b)) * 3;
    }
    const DataFrame df = frame_of({{"a", ints(a)}, {"b", ints(b)}});
    for (const bool sort : {true, false}) {
      const FrameGrouping gb = frame_groupby(df, {"a", "b"}, true, sort, true);
      const std::optional<Series> dense = dense_key_sizes(gb);
      ASSERT_TRUE(dense.has_value()) << s.what;
      const Expected want = general_sizes(gb);
      expect_same_sizes(*dense, want, s.what + (sort ? " sorted" : " unsorted"));
      EXPECT_EQ(frame_groupby_ngroups(gb), want.labels.size()) << s.what;
      const FrameGrouping one = frame_groupby(df, {"a"}, true, sort, true);
      expect_same_sizes(groupby_size(one), general_sizes(one), s.what + " one key");
    }
  }
}

TEST(DenseKeyCountsTest, NgroupsTakesTheFastCodingsForTextKeys) {
  const DataFrame df = frame_of({{"s", testing::text_buffer({"b", "a", "b", "c"})},
                                 {"t", texts({"x", "x", "y", std::nullopt})},
                                 {"k", ints({1, 1, 2, 2})}});
  struct Case {
    std::vector<std::string> keys;
    bool dropna;
    std::uint64_t groups;
  };
  const std::vector<Case> cases = {
      {{"s"}, true, 3}, {{"s", "k"}, true, 4}, {{"t"}, true, 2}, {{"t"}, false, 3}, {{"t", "k"}, false, 3},
  };
  for (const Case& c : cases) {
    const FrameGrouping gb = frame_groupby(df, c.keys, true, true, c.dropna);
    EXPECT_EQ(frame_groupby_ngroups(gb), c.groups) << c.keys.front() << " dropna " << c.dropna;
    EXPECT_EQ(frame_groupby_ngroups(gb), group_frame_by_keys_general(gb).group_count());
  }
}

}  // namespace dense_key_counts_test_local
}  // namespace
}  // namespace qv::frame
