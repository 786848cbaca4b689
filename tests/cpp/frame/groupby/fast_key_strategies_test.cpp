#include "frame/groupby/fast_key_strategies.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/validity.h"
#include "frame/groupby/groupby_test_support.h"

namespace qv::frame {
namespace {
namespace fast_key_strategies_test_local {

using testing::categorical;
using testing::floats;
using testing::frame_of;
using testing::group_listing;
using testing::ints;
using testing::text_buffer;
using testing::texts;
using Pairs = std::vector<std::pair<std::string, Column>>;
using Rng = std::mt19937_64;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Column loose_texts(const std::vector<std::string>& values) {
  std::vector<std::optional<std::string>> cells(values.begin(), values.end());
  return texts(std::move(cells));
}
Column datetimes(std::vector<std::int64_t> ns) { return columnar::column_from_datetime_vec(std::move(ns)); }
Column timedeltas(std::vector<std::int64_t> ns) {
  const auto n = ns.size();
  return columnar::column_from_timedelta_vec_with_validity(std::move(ns), columnar::validity_new_all_valid(n));
}
Column float_categories(std::vector<std::int32_t> codes, std::vector<double> categories) {
  columnar::CategoricalMeta meta;
  for (const double c : categories) meta.categories.push_back(types::Scalar::float64(c));
  return columnar::column_from_codes_and_categories(std::move(codes), std::move(meta));
}

template <class T>
T pick(Rng& rng, const std::vector<T>& from) {
  return from[rng() % from.size()];
}
template <class T>
std::vector<T> picks(Rng& rng, std::size_t n, const std::vector<T>& from) {
  std::vector<T> out(n);
  for (auto& v : out) v = pick(rng, from);
  return out;
}
// n values in [lo, lo + span) with both ends present.
std::vector<std::int64_t> spanning(Rng& rng, std::size_t n, std::int64_t lo, std::int64_t span) {
  std::vector<std::int64_t> out(n);
  for (auto& v : out) v = lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(span));
  const std::size_t a = rng() % n;
  std::size_t b = rng() % n;
  if (b == a) b = (a + 1) % n;
  out[a] = lo;
  out[b] = lo + span - 1;
  return out;
}

FrameGrouping grouping_of(const DataFrame& f, std::vector<std::string> keys, bool sort, bool dropna) {
  return frame_groupby(f, std::move(keys), true, sort, dropna);
}

// Same groups, key tuples (kind included), row lists, order and key map.
void expect_same_groups(const GroupKeys& got, const GroupKeys& want, const std::string& what) {
  ASSERT_EQ(got.keys.size(), want.keys.size()) << what;
  ASSERT_EQ(got.rows.size(), want.rows.size()) << what;
  for (std::size_t g = 0; g < want.keys.size(); ++g) {
    ASSERT_EQ(got.keys[g].size(), want.keys[g].size()) << what;
    for (std::size_t k = 0; k < want.keys[g].size(); ++k) {
      EXPECT_EQ(got.keys[g][k].tag, want.keys[g][k].tag) << what << " group " << g;
      EXPECT_TRUE(got.keys[g][k] == want.keys[g][k]) << what << " group " << g;
    }
    EXPECT_EQ(got.rows[g], want.rows[g]) << what << " group " << g;
  }
  ASSERT_EQ(got.group_of.size(), want.group_of.size()) << what;
  for (std::size_t g = 0; g < want.keys.size(); ++g) {
    const auto it = got.group_of.find(want.keys[g]);
    ASSERT_NE(it, got.group_of.end()) << what;
    EXPECT_EQ(it->second, g) << what;
  }
}

struct RandomCase {
  const char* what;
  std::vector<std::string> keys;
  std::function<Pairs(Rng&)> make;
};

std::vector<RandomCase> random_cases() {
  const std::vector<std::string> words = {"a", "b", "B", "", "ab", "\xc3\xa9", "a b"};
  return {
      {"int64 span 160 over 10 rows", {"k"}, [](Rng& r) { return Pairs{{"k", ints(spanning(r, 10, -40, 160))}}; }},
      {"int64 span 161 over 10 rows", {"k"}, [](Rng& r) { return Pairs{{"k", ints(spanning(r, 10, -40, 161))}}; }},
      {"int64 over [0, 2^40]",
       {"k"},
       [](Rng& r) {
         return Pairs{{"k", ints(picks<std::int64_t>(r, 1 + r() % 20, {0, std::int64_t{1} << 40, 7, (std::int64_t{1} << 40) - 1}))}};
       }},
      {"int64 extremes",
       {"k"},
       [](Rng& r) { return Pairs{{"k", ints(picks<std::int64_t>(r, 1 + r() % 12, {kMin, kMax, 0, -1, kMin + 1}))}}; }},
      {"datetime",
       {"k"},
       [](Rng& r) { return Pairs{{"k", datetimes(picks<std::int64_t>(r, r() % 15, {86400, -5, 0, 1'600'000'000'000'000'000}))}}; }},
      {"timedelta",
       {"k"},
       [](Rng& r) { return Pairs{{"k", timedeltas(picks<std::int64_t>(r, r() % 15, {1, -1, 0, 3'600'000'000'000}))}}; }},
      {"datetime with NaT",
       {"k"},
       [](Rng& r) { return Pairs{{"k", datetimes(picks<std::int64_t>(r, 1 + r() % 15, {86400, kMin, 0}))}}; }},
      {"loose texts", {"k"}, [words](Rng& r) { return Pairs{{"k", loose_texts(picks(r, r() % 15, words))}}; }},
      {"buffer texts", {"k"}, [words](Rng& r) { return Pairs{{"k", text_buffer(picks(r, 1 + r() % 15, words))}}; }},
      {"categorical with -1",
       {"k"},
       [](Rng& r) { return Pairs{{"k", categorical(picks<std::int32_t>(r, r() % 15, {-1, 0, 1, 2}), {"z", "a", "m"})}}; }},
      {"categorical without -1",
       {"k"},
       [](Rng& r) { return Pairs{{"k", categorical(picks<std::int32_t>(r, 1 + r() % 15, {0, 2}), {"z", "a", "m"})}}; }},
      {"categorical 0.0 and -0.0",
       {"k"},
       [](Rng& r) { return Pairs{{"k", float_categories(picks<std::int32_t>(r, 1 + r() % 15, {-1, 0, 1, 2}), {1.5, 0.0, -0.0})}}; }},
      {"categorical with a NaN category",
       {"k"},
       [](Rng& r) {
         return Pairs{{"k", float_categories(picks<std::int32_t>(r, 1 + r() % 15, {0, 1}), {2.0, std::nan("")})}};
       }},
      {"two int64 keys",
       {"a", "b"},
       [](Rng& r) {
         const std::size_t n = 1 + r() % 30;
         return Pairs{{"a", ints(picks<std::int64_t>(r, n, {-3, 0, 2}))}, {"b", ints(picks<std::int64_t>(r, n, {5, 1, 4, 9}))}};
       }},
      {"two wide int64 keys",
       {"a", "b"},
       [](Rng& r) {
         const std::size_t n = 1 + r() % 10;
         return Pairs{{"a", ints(picks<std::int64_t>(r, n, {kMin, 0, kMax}))}, {"b", ints(picks<std::int64_t>(r, n, {5, 1}))}};
       }},
      {"int64 and text",
       {"n", "t"},
       [words](Rng& r) {
         const std::size_t n = 1 + r() % 30;
         return Pairs{{"n", ints(picks<std::int64_t>(r, n, {1, 0, -2}))}, {"t", text_buffer(picks(r, n, words))}};
       }},
      {"text and int64 spanning 100",
       {"t", "n"},
       [words](Rng& r) {
         const std::size_t n = 2 + r() % 4;
         return Pairs{{"t", loose_texts(picks(r, n, words))}, {"n", ints(spanning(r, n, 0, 100))}};
       }},
      {"three keys",
       {"t", "n", "u"},
       [words](Rng& r) {
         const std::size_t n = 1 + r() % 30;
         return Pairs{{"t", loose_texts(picks(r, n, words))},
                      {"n", ints(picks<std::int64_t>(r, n, {3, 1}))},
                      {"u", text_buffer(picks<std::string>(r, n, {"x", "y"}))}};
       }},
      {"int64 and float",
       {"a", "b"},
       [](Rng& r) {
         const std::size_t n = 1 + r() % 10;
         return Pairs{{"a", ints(picks<std::int64_t>(r, n, {1, 2}))}, {"b", floats(picks<double>(r, n, {1.0, -0.0, 0.0}))}};
       }},
  };
}

TEST(FastKeyStrategies, EveryStrategyEqualsTheGeneralOneOnRandomFrames) {
  Rng rng(2025);
  for (const auto& c : random_cases()) {
    int applied = 0;
    for (int round = 0; round < 40; ++round) {
      const DataFrame f = frame_of(c.make(rng));
      for (const bool sort : {false, true}) {
        for (const bool dropna : {true, false}) {
          const FrameGrouping g = grouping_of(f, c.keys, sort, dropna);
          const GroupKeys want = group_frame_by_keys_general(g);
          const std::string what = std::string(c.what) + " round " + std::to_string(round) + (sort ? " sorted" : "") +
                                   (dropna ? " dropna" : "");
          if (const auto fast = fast_group_frame_by_keys(g)) {
            ++applied;
            expect_same_groups(*fast, want, what);
          }
          expect_same_groups(group_frame_by_keys(g), want, what);
        }
      }
    }
    RecordProperty(c.what, applied);
  }
}

TEST(FastKeyStrategies, WhichKeysTakeAFastStrategy) {
  struct Case {
    const char* what;
    Pairs columns;
    std::vector<std::string> keys;
    bool dropna;
    bool fast;
  };
  std::vector<Case> cases;
  cases.push_back({"int64 direct", {{"k", ints({5, 3, 5})}}, {"k"}, true, true});
  cases.push_back({"int64 hash", {{"k", ints({0, std::int64_t{1} << 40})}}, {"k"}, true, true});
  cases.push_back({"int64 full range", {{"k", ints({kMin, kMax})}}, {"k"}, false, true});
  cases.push_back({"no rows", {{"k", ints({})}}, {"k"}, true, true});
  cases.push_back({"datetime", {{"k", datetimes({1, 2})}}, {"k"}, true, true});
  cases.push_back({"datetime NaT", {{"k", datetimes({1, kMin})}}, {"k"}, false, false});
  cases.push_back({"timedelta", {{"k", timedeltas({1, 2})}}, {"k"}, true, true});
  cases.push_back({"buffer texts", {{"k", text_buffer({"x", "y"})}}, {"k"}, true, true});
  cases.push_back({"loose texts", {{"k", loose_texts({"x", "y"})}}, {"k"}, true, true});
  cases.push_back({"text missing", {{"k", texts({"x", std::nullopt})}}, {"k"}, true, false});
  cases.push_back({"categorical -1 dropped", {{"k", categorical({1, -1, 0}, {"b", "a"})}}, {"k"}, true, true});
  cases.push_back({"categorical -1 kept", {{"k", categorical({1, -1, 0}, {"b", "a"})}}, {"k"}, false, false});
  cases.push_back({"categorical no -1 kept", {{"k", categorical({1, 0}, {"b", "a"})}}, {"k"}, false, true});
  cases.push_back({"categorical NaN dropped", {{"k", float_categories({1, 0}, {1.0, std::nan("")})}}, {"k"}, true, false});
  cases.push_back({"float", {{"k", floats({1.0, 2.0})}}, {"k"}, true, false});
  cases.push_back({"two int64", {{"a", ints({1, 2})}, {"b", ints({3, 4})}}, {"a", "b"}, true, true});
  cases.push_back({"int64 + text", {{"a", ints({1, 2})}, {"b", loose_texts({"x", "y"})}}, {"a", "b"}, true, true});
  cases.push_back(
      {"int64 spanning 100 + text", {{"a", ints({0, 99, 5})}, {"b", text_buffer({"x", "y", "x"})}}, {"a", "b"}, true, false});
  cases.push_back({"two keys no rows", {{"a", ints({})}, {"b", ints({})}}, {"a", "b"}, true, false});
  cases.push_back({"int64 + float", {{"a", ints({1, 2})}, {"b", floats({1.0, 2.0})}}, {"a", "b"}, true, false});
  for (const auto& c : cases) {
    const DataFrame f = frame_of(c.columns);
    const FrameGrouping g = grouping_of(f, c.keys, true, c.dropna);
    const auto fast = fast_group_frame_by_keys(g);
    EXPECT_EQ(fast.has_value(), c.fast) << c.what;
    if (fast) expect_same_groups(*fast, group_frame_by_keys_general(g), c.what);
  }
}

TEST(FastKeyStrategies, GroupsOfTypicalKeys) {
  struct Case {
    const char* what;
    Pairs columns;
    std::vector<std::string> keys;
    bool sort;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {"int64 first appearance", {{"k", ints({5, 3, 5})}}, {"k"}, false, {"5:0,2", "3:1"}},
      {"int64 sorted", {{"k", ints({5, 3, 5})}}, {"k"}, true, {"3:1", "5:0,2"}},
      {"int64 wide sorted", {{"k", ints({std::int64_t{1} << 40, 0, 0})}}, {"k"}, true, {"0:1,2", "1099511627776:0"}},
      {"categorical by position", {{"k", categorical({1, -1, 0, 1}, {"b", "a"})}}, {"k"}, true, {"b:2", "a:0,3"}},
      {"categorical first row", {{"k", categorical({1, -1, 0, 1}, {"b", "a"})}}, {"k"}, false, {"a:0,3", "b:2"}},
      {"int64 and text sorted",
       {{"n", ints({1, 1, 0, 1})}, {"t", text_buffer({"b", "a", "b", "b"})}},
       {"n", "t"},
       true,
       {"0|b:2", "1|a:1", "1|b:0,3"}},
  };
  for (const auto& c : cases) {
    const DataFrame f = frame_of(c.columns);
    const FrameGrouping g = grouping_of(f, c.keys, c.sort, true);
    const auto fast = fast_group_frame_by_keys(g);
    ASSERT_TRUE(fast.has_value()) << c.what;
    EXPECT_EQ(group_listing(g, *fast), c.groups) << c.what;
  }
}

}  // namespace fast_key_strategies_test_local
}  // namespace
}  // namespace qv::frame
