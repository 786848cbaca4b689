// Every fast path of the aggregation by name must give the frame the general path gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/groupby_test_support.h"
#include "types/scalar_convert.h"

namespace qv::frame {
namespace {
namespace aggregate_fast_paths_test_local {

using testing::floats;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::names_of;
using testing::text_buffer;
using types::Scalar;
using Rng = std::mt19937_64;
using Pairs = std::vector<std::pair<std::string, Column>>;
using Strings = std::vector<std::string>;

constexpr std::size_t kRows = 10;

template <class T>
std::vector<T> picks(Rng& rng, const std::vector<T>& pool) {
  std::vector<T> out;
  for (std::size_t i = 0; i < kRows; ++i) out.push_back(pool[rng() % pool.size()]);
  return out;
}

// Int64 keys whose span is exactly `span`: both ends present, the rest between.
std::vector<std::int64_t> spanning(Rng& rng, std::int64_t low, std::int64_t span) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < kRows; ++i) out.push_back(low + static_cast<std::int64_t>(rng() % 4) * (span - 1) / 3);
  out[rng() % (kRows / 2)] = low;
  out[kRows / 2 + rng() % (kRows / 2)] = low + span - 1;
  return out;
}

struct KeyCase {
  const char* what;
  std::function<Pairs(Rng&)> keys;
};

std::vector<KeyCase> key_cases() {
  return {
      {"buffered text",
       [](Rng& r) { return Pairs{{"k", text_buffer(picks<std::string>(r, {"b", "a", "B", "", "ab"}))}}; }},
      {"loose text",
       [](Rng& r) {
         std::vector<std::optional<std::string>> v;
         for (auto& s : picks<std::string>(r, {"b", "a", "B", "", "ab"})) v.push_back(s);
         return Pairs{{"k", testing::texts(v)}};
       }},
      {"dense Int64 span 160", [](Rng& r) { return Pairs{{"k", ints(spanning(r, -20, 160))}}; }},
      {"Int64 span 161", [](Rng& r) { return Pairs{{"k", ints(spanning(r, -20, 161))}}; }},
      {"hashed Int64",
       [](Rng& r) {
         return Pairs{{"k", ints(picks<std::int64_t>(r, {std::numeric_limits<std::int64_t>::min(), 0, 5,
                                                          std::numeric_limits<std::int64_t>::max()}))}};
       }},
      {"datetime",
       [](Rng& r) {
         return Pairs{{"k", columnar::column_from_datetime_vec(
                                picks<std::int64_t>(r, {86400, -5, 0, 1'600'000'000'000'000'000}))}};
       }},
      {"categorical",
       [](Rng& r) {
         return Pairs{{"k", testing::categorical(picks<std::int32_t>(r, {2, 0, 1, 2}), {"z", "x", "y"})}};
       }},
      {"two dense Int64 keys",
       [](Rng& r) {
         return Pairs{{"k", ints(picks<std::int64_t>(r, {3, 1, 2}))}, {"j", ints(picks<std::int64_t>(r, {0, -1}))}};
       }},
      {"Int64 and text keys",
       [](Rng& r) {
         return Pairs{{"k", ints(picks<std::int64_t>(r, {3, 1, 2}))},
                      {"j", text_buffer(picks<std::string>(r, {"q", "p"}))}};
       }},
      {"two sparse Int64 keys",
       [](Rng& r) {
         return Pairs{{"k", ints(picks<std::int64_t>(r, {3, 1'000'000}))},
                      {"j", ints(picks<std::int64_t>(r, {0, -7'000'000}))}};
       }},
  };
}

Column int_with_holes(Rng& rng) {
  std::vector<Scalar> cells;
  for (std::size_t i = 0; i < kRows; ++i) {
    cells.push_back(rng() % 4 == 0 ? Scalar::null() : Scalar::int64(static_cast<std::int64_t>(rng() % 21) - 10));
  }
  return columnar::column_new(types::DType(types::DTypeKind::Int64), std::move(cells));
}

std::vector<double> random_floats(Rng& rng, bool holes) {
  std::vector<double> out;
  for (std::size_t i = 0; i < kRows; ++i) {
    const double x = static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000) / 8.0;
    out.push_back(holes && rng() % 4 == 0 ? kNaN : x);
  }
  return out;
}

std::vector<std::int64_t> random_ints(Rng& rng) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < kRows; ++i) out.push_back(static_cast<std::int64_t>(rng() % 201) - 100);
  return out;
}

// Value-column sets: complete Float64 (the multi-key dense gate), namesakes among them,
// mixed complete, with holes, and none at all.
std::vector<Pairs> value_sets(Rng& rng) {
  return {
      {{"x", floats(random_floats(rng, false))}, {"y", floats(random_floats(rng, false))}},
      {{"x", floats(random_floats(rng, false))}, {"x", floats(random_floats(rng, false))}},
      {},
      {{"x", floats(random_floats(rng, false))}, {"n", ints(random_ints(rng))}},
      {{"x", floats(random_floats(rng, true))}, {"n", int_with_holes(rng)}, {"x", ints(random_ints(rng))}},
  };
}

std::string cell(const Scalar& v) {
  if (v.is_missing()) return "NaN";
  return testing::cell_text(v);
}

void expect_same_frame(const DataFrame& fast, const DataFrame& general, const std::string& where) {
  EXPECT_EQ(names_of(fast), names_of(general)) << where;
  EXPECT_EQ(index_texts(fast.index), index_texts(general.index)) << where;
  EXPECT_EQ(fast.row_multiindex.has_value(), general.row_multiindex.has_value()) << where;
  if (names_of(fast) != names_of(general)) return;
  for (std::uint64_t j = 0; j < names_of(fast).size(); ++j) {
    const Column& a = *frame_column_at(fast, j);
    const Column& b = *frame_column_at(general, j);
    EXPECT_EQ(a.dtype().kind(), b.dtype().kind()) << where << " column " << j;
    const auto x = columnar::column_values(a);
    const auto y = columnar::column_values(b);
    ASSERT_EQ(x.size(), y.size()) << where;
    for (std::size_t r = 0; r < x.size(); ++r) {
      const auto u = types::scalar_to_number(x[r]);
      const auto v = types::scalar_to_number(y[r]);
      if (u && v && !std::isnan(*u) && !std::isnan(*v)) {
        EXPECT_NEAR(*u, *v, 1e-9 * std::max(1.0, std::abs(*u))) << where << " column " << j << " row " << r;
      } else {
        EXPECT_EQ(cell(x[r]), cell(y[r])) << where << " column " << j << " row " << r;
      }
    }
  }
}

TEST(AggregateFastPaths, EveryFastPathEqualsTheGeneralPath) {
  Rng rng(26);
  for (const KeyCase& kc : key_cases()) {
    for (int round = 0; round < 6; ++round) {
      for (Pairs values : value_sets(rng)) {
        Pairs pairs = kc.keys(rng);
        std::vector<std::string> keys;
        for (const auto& p : pairs) keys.push_back(p.first);
        for (auto& v : values) pairs.push_back(std::move(v));
        const DataFrame df = frame_of(std::move(pairs));
        for (const char* name :
             {"sum", "min", "max", "var", "std", "mean", "last", "prod", "count", "first", "median"}) {
          for (const bool sort : {true, false}) {
            for (const bool as_index : {true, false}) {
              const FrameGrouping gb = frame_groupby(df, keys, as_index, sort, true);
              const std::string where = std::string(kc.what) + " " + name + (sort ? " sorted" : " unsorted") +
                                        (as_index ? "" : " as columns");
              const DataFrame fast = groupby_aggregate_by_name(gb, name);
              const DataFrame general = aggregate_by_name_general(gb, value_column_names(gb), name);
              expect_same_frame(fast, general, where);
            }
          }
        }
      }
    }
  }
}

TEST(AggregateFastPaths, EmptyFramesAgreeToo) {
  const std::vector<Pairs> frames = {
      {{"k", text_buffer({})}, {"x", floats({})}},
      {{"k", ints({})}, {"x", floats({})}, {"n", ints({})}},
      {{"k", columnar::column_from_datetime_vec({})}, {"x", floats({})}},
      {{"k", ints({})}, {"j", ints({})}, {"x", floats({})}},
  };
  for (const Pairs& pairs : frames) {
    std::vector<std::string> keys;
    for (const auto& p : pairs) {
      if (p.first != "x" && p.first != "n") keys.push_back(p.first);
    }
    const DataFrame df = frame_of(pairs);
    for (const char* name : {"sum", "mean", "count", "first"}) {
      for (const bool as_index : {true, false}) {
        const FrameGrouping gb = frame_groupby(df, keys, as_index, true, true);
        const std::string where = std::string(name) + " over " + std::to_string(keys.size()) + " keys";
        expect_same_frame(groupby_aggregate_by_name(gb, name),
                          aggregate_by_name_general(gb, value_column_names(gb), name), where);
      }
    }
  }
}

}  // namespace aggregate_fast_paths_test_local
}  // namespace
}  // namespace qv::frame
