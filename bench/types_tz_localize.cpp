// Localising 10^7 wall-clock values to Europe/Paris (2000-2030, raise policies) through
// the engine's sequence path, against a loop that reads each value's offset from a
// precomputed sorted table of the zone's changes (one binary search per value). The
// engine must stay within 3x of the table. The values keep a day away from every change,
// so none is skipped or repeated; they come sorted (an index's usual order) and shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "types/calendar.h"
#include "types/zone.h"

namespace types_tz_localize_bench {

namespace {

constexpr std::size_t kN = 10'000'000;
constexpr std::int64_t kHour = qv::types::kNanosPerHour;

// The zone's changes, keyed by the wall time just before each one, with the offset in
// force from there on. Paris follows the EU rule all through 2000-2030: +1h to +2h on the
// last Sunday of March at 01:00 UTC, back on the last Sunday of October at 01:00 UTC.
struct Table {
  std::vector<std::int64_t> wall_keys;  // sorted
  std::vector<std::int64_t> offsets;    // offsets[i] in force from wall_keys[i - 1]; offsets[0] before all
};

std::int64_t last_sunday_ns(std::int64_t year, std::uint32_t month, std::uint32_t last_day) {
  std::int64_t day = qv::types::days_from_civil(year, month, last_day);
  const std::int64_t weekday = ((day + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday; 0 is Sunday
  day -= weekday;
  return day * qv::types::kNanosPerDay;
}

const Table& paris_table() {
  static const Table t = [] {
    Table out;
    out.offsets.push_back(1 * kHour);
    for (std::int64_t y = 2000; y <= 2030; ++y) {
      const std::int64_t spring = last_sunday_ns(y, 3, 31) + 1 * kHour;  // UTC
      const std::int64_t autumn = last_sunday_ns(y, 10, 31) + 1 * kHour;
      out.wall_keys.push_back(spring + 1 * kHour);
      out.offsets.push_back(2 * kHour);
      out.wall_keys.push_back(autumn + 2 * kHour);
      out.offsets.push_back(1 * kHour);
    }
    return out;
  }();
  return t;
}

std::vector<std::int64_t> make_values(bool sorted) {
  const Table& t = paris_table();
  const std::int64_t lo = qv::types::days_from_civil(2000, 1, 1) * qv::types::kNanosPerDay;
  const std::int64_t hi = qv::types::days_from_civil(2031, 1, 1) * qv::types::kNanosPerDay;
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<std::int64_t> dist(lo, hi - 1);
  std::vector<std::int64_t> v;
  v.reserve(kN);
  while (v.size() < kN) {
    const std::int64_t w = dist(rng);
    const auto it = std::lower_bound(t.wall_keys.begin(), t.wall_keys.end(), w - qv::types::kNanosPerDay);
    if (it != t.wall_keys.end() && *it <= w + qv::types::kNanosPerDay) continue;
    v.push_back(w);
  }
  if (sorted) std::sort(v.begin(), v.end());
  return v;
}

const std::vector<std::int64_t>& values(bool sorted) {
  static const std::vector<std::int64_t> s = make_values(true);
  static const std::vector<std::int64_t> u = make_values(false);
  return sorted ? s : u;
}

void table_localize(const std::vector<std::int64_t>& wall, std::vector<std::int64_t>& out) {
  const Table& t = paris_table();
  for (std::size_t i = 0; i < wall.size(); ++i) {
    const auto k = std::upper_bound(t.wall_keys.begin(), t.wall_keys.end(), wall[i]) - t.wall_keys.begin();
    out[i] = wall[i] - t.offsets[static_cast<std::size_t>(k)];
  }
}

std::vector<std::int64_t> engine_localize(const std::vector<std::int64_t>& wall) {
  return qv::types::tz_localize_sequence("Europe/Paris", wall, qv::types::AmbiguousPolicy::Raise,
                                         qv::types::NonexistentPolicy{});
}

void BM_TableLocalize(benchmark::State& state) {
  const std::vector<std::int64_t>& wall = values(state.range(0) != 0);
  std::vector<std::int64_t> out(kN);
  for (auto _ : state) {
    table_localize(wall, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_TableLocalize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EngineLocalizeSequence(benchmark::State& state) {
  const std::vector<std::int64_t>& wall = values(state.range(0) != 0);
  {
    // The two must agree, or the timing compares different work.
    std::vector<std::int64_t> expect(kN);
    table_localize(wall, expect);
    if (engine_localize(wall) != expect) {
      state.SkipWithError("engine and table disagree");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<std::int64_t> out = engine_localize(wall);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_EngineLocalizeSequence)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace types_tz_localize_bench
