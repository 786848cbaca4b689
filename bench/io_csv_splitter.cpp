// The CSV record splitter over 10^6 rows, beside the least work any splitter must do:
// - 8 numeric fields per row against a loop that only cuts lines at "\n" and fields at
//   "," (no quote handling, no copies);
// - mixed rows (ints, floats, texts, a quoted field with a delimiter and doubled quotes,
//   empty fields) with "\r\n" line ends;
// - the unterminated-quote scan over the mixed text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "io/csv_prepass.h"
#include "io/csv_splitter.h"

namespace io_csv_splitter_bench {

namespace {

constexpr std::size_t kRows = 1'000'000;

const std::string& numeric_text() {
  static const std::string text = [] {
    std::mt19937_64 rng(1);
    std::string s = "a,b,c,d,e,f,g,h\n";
    for (std::size_t r = 0; r < kRows; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (c) s += ',';
        s += c % 2 ? std::to_string(rng() % 100000) : std::to_string(static_cast<double>(rng() % 1000000) / 64.0);
      }
      s += '\n';
    }
    return s;
  }();
  return text;
}

const std::string& mixed_text() {
  static const std::string text = [] {
    std::mt19937_64 rng(2);
    std::string s = "i,f,t,q,e,b\r\n";
    for (std::size_t r = 0; r < kRows; ++r) {
      s += std::to_string(rng() % 100000) + "," + std::to_string(static_cast<double>(rng() % 1000) / 8.0) +
           ",text" + std::to_string(r % 97) + ",";
      s += r % 5 == 0 ? "\"x, \"\"y\"\"\"" : "plain";
      s += ",," + std::string(r % 2 ? "True" : "False") + "\r\n";
    }
    return s;
  }();
  return text;
}

void run_splitter(benchmark::State& state, const std::string& text) {
  qv::io::CsvRecord record;
  for (auto _ : state) {
    qv::io::CsvRecordSplitter splitter(text, {});
    std::size_t fields = 0;
    while (splitter.next(record)) fields += record.size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SplitNumeric(benchmark::State& state) { run_splitter(state, numeric_text()); }
void BM_SplitMixedCrlf(benchmark::State& state) { run_splitter(state, mixed_text()); }

// Lines by memchr, fields by counting delimiters: no quoting, nothing copied.
void BM_BaselineCutNumeric(benchmark::State& state) {
  const std::string& text = numeric_text();
  for (auto _ : state) {
    std::size_t fields = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) nl = end;
      ++fields;
      for (const char* q = p; q < nl; ++q) fields += *q == ',';
      p = nl + 1;
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_UnterminatedQuoteScan(benchmark::State& state) {
  const std::string& text = mixed_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::io::scan_unterminated_quote(text, ',', '"', true, std::nullopt));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_SplitNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCutNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitMixedCrlf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnterminatedQuoteScan)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace io_csv_splitter_bench
