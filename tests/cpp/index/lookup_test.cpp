#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "index/get_indexer.h"
#include "index/get_loc.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/position_cache.h"
#include "index/searchsorted.h"
#include "label_helpers.h"
#include "types/error.h"

namespace qv::index::test::lookup_test {
namespace {

using Pos = std::optional<std::uint64_t>;
constexpr Pos kNone = std::nullopt;

SharedI64 shared_i64(std::vector<std::int64_t> v) { return columnar::share_vec(std::move(v)); }

Index utf8_index(std::string bytes, std::vector<std::uint64_t> offsets) {
  return index_from_storage(utf8_buffer_storage(columnar::share_vec(std::vector<char>(bytes.begin(), bytes.end())),
                                                columnar::share_vec(std::move(offsets))));
}

// First position of each target under label_eq: what every lookup path must give.
PositionVec naive_indexer(const Index& self, const Index& target) {
  const auto labels = index_values_slice(self);
  PositionVec out;
  for (const IndexLabel& t : index_values_slice(target)) {
    std::int64_t found = kAbsentPosition;
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (types::label_eq(labels[i], t)) {
        found = static_cast<std::int64_t>(i);
        break;
      }
    out.push_back(found);
  }
  return out;
}

// ---- get_loc ----

struct LocCase {
  const char* what;
  Index index;
  IndexLabel probe;
  Pos expected;
};

TEST(GetLoc, EveryStorageFindsTheFirstEqualLabel) {
  const std::int64_t t0 = 1'700'000'000'000'000'000;
  const std::vector<LocCase> cases = {
      {"range 4", range_index_from_parts(0, 10, 2), I(4), 2},
      {"range 4.0", range_index_from_parts(0, 10, 2), F(4.0), 2},
      {"range 5", range_index_from_parts(0, 10, 2), I(5), kNone},
      {"range text", range_index_from_parts(0, 10, 2), S("4"), kNone},
      {"range -0.0", range_index_from_parts(0, 10, 2), F(-0.0), 0},
      {"range past the end", range_index_from_parts(0, 10, 2), I(10), kNone},
      {"descending range 7", range_index_from_parts(10, 0, -3), I(7), 1},
      {"descending range 1", range_index_from_parts(10, 0, -3), I(1), 3},
      {"descending range 0", range_index_from_parts(10, 0, -3), I(0), kNone},
      {"empty range", default_range_index(0), I(0), kNone},
      {"unsorted repeated ints", index_new({I(3), I(1), I(3)}), I(3), 0},
      {"sorted texts", index_new({S("a"), S("b"), S("c")}), S("b"), 1},
      {"sorted texts, int probe", index_new({S("a"), S("b"), S("c")}), I(1), kNone},
      {"sorted texts, prefix", index_new({S("a"), S("ab"), S("b")}), S("ab"), 1},
      {"mixed, float probe", index_new({I(1), S("a")}), F(1.0), 0},
      {"mixed, text probe", index_new({I(1), S("a")}), S("a"), 1},
      {"floats, NaN", index_new({F(1.5), F(2.5), F(kNaN)}), F(kNaN), 2},
      {"floats, int probe", index_new({F(1.5), F(2.0)}), I(2), 1},
      {"null kinds differ", index_new({N(NullKind::NaT), N(NullKind::NaN)}), N(NullKind::NaN), 1},
      {"null is not a float NaN", index_new({F(kNaN), N(NullKind::NaN)}), N(NullKind::NaN), 1},
      {"datetime range NaT", *index_from_datetime_range(t0, 10, 5), DT(kNaT), kNone},
      {"datetime range hit", *index_from_datetime_range(t0, 10, 5), DT(t0 + 30), 3},
      {"datetime range, duration probe", *index_from_datetime_range(t0, 10, 5), TD(t0 + 30), kNone},
      {"descending datetime range", *index_from_datetime_range(t0, -10, 5), DT(t0 - 40), 4},
      {"unsorted datetimes", index_from_datetime_ns({5, 1, kNaT}), DT(1), 1},
      {"unsorted datetimes NaT", index_from_datetime_ns({5, 1, kNaT}), DT(kNaT), 2},
      {"datetime NaT is not a null", index_new({DT(5), N(NullKind::NaT)}), DT(kNaT), kNone},
      {"sorted durations", index_from_timedelta_ns({1, 2, 3}), TD(3), 2},
      {"unsorted durations, datetime probe", index_from_timedelta_ns({3, 1}), DT(1), kNone},
      {"typed repeated", index_from_int64_vec({5, 7, 5}), I(5), 0},
      {"typed repeated second", index_from_int64_vec({5, 7, 5}), I(7), 1},
      {"typed sorted", index_from_int64_vec({1, 3, 5}), F(3.0), 1},
      {"typed sorted, fraction", index_from_int64_vec({1, 3, 5}), F(3.5), kNone},
      {"typed, text probe", index_from_int64_vec({1, 3, 5}), S("3"), kNone},
      {"two runs", index_from_storage(*two_run_int64_storage(AffineRun{0, 1, 3}, AffineRun{10, 1, 2})), I(11), 4},
      {"two runs, float", index_from_storage(*two_run_int64_storage(AffineRun{0, 1, 3}, AffineRun{10, 1, 2})),
       F(2.0), 2},
      {"strided view", index_from_storage(*strided_view_storage(shared_i64({9, 8, 7, 6, 5}), 1, 2, 2)), I(6), 1},
      {"strided view, skipped value", index_from_storage(*strided_view_storage(shared_i64({9, 8, 7, 6, 5}), 1, 2, 2)),
       I(7), kNone},
      {"unsorted text buffer", utf8_index("ba", {0, 1, 2}), S("a"), 1},
      {"unsorted text buffer, missing", utf8_index("ba", {0, 1, 2}), S("c"), kNone},
      {"repeated texts", index_new({S("b"), S("a"), S("b"), S("a")}), S("a"), 1},
      {"empty labels", index_new({}), S("a"), kNone},
  };
  for (const LocCase& c : cases) {
    EXPECT_EQ(index_get_loc(c.index, c.probe), c.expected) << c.what;
    // A second call goes through whatever the first one cached.
    EXPECT_EQ(index_get_loc(c.index, c.probe), c.expected) << c.what << " (again)";
    EXPECT_EQ(index_contains(c.index, c.probe), c.expected.has_value()) << c.what;
  }
}

TEST(GetLoc, RangesAnswerWithoutBuildingLabels) {
  const Index huge = index_from_unit_range(-5, 1'000'000'000'000);
  EXPECT_EQ(index_get_loc(huge, I(999'999'999'994)), Pos(999'999'999'999));
  EXPECT_EQ(index_get_loc(huge, I(-6)), kNone);
  const Index dt = *index_from_datetime_range(0, 1, 1'000'000'000'000);
  EXPECT_EQ(index_get_loc(dt, DT(123)), Pos(123));
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(huge).has_value());
  EXPECT_EQ(dt.labels().materialised_if_built(), nullptr);
}

TEST(GetLoc, PositionsPastTwoToTheSixtyThreeAreExact) {
  // INT64_MAX, INT64_MAX - 1, ..., down to INT64_MIN + 1: 2^64 - 1 labels.
  const Index down = index_from_storage(*affine_int64_run_storage(AffineRun{INT64_MAX, -1, UINT64_MAX}));
  EXPECT_EQ(index_get_loc(down, I(-1)), Pos(std::uint64_t{1} << 63));
  EXPECT_EQ(index_get_loc(down, I(INT64_MIN + 1)), Pos(UINT64_MAX - 1));
  EXPECT_EQ(index_get_loc(down, I(INT64_MIN)), kNone);
  const Index up = index_from_storage(*affine_int64_run_storage(AffineRun{INT64_MIN, 1, UINT64_MAX}));
  EXPECT_EQ(index_get_loc(up, I(0)), Pos(std::uint64_t{1} << 63));
  EXPECT_EQ(index_get_loc(up, I(INT64_MAX)), kNone);
  EXPECT_EQ(range_position(0, INT64_MIN, 2, INT64_MIN), Pos(1));
  EXPECT_EQ(range_position(7, 0, 1, 7), Pos(0));
  EXPECT_EQ(range_position(7, 0, 2, 7), kNone);
  EXPECT_EQ(range_position(7, 0, 1, 8), kNone);
}

TEST(GetLoc, TypedValuesServeOnceBuilt) {
  const Index ints = index_new({I(3), I(1), I(3)});
  EXPECT_EQ(index_get_loc(ints, I(3)), Pos(0));
  ASSERT_NE(index_int64_values(ints), nullptr);
  EXPECT_EQ(index_get_loc(ints, I(3)), Pos(0));
  EXPECT_EQ(index_get_loc(ints, I(1)), Pos(1));
  EXPECT_EQ(index_get_loc(ints, F(kNaN)), kNone);
}

// ---- caches ----

TEST(PositionCache, Int64MapKeepsFirstPositions) {
  const Index empty = index_from_int64_vec({});
  EXPECT_TRUE(int64_position_map(empty.id(), *index_int64_values(empty))->empty());
  const Index ints = index_from_int64_vec({5, 7, 5});
  const auto map = int64_position_map(ints.id(), *index_int64_values(ints));
  EXPECT_EQ(map->at(5), 0u);
  EXPECT_EQ(map->at(7), 1u);
  EXPECT_EQ(map->size(), 2u);
  // Same id, same shared map.
  EXPECT_EQ(int64_position_map(ints.id(), *index_int64_values(ints)), map);
}

TEST(PositionCache, KeyedLookupsApplyOnlyToUniqueIndexesOfTheirKind) {
  const std::vector<IndexLabel> targets = {S("a"), S("c"), I(1), DT(1), TD(1), DT(kNaT), TD(kNaT)};
  EXPECT_FALSE(utf8_position_lookup(index_new({S("a"), S("b"), S("a")}), targets).has_value());
  EXPECT_FALSE(utf8_position_lookup(index_new({S("a"), I(1)}), targets).has_value());
  EXPECT_FALSE(utf8_position_lookup(default_range_index(3), targets).has_value());
  EXPECT_EQ(utf8_position_lookup(index_new({S("b"), S("a")}), targets),
            (PositionVec{1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(utf8_position_lookup(index_new({}), targets), PositionVec(targets.size(), -1));

  const Index dts = index_from_datetime_ns({7, kNaT, 1});
  EXPECT_EQ(datetime_position_lookup(dts, targets), (PositionVec{-1, -1, -1, 2, -1, 1, -1}));
  EXPECT_FALSE(timedelta_position_lookup(dts, targets).has_value());
  EXPECT_FALSE(datetime_position_lookup(index_from_datetime_ns({1, 1}), targets).has_value());
  const Index tds = index_from_timedelta_ns({kNaT, 1});
  EXPECT_EQ(timedelta_position_lookup(tds, targets), (PositionVec{-1, -1, -1, -1, 1, -1, 0}));
  EXPECT_EQ(datetime_position_lookup(*index_from_datetime_range(3, -1, 3), targets),
            (PositionVec{-1, -1, -1, 2, -1, -1, -1}));

  // A repeated label rules the cache out without touching it.
  const Index repeated = index_new({S("x"), S("x")});
  const std::size_t before = position_cache_entry_count(PositionCacheKind::Utf8);
  EXPECT_FALSE(utf8_position_lookup(repeated, targets).has_value());
  EXPECT_EQ(position_cache_entry_count(PositionCacheKind::Utf8), before);
}

TEST(PositionCache, Int64TargetsIncludeIntegralFloats) {
  const std::vector<IndexLabel> targets = {F(2.0), F(2.5), F(kNaN), I(9), F(-0.0), S("2")};
  EXPECT_EQ(index_get_indexer_int64(index_from_int64_vec({3, 2, 9, 0}), targets),
            (PositionVec{1, -1, -1, 2, 3, -1}));
  // Descending affine ranges are free of repeats and unsorted: answered by arithmetic.
  EXPECT_EQ(index_get_indexer_int64(*range_index_storage_index(4, -2, 3), targets),
            (PositionVec{1, -1, -1, -1, 2, -1}));
  // Ranges, sorted values, repeats and other kinds are answered elsewhere.
  EXPECT_FALSE(index_get_indexer_int64(default_range_index(4), targets).has_value());
  EXPECT_FALSE(index_get_indexer_int64(*range_index_storage_index(0, 2, 3), targets).has_value());
  EXPECT_FALSE(index_get_indexer_int64(index_from_int64_vec({1, 2, 3}), targets).has_value());
  EXPECT_FALSE(index_get_indexer_int64(index_from_int64_vec({5, 7, 5}), targets).has_value());
  EXPECT_FALSE(index_get_indexer_int64(index_new({I(3), F(2.0)}), targets).has_value());
}

TEST(PositionCache, Int64ValueLookupNeverBuildsTypedValuesForLabels) {
  const std::vector<std::int64_t> values = {4, 5, -1};
  EXPECT_EQ(index_lookup_int64_values(range_index_from_parts(0, 10, 2), values), (PositionVec{2, -1, -1}));
  EXPECT_EQ(index_lookup_int64_values(
                index_from_storage(*two_run_int64_storage(AffineRun{5, 1, 1}, AffineRun{4, -5, 2})), values),
            (PositionVec{1, 0, 2}));
  const Index labels = index_new({I(5), I(4)});
  EXPECT_FALSE(index_lookup_int64_values(labels, values).has_value());
  EXPECT_FALSE(index_int64_values_if_built(labels).has_value());
  ASSERT_NE(index_int64_values(labels), nullptr);
  EXPECT_EQ(index_lookup_int64_values(labels, values), (PositionVec{1, 0, -1}));
  EXPECT_FALSE(index_lookup_int64_values(index_from_int64_vec({4, 4}), values).has_value());
}

TEST(PositionCache, BoundClearsWholeCacheAndMapsInUseSurvive) {
  std::vector<Index> keep;
  const auto insert_fresh = [&] {
    keep.push_back(index_from_int64_vec({static_cast<std::int64_t>(keep.size()), -1}));
    return int64_position_map(keep.back().id(), *index_int64_values(keep.back()));
  };
  // Whatever earlier tests left, reach a freshly cleared cache.
  for (int i = 0; i < 70 && (keep.empty() || position_cache_entry_count(PositionCacheKind::Int64) != 1); ++i)
    insert_fresh();
  ASSERT_EQ(position_cache_entry_count(PositionCacheKind::Int64), 1u);
  const Index first = keep.back();
  const std::shared_ptr<const Int64PositionMap> held = int64_position_map(first.id(), *index_int64_values(first));
  for (int i = 0; i < 63; ++i) insert_fresh();
  EXPECT_EQ(position_cache_entry_count(PositionCacheKind::Int64), 64u);
  EXPECT_EQ(int64_position_map(first.id(), *index_int64_values(first)), held);
  insert_fresh();  // the 65th: all 64 dropped first
  EXPECT_EQ(position_cache_entry_count(PositionCacheKind::Int64), 1u);
  EXPECT_EQ(held->at(-1), 1u);
  const auto rebuilt = int64_position_map(first.id(), *index_int64_values(first));
  EXPECT_NE(rebuilt, held);
  EXPECT_EQ(*rebuilt, *held);
}

TEST(PositionCache, ConcurrentFirstUsersShareOneMap) {
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) texts.push_back("k" + std::to_string(i * 7919 % 20000));
  LabelVec labels;
  for (const std::string& t : texts) labels.push_back(S(t));
  const Index index = index_new(std::move(labels));
  ASSERT_FALSE(index_has_duplicates(index));
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<const Utf8PositionMap>> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) {
      }
      seen[t] = utf8_position_map(index);
    });
  go.store(true);
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(seen[t], nullptr);
    EXPECT_EQ(seen[t], seen[0]);
  }
  EXPECT_EQ(seen[0]->at(texts[123]), 123u);
}

TEST(PositionCache, UncachedLabelPositionsKeepFirstOccurrence) {
  const Index index = index_new({S("a"), S("b"), S("a"), I(1), F(1.0), F(kNaN), F(-kNaN)});
  const LabelPositions map = index_label_positions(index);
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at(S("a")), 0u);
  EXPECT_EQ(map.at(F(1.0)), 3u);
  EXPECT_EQ(map.at(F(kNaN)), 5u);
  EXPECT_EQ(map.count(S("c")), 0u);
}

// ---- get_indexer ----

struct IndexerCase {
  const char* what;
  Index self;
  Index target;
  PositionVec expected;
};

TEST(GetIndexer, PathsByStorage) {
  const std::int64_t t0 = 1'000'000'000;
  const std::vector<IndexerCase> cases = {
      {"range, mixed targets", default_range_index(5), index_new({I(4), I(0), I(9), F(2.0), S("x")}),
       {4, 0, -1, 2, -1}},
      {"range into stepped range", range_index_from_parts(0, 10, 2), default_range_index(5), {0, -1, 1, -1, 2}},
      {"descending range, typed targets", range_index_from_parts(10, 0, -3), index_from_int64_vec({1, 10, 2}),
       {3, 0, -1}},
      {"range, two-run targets", default_range_index(5),
       index_from_storage(*two_run_int64_storage(AffineRun{3, 1, 3}, AffineRun{-1, 1, 2})), {3, 4, -1, -1, 0}},
      {"range, strided targets", default_range_index(5),
       index_from_storage(*strided_view_storage(shared_i64({0, 1, 2, 3, 4, 5, 6}), 0, 3, 3)), {0, 3, -1}},
      {"range, text targets", default_range_index(5), utf8_index("ab", {0, 1, 2}), {-1, -1}},
      {"sorted, bisection", index_from_int64_vec({1, 3, 5}), index_new({I(5), I(1)}), {2, 0}},
      {"sorted, merge", index_from_int64_vec({1, 3, 5}), index_new({I(1), I(2), I(5)}), {0, -1, 2}},
      {"sorted, merge past the end", index_from_int64_vec({1, 3}), index_from_int64_vec({3, 4, 5}), {1, -1, -1}},
      {"sorted, float targets", index_from_int64_vec({1, 3, 5}), index_new({F(3.0), F(kNaN), F(1.0)}),
       {1, -1, 0}},
      {"unsorted with repeats", index_new({I(3), I(1), I(3)}), index_new({I(3)}), {0}},
      {"texts", index_new({S("b"), S("a")}), index_new({S("a"), S("c")}), {1, -1}},
      {"repeated texts", index_new({S("a"), S("a")}), index_new({S("a")}), {0}},
      {"sorted texts, merge", index_new({S("a"), S("b"), S("d")}), index_new({S("b"), S("c"), S("d")}),
       {1, -1, 2}},
      {"sorted texts, unsorted targets", index_new({S("a"), S("b"), S("d")}), index_new({S("d"), I(1), S("a")}),
       {2, -1, 0}},
      {"sorted texts, range target", index_new({S("a"), S("b")}), default_range_index(2), {-1, -1}},
      {"floats with NaN", index_new({F(1.0), F(kNaN)}), index_new({F(kNaN)}), {1}},
      {"floats against ints", index_new({F(2.0), F(0.5)}), index_from_int64_vec({2, 0}), {0, -1}},
      {"empty target", index_new({S("a")}), index_new({}), {}},
      {"empty index", index_new({}), index_new({S("a"), I(1)}), {-1, -1}},
      {"datetime range", *index_from_datetime_range(t0, 5, 4), index_new({DT(t0 + 15), DT(t0 + 1), TD(t0), I(t0)}),
       {3, -1, -1, -1}},
      {"datetime range into datetime range", *index_from_datetime_range(t0, 5, 4),
       *index_from_datetime_range(t0 + 20, -10, 3), {-1, 2, 0}},
      {"sorted datetimes, merge", index_from_datetime_ns({1, 2, 3}), index_from_datetime_ns({2, 3}), {1, 2}},
      {"unsorted datetimes", index_from_datetime_ns({3, kNaT, 1}), index_new({DT(kNaT), DT(1), N(NullKind::NaT)}),
       {1, 2, -1}},
      {"unsorted durations", index_from_timedelta_ns({3, 1}), index_new({TD(1), DT(1)}), {1, -1}},
      {"unsorted typed, unique", index_from_int64_vec({30, 10, 20}), index_from_int64_vec({20, 5, 30}), {2, -1, 0}},
      {"unsorted typed, repeats dense", index_from_int64_vec({3, 1, 3, 7}), index_from_int64_vec({3, 7, 4, 0}),
       {0, 3, -1, -1}},
      {"unsorted typed, repeats spread", index_from_int64_vec({INT64_MAX, INT64_MIN, INT64_MAX}),
       index_from_int64_vec({INT64_MAX, 0, INT64_MIN}), {0, -1, 1}},
      {"unsorted typed, mixed targets", index_from_int64_vec({2, 1}), index_new({I(1), F(2.0), S("x"), F(1.5)}),
       {1, 0, -1, -1}},
      {"unsorted typed with repeats, mixed targets", index_from_int64_vec({2, 1, 2}), index_new({F(2.0), S("x")}),
       {0, -1}},
      {"mixed labels", index_new({S("a"), I(1), F(kNaN), N()}), index_new({F(1.0), N(), F(kNaN), N(NullKind::NaN)}),
       {1, 3, 2, -1}},
  };
  for (const IndexerCase& c : cases) {
    EXPECT_EQ(index_get_indexer(c.self, c.target), c.expected) << c.what;
    EXPECT_EQ(index_get_indexer(c.self, c.target), c.expected) << c.what << " (again)";
  }
}

// The same labels held in different storages answer exactly like a scan.
TEST(GetIndexer, StoragesAgreeWithAScan) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 40; ++round) {
    const std::size_t n = 1 + rng() % 60;
    const bool sorted = round % 3 == 0;
    const bool wide = round % 4 == 1;
    std::vector<std::int64_t> values;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t v = static_cast<std::int64_t>(rng() % 40);
      values.push_back(wide ? v * 1'000'000'000'007 : v);
    }
    if (sorted) {
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    LabelVec as_labels;
    LabelVec as_floats;
    for (const std::int64_t v : values) {
      as_labels.push_back(I(v));
      as_floats.push_back(F(static_cast<double>(v)));
    }
    LabelVec targets;
    for (int k = 0; k < 30; ++k) {
      const std::int64_t v = static_cast<std::int64_t>(rng() % 45);
      const std::int64_t t = wide ? v * 1'000'000'000'007 : v;
      targets.push_back(k % 5 == 0 ? F(static_cast<double>(t)) : (k % 7 == 0 ? S("x") : I(t)));
    }
    LabelVec int_targets;
    for (const IndexLabel& t : targets)
      if (t.is(IndexLabelKind::Int64)) int_targets.push_back(t);
    std::vector<std::int64_t> int_target_values;
    for (const IndexLabel& t : int_targets) int_target_values.push_back(t.as_int64());

    const std::vector<Index> selves = {index_from_int64_vec(values), index_new(as_labels), index_new(as_floats)};
    const std::vector<Index> target_indexes = {index_new(targets), index_new(int_targets),
                                               index_from_int64_vec(int_target_values)};
    for (const Index& self : selves)
      for (const Index& target : target_indexes) {
        const PositionVec expected = naive_indexer(self, target);
        EXPECT_EQ(index_get_indexer(self, target), expected) << "round " << round;
        EXPECT_EQ(index_get_indexer(index_clone(self), target), expected) << "round " << round << " (clone)";
      }
  }
}

TEST(GetIndexer, NonUniqueListsEveryPosition) {
  const Index texts = index_new({S("a"), S("b"), S("a")});
  const Index targets = index_new({S("a"), S("c")});
  const NonUniqueIndexer nu = index_indexer_non_unique(texts, targets);
  EXPECT_EQ(nu.indexer, (std::vector<std::int64_t>{0, 2, -1}));
  EXPECT_EQ(nu.missing, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(index_indexer_for(texts, targets), (PositionVec{0, 2, -1}));

  struct Case {
    const char* what;
    Index self;
    Index target;
    std::vector<std::int64_t> indexer;
    std::vector<std::int64_t> missing;
  };
  const std::vector<Case> cases = {
      {"sorted ints, dense", index_from_int64_vec({1, 1, 2}), index_from_int64_vec({1, 5}), {0, 1, -1}, {1}},
      {"sorted ints, below and above", index_from_int64_vec({1, 1, 2}), index_from_int64_vec({0, 2, 3}),
       {-1, 2, -1}, {0, 2}},
      {"unsorted ints", index_from_int64_vec({2, 1, 2}), index_from_int64_vec({2, 3, 1}), {0, 2, -1, 1}, {1}},
      {"spread ints", index_from_int64_vec({INT64_MIN, 0, INT64_MIN}), index_from_int64_vec({INT64_MIN}), {0, 2}, {}},
      {"mixed labels", index_new({I(1), S("a"), F(1.0)}), index_new({I(1), F(kNaN)}), {0, 2, -1}, {1}},
      {"text buffer", utf8_index("aba", {0, 1, 2, 3}), index_new({S("a"), S("a")}), {0, 2, 0, 2}, {}},
      {"ints against texts", index_from_int64_vec({1}), index_new({S("1")}), {-1}, {0}},
      {"empty index", index_new({}), index_new({S("a")}), {-1}, {0}},
      {"empty target", index_new({S("a")}), index_new({}), {}, {}},
  };
  for (const Case& c : cases) {
    const NonUniqueIndexer got = index_indexer_non_unique(c.self, c.target);
    EXPECT_EQ(got.indexer, c.indexer) << c.what;
    EXPECT_EQ(got.missing, c.missing) << c.what;
  }
  // Without repeats index_indexer_for is index_get_indexer.
  EXPECT_EQ(index_indexer_for(index_new({S("b"), S("a")}), targets), (PositionVec{1, -1}));
  EXPECT_EQ(index_indexer_for(default_range_index(3), index_from_int64_vec({2, 2})), (PositionVec{2, 2}));
}

TEST(GetIndexer, NonUniqueRefusesAnIndexerBeyondMemory) {
  const Index zeros = index_from_int64_vec(std::vector<std::int64_t>(1'000'000, 0));
  try {
    (void)index_indexer_non_unique(zeros, zeros);
    FAIL() << "expected MemoryError";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::MemoryError);
  }
}

TEST(GetIndexer, ReindexKeepsTheTargetIdentity) {
  Index target = index_new({S("b"), S("z")});
  target.set_name(label_name_from_str("key"));
  const ReindexResult r = index_reindex_to(index_new({S("a"), S("b")}), target);
  EXPECT_EQ(r.index.id(), target.id());
  ASSERT_TRUE(r.index.name().has_value());
  EXPECT_EQ(r.index.name()->text, "key");
  EXPECT_EQ(r.indexer, (PositionVec{1, -1}));
}

TEST(GetIndexer, SortedInt64LookupAppliesToIncreasingIndexesOnly) {
  const std::vector<IndexLabel> targets = {I(4), F(6.0), F(4.5), S("4")};
  EXPECT_EQ(index_get_indexer_sorted_int64(range_index_from_parts(0, 10, 2), targets), (PositionVec{2, 3, -1, -1}));
  EXPECT_EQ(index_get_indexer_sorted_int64(index_new({I(4), I(6)}), targets), (PositionVec{0, 1, -1, -1}));
  EXPECT_FALSE(index_get_indexer_sorted_int64(range_index_from_parts(10, 0, -2), targets).has_value());
  EXPECT_FALSE(index_get_indexer_sorted_int64(index_new({I(6), I(4)}), targets).has_value());
  EXPECT_FALSE(index_get_indexer_sorted_int64(index_new({S("4")}), targets).has_value());
  const Index huge = index_from_unit_range(0, 1'000'000'000'000);
  EXPECT_EQ(index_get_indexer_sorted_int64(huge, targets), (PositionVec{4, 6, -1, -1}));
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
}

TEST(GetIndexer, FirstPositionsDenseAndHashedAgree) {
  const std::vector<std::int64_t> values = {9, 4, 9, 6, 4};
  const std::vector<std::int64_t> targets = {4, 9, 5, 6, 100, -3};
  const PositionVec expected = {1, 0, -1, 3, -1, -1};
  EXPECT_EQ(index_first_positions_int64(values, targets), expected);
  std::vector<std::int64_t> spread_values;
  std::vector<std::int64_t> spread_targets;
  for (const std::int64_t v : values) spread_values.push_back(v * 1'000'000'000'000'000);
  for (const std::int64_t t : targets) spread_targets.push_back(t * 1'000'000'000'000'000);
  EXPECT_EQ(index_first_positions_int64(spread_values, spread_targets), expected);
  EXPECT_EQ(index_first_positions_int64({}, targets), PositionVec(targets.size(), -1));
}


TEST(GetIndexer, DescendingRangesAnswerByArithmetic) {
  const auto expanded = [](const Index& index) {
    const std::optional<SharedI64> built = index.labels().int64_values_if_built();
    return (built && *built) || index.labels().values_if_available().has_value();
  };
  const std::vector<IndexLabel> targets = {I(4), F(6.0), I(5), S("4")};
  const Index down = range_index_from_parts(10, 0, -2);  // 10 8 6 4 2
  EXPECT_EQ(index_sorted_kind(down), SortedKind::None);
  EXPECT_FALSE(index_get_indexer_sorted_int64(down, targets).has_value());
  EXPECT_EQ(index_get_indexer_int64(down, targets), (PositionVec{3, 2, -1, -1}));
  EXPECT_EQ(index_get_indexer(down, range_index_from_parts(2, 12, 4)), (PositionVec{4, 2, 0}));
  // Unsorted values bisect wherever the search ends; the range gives what its values would.
  const Index built = index_from_int64_vec({10, 8, 6, 4, 2});
  for (const std::int64_t v : {-5, 2, 5, 6, 11})
    for (const char* side : {"left", "right"})
      EXPECT_EQ(index_searchsorted_position(down, I(v), side), index_searchsorted_position(built, I(v), side))
          << v << side;
  EXPECT_FALSE(expanded(down));
}

}  // namespace
}  // namespace qv::index::test::lookup_test
