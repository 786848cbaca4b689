// Per-field type inference and the serial default-dialect read of a mixed CSV (int, float,
// text, bool, empty fields), against a bare record-splitter pass over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/csv_fast_readers.h"
#include "io/csv_inference.h"
#include "io/csv_splitter.h"
#include "types/scalar_parse.h"

namespace {

constexpr std::size_t kRows = 1'000'000;

// Over the cache's size limit, so every read parses.
const std::string& mixed_csv() {
  static const std::string text = [] {
    std::mt19937_64 rng(11);
    std::string out = "i,f,s,b,e\n";
    for (std::size_t r = 0; r < kRows; ++r) {
      out += std::to_string(static_cast<std::int64_t>(rng() % 2000000) - 1000000);
      out += ',';
      out += std::to_string(static_cast<double>(rng() % 100000) / 64.0);
      out += ",name";
      out += std::to_string(rng() % 1000);
      out += rng() % 2 ? ",true," : ",False,";
      if (rng() % 4) out += std::to_string(rng() % 100);
      out += '\n';
    }
    return out;
  }();
  return text;
}

const std::vector<std::string>& field_list(int kind) {
  static std::vector<std::vector<std::string>> lists(4);
  auto& l = lists.at(static_cast<std::size_t>(kind));
  if (l.empty()) {
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i < kRows; ++i) {
      switch (kind) {
        case 0: l.push_back(std::to_string(static_cast<std::int64_t>(rng() % 2000000) - 1000000)); break;
        case 1: l.push_back(std::to_string(static_cast<double>(rng() % 100000) / 64.0)); break;
        case 2: l.push_back(rng() % 2 ? "True" : "false"); break;
        default: l.push_back("name" + std::to_string(rng() % 1000)); break;
      }
    }
  }
  return l;
}

void BM_InferPushField(benchmark::State& state) {
  const auto& fields = field_list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qv::io::ColumnInference c = qv::io::ColumnInference::with_capacity(fields.size());
    for (const auto& f : fields) qv::io::infer_push_field(c, f);
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fields.size()));
}
// 0 integers, 1 floats, 2 booleans, 3 texts.
BENCHMARK(BM_InferPushField)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The floor of the integer state: the bare decimal parse of the same fields.
void BM_ParseIntOnly(benchmark::State& state) {
  const auto& fields = field_list(0);
  for (auto _ : state) {
    std::vector<std::int64_t> values;
    values.reserve(fields.size());
    for (const auto& f : fields) values.push_back(qv::types::parse_decimal_int64(f).value_or(0));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_ParseIntOnly)->Unit(benchmark::kMillisecond);

void BM_SplitterOnly(benchmark::State& state) {
  const std::string& text = mixed_csv();
  for (auto _ : state) {
    qv::io::CsvRecordSplitter splitter(text, qv::io::CsvDialect{});
    qv::io::CsvRecord record;
    std::size_t fields = 0;
    while (splitter.next(record)) fields += record.size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitterOnly)->Unit(benchmark::kMillisecond);

void BM_DefaultDialectMixed(benchmark::State& state) {
  const std::string& text = mixed_csv();
  for (auto _ : state) {
    auto frame = qv::io::read_csv_default_dialect(text);
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DefaultDialectMixed)->Unit(benchmark::kMillisecond);

}  // namespace
