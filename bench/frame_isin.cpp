// series_isin of 10^7 int64 values against 1,000 needles: narrow needles (the dense
// table) and needles spread over 2^40 (the probe table), against a plain byte-table loop
// that gives the same flags as the dense case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/select/membership.h"
#include "index/index_build.h"

namespace {
namespace frame_isin_local {

constexpr std::size_t kIsinRows = 10'000'000;
constexpr std::size_t kIsinNeedles = 1'000;
constexpr std::int64_t kNarrowSpan = 1'000'000;
constexpr std::int64_t kWideSpan = std::int64_t{1} << 40;

struct IsinData {
  std::vector<std::int64_t> values;
  std::vector<qv::types::Scalar> needles;
};

// Values over twice the needles' span, so about half the rows fall outside the table.
IsinData isin_data(std::int64_t span) {
  std::mt19937_64 rng(span == kNarrowSpan ? 20261217 : 20261218);
  IsinData d;
  std::vector<std::int64_t> picked;
  for (std::size_t k = 0; k < kIsinNeedles; ++k) {
    picked.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(span)));
    d.needles.push_back(qv::types::Scalar::int64(picked.back()));
  }
  d.values.resize(kIsinRows);
  for (std::int64_t& v : d.values) {
    // One row in eight is a needle, so members are neither rare nor the rule.
    v = rng() % 8 == 0 ? picked[rng() % kIsinNeedles] : static_cast<std::int64_t>(rng() % (2 * static_cast<std::uint64_t>(span)));
  }
  return d;
}

const IsinData& narrow_data() {
  static const IsinData d = isin_data(kNarrowSpan);
  return d;
}
const IsinData& wide_data() {
  static const IsinData d = isin_data(kWideSpan);
  return d;
}

void run_series_isin(benchmark::State& state, const IsinData& d) {
  const qv::frame::Series s = qv::frame::series_new_named_str(
      "s", qv::index::default_range_index(static_cast<std::int64_t>(kIsinRows)), qv::columnar::column_from_i64_vec(d.values));
  for (auto _ : state) {
    qv::frame::Series out = qv::frame::series_isin(s, d.needles);
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kIsinRows));
}

void BM_SeriesIsinDense(benchmark::State& state) { run_series_isin(state, narrow_data()); }
BENCHMARK(BM_SeriesIsinDense)->Unit(benchmark::kMillisecond);

void BM_SeriesIsinHashed(benchmark::State& state) { run_series_isin(state, wide_data()); }
BENCHMARK(BM_SeriesIsinHashed)->Unit(benchmark::kMillisecond);

// The floor: a byte table over the needles' span, one lookup per row into a new vector.
void BM_ByteTableLoop(benchmark::State& state) {
  const IsinData& d = narrow_data();
  for (auto _ : state) {
    std::int64_t lo = d.needles[0].as_int64();
    std::int64_t hi = lo;
    for (const auto& n : d.needles) {
      lo = std::min(lo, n.as_int64());
      hi = std::max(hi, n.as_int64());
    }
    std::vector<std::uint8_t> table(static_cast<std::size_t>(hi - lo + 1), 0);
    for (const auto& n : d.needles) table[static_cast<std::size_t>(n.as_int64() - lo)] = 1;
    std::vector<std::uint8_t> out(kIsinRows);
    const std::uint64_t span = table.size();
    for (std::size_t i = 0; i < kIsinRows; ++i) {
      const std::uint64_t off = static_cast<std::uint64_t>(d.values[i]) - static_cast<std::uint64_t>(lo);
      out[i] = off < span ? table[off] : 0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kIsinRows));
}
BENCHMARK(BM_ByteTableLoop)->Unit(benchmark::kMillisecond);

}  // namespace frame_isin_local
}  // namespace
