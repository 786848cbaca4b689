// to_csv of a wide float frame beside Python's csv.writer writing the same rows to a
// StringIO; compare the pair of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

void run(benchmark::State& state, const char* setup, const char* body) {
  qv::bench::run_python(state, "import csv, io, numpy as np, quorvin as qv", setup, body);
}

constexpr const char* kFloats =
    "a = np.random.default_rng(3).standard_normal((10**6, 10))\n"
    "df = qv.DataFrame({f'c{i}': a[:, i] for i in range(10)})\n";

void CsvWriterTolist1e6x10(benchmark::State& state) {
  run(state, kFloats, "buf = io.StringIO()\ncsv.writer(buf).writerows(a.tolist())\n");
}
BENCHMARK(CsvWriterTolist1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void FrameToCsv1e6x10(benchmark::State& state) { run(state, kFloats, "df.to_csv()"); }
BENCHMARK(FrameToCsv1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void FrameToJsonRecords1e6x10(benchmark::State& state) { run(state, kFloats, "df.to_json(orient='records')"); }
BENCHMARK(FrameToJsonRecords1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
