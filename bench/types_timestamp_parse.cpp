// Reading 10^6 ISO-8601 timestamp texts with the strict byte parser against the C
// library's strptime + timegm over the same strings. The texts lie in one buffer, as a
// text column holds them; each ends with a NUL so that strptime can read it in place.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "types/scalar_parse.h"
#include "types/timestamp_text.h"

namespace types_timestamp_parse_bench {

namespace {

constexpr std::size_t kN = 1'000'000;

struct Texts {
  std::string bytes;                  // every text followed by a NUL
  std::vector<std::uint64_t> starts;  // kN + 1 offsets; text i ends one byte before starts[i + 1]
  std::string_view at(std::size_t i) const {
    return std::string_view(bytes.data() + starts[i], starts[i + 1] - starts[i] - 1);
  }
};

const Texts& texts() {
  static const Texts v = [] {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<std::int64_t> secs(0, 4'000'000'000LL);  // 1970 … 2096
    Texts out;
    out.starts.reserve(kN + 1);
    for (std::size_t i = 0; i < kN; ++i) {
      const time_t t = static_cast<time_t>(secs(rng));
      struct tm tm {};
      gmtime_r(&t, &tm);
      char buf[40];
      const std::size_t len = strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
      out.starts.push_back(out.bytes.size());
      out.bytes.append(buf, len);
      out.bytes.push_back('\0');
    }
    out.starts.push_back(out.bytes.size());
    return out;
  }();
  return v;
}

void BM_parse_timestamp_text(benchmark::State& state) {
  const Texts& in = texts();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < kN; ++i) {
      if (auto r = qv::types::parse_datetime_zone_text(in.at(i))) sum += r->ns;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_parse_timestamp_text)->Unit(benchmark::kMillisecond);

// The throwing entry point on the same texts (none fail).
void BM_parse_timestamp_text_throwing(benchmark::State& state) {
  const Texts& in = texts();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < kN; ++i) sum += qv::types::parse_timestamp_text(in.at(i)).ns;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_parse_timestamp_text_throwing)->Unit(benchmark::kMillisecond);

void BM_strptime_timegm(benchmark::State& state) {
  const Texts& in = texts();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < kN; ++i) {
      struct tm tm {};
      if (strptime(in.at(i).data(), "%Y-%m-%dT%H:%M:%S", &tm) != nullptr) sum += static_cast<std::int64_t>(timegm(&tm));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}
BENCHMARK(BM_strptime_timegm)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace types_timestamp_parse_bench
