// Calendar fields of 10^7 instants against a plain days-from-civil loop over the same
// values. The field kernels must stay within 2x of the plain loop: the year and day
// fields (a civil-date split per value, one optional per output), the hour field (no
// civil date), and the whole path from a DatetimeIndex (wall-clock values, then the
// field).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "index/datetime_kernels.h"
#include "index/dt_index_ops.h"
#include "index/index_build.h"
#include "types/calendar.h"

namespace index_calendar_fields_bench {

namespace {

constexpr std::size_t kN = 10'000'000;

// Instants spread over 1900..2100, with a few NaT.
const std::vector<std::int64_t>& instants() {
  static const std::vector<std::int64_t> values = [] {
    std::mt19937_64 rng(7);
    const std::int64_t lo = qv::types::days_from_civil(1900, 1, 1) * qv::types::kNanosPerDay;
    const std::int64_t hi = qv::types::days_from_civil(2100, 1, 1) * qv::types::kNanosPerDay;
    std::uniform_int_distribution<std::int64_t> dist(lo, hi);
    std::vector<std::int64_t> v(kN);
    for (std::size_t i = 0; i < kN; ++i) v[i] = i % 1000 == 999 ? qv::types::kNaT : dist(rng);
    return v;
  }();
  return values;
}

// The baseline: days from the instant, civil date, the year into a plain int32.
void BM_PlainDaysFromCivilLoop(benchmark::State& state) {
  const std::vector<std::int64_t>& v = instants();
  std::vector<std::int32_t> out(kN);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kN; ++i) {
      out[i] = v[i] == qv::types::kNaT
                   ? -1
                   : static_cast<std::int32_t>(qv::types::civil_from_days(qv::types::split_day(v[i]).days).year);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void BM_CalendarField(benchmark::State& state) {
  const std::vector<std::int64_t>& v = instants();
  const auto field = static_cast<qv::index::CalendarField>(state.range(0));
  std::vector<std::optional<std::int32_t>> out(kN);
  for (auto _ : state) {
    qv::index::calendar_field_into(v, field, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void BM_DatetimeIndexYear(benchmark::State& state) {
  const qv::index::Index idx = qv::index::index_from_datetime_ns(instants());
  qv::index::index_values_slice(idx);  // labels built once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(qv::index::datetime_index_year(idx));
  state.SetItemsProcessed(state.iterations() * kN);
}

BENCHMARK(BM_PlainDaysFromCivilLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarField)
    ->Arg(static_cast<int>(qv::index::CalendarField::Year))
    ->Arg(static_cast<int>(qv::index::CalendarField::Day))
    ->Arg(static_cast<int>(qv::index::CalendarField::Hour))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatetimeIndexYear)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace index_calendar_fields_bench
