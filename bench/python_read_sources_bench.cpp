// read_csv of a file on disk: whole, in chunks and gzipped, beside its baselines; compare the
// figures of one run.
//   ChunkedRead <= 1.5 x WholeRead              (10^6 mixed rows, chunksize 10**5)
//   GzipRead    <= 1.1 x GzipDecompressThenRead (the same file gzipped)
// The text is larger than the parse cache keeps, so every whole read parses.
#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import gzip, os, tempfile, numpy as np, quorvin as qv";

constexpr const char* kSetup =
    "rng = np.random.default_rng(21)\n"
    "n = 10**6\n"
    "i = rng.integers(-10**6, 10**6, size=n)\n"
    "f = np.round(rng.standard_normal(n) * 1000, 4)\n"
    "g = np.round(rng.standard_normal(n), 6)\n"
    "words = np.array(['alpha', 'beta', 'gamma', 'delta', 'epsilon'])[rng.integers(0, 5, size=n)]\n"
    "lines = [f'{a},{x},{w}{a % 97},{y},{a % 1000}' for a, x, w, y in zip(i.tolist(), f.tolist(),\n"
    "         words.tolist(), g.tolist())]\n"
    "data = ('i,f,s,g,k\\n' + '\\n'.join(lines) + '\\n').encode()\n"
    "folder = os.path.join(tempfile.gettempdir(), 'quorvin_bench_read_sources')\n"
    "os.makedirs(folder, exist_ok=True)\n"
    "path = os.path.join(folder, 'mixed.csv')\n"
    "with open(path, 'wb') as out:\n"
    "    out.write(data)\n"
    "with open(path + '.gz', 'wb') as out:\n"
    "    out.write(gzip.compress(data, 6))\n"
    "del lines, data\n";

void WholeRead(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "qv.read_csv(path)\n"); }
BENCHMARK(WholeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ChunkedRead(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "for chunk in qv.read_csv(path, chunksize=10**5):\n    pass\n");
}
BENCHMARK(ChunkedRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void GzipDecompressThenRead(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup,
                        "with open(path + '.gz', 'rb') as src:\n"
                        "    qv.read_csv(gzip.decompress(src.read()))\n");
}
BENCHMARK(GzipDecompressThenRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void GzipRead(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "qv.read_csv(path + '.gz')\n"); }
BENCHMARK(GzipRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
