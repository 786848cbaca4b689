// read_csv from Python beside the engine read of the same bytes and the Python baselines;
// compare the figures of one run.
//   ReadCsvPath    <= 1.1  x EngineReadBytes   (10^6-row mixed file: int, float, text, bool, empty)
//   ReadCsvPath    <= 0.25 x CsvReaderNumpy
//   ReadCsvChunks  <= 1.5  x ReadCsvPath       (chunksize 10**5, all chunks)
//   ReadCsvGzip    <= 1.1  x GzipThenReadBytes (gzip.decompress of the file + read_csv of the bytes)
// The text is larger than the parse cache keeps, so every iteration parses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/csv_read_options.h"
#include "python_bench_support.h"

namespace {

namespace nb = nanobind;

// numpy's BLAS threads spin after use and would take cores from the reader's workers.
[[maybe_unused]] const bool kBlasSingleThread = [] { return setenv("OPENBLAS_NUM_THREADS", "1", 0) == 0; }();

constexpr const char* kImports = "import csv, gzip, io, os, tempfile, numpy as np, quorvin as qv";

// Writes the mixed file and its gzip copy once per process; `path` and `gz` name them.
constexpr const char* kSetup =
    QV_BENCH_MIXED_CSV_SETUP
    "d = tempfile.mkdtemp(prefix='qv_read_csv_bench')\n"
    "import atexit, shutil\n"
    "atexit.register(shutil.rmtree, d, True)\n"
    "path = os.path.join(d, 'mixed.csv')\n"
    "gz = path + '.gz'\n"
    "open(path, 'w').write(text)\n"
    "open(gz, 'wb').write(gzip.compress(text.encode(), 6))\n";

nb::dict& shared_namespace() {
  static nb::dict* ns = [] {
    auto* d = new nb::dict();
    (*d)["__builtins__"] = nb::module_::import_("builtins");
    nb::exec(nb::str(kImports), *d);
    nb::exec(nb::str(kSetup), *d);
    return d;
  }();
  return *ns;
}

void run_body(benchmark::State& state, const char* body) {
  nb::dict& ns = shared_namespace();
  nb::object code = nb::steal(Py_CompileString(body, "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

void EngineReadBytes(benchmark::State& state) {
  nb::dict& ns = shared_namespace();
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(nb::object(ns["text"]).ptr(), &size);
  if (utf8 == nullptr) throw nb::python_error();
  const std::string text(utf8, static_cast<std::size_t>(size));
  const qv::io::CsvReadOptions options;
  for (auto _ : state) {
    auto df = qv::io::read_csv_frame(text, options);
    benchmark::DoNotOptimize(df);
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(EngineReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ReadCsvPath(benchmark::State& state) { run_body(state, "qv.read_csv(path)\n"); }
BENCHMARK(ReadCsvPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ReadCsvChunks(benchmark::State& state) {
  run_body(state, "for chunk in qv.read_csv(path, chunksize=10**5):\n    pass\n");
}
BENCHMARK(ReadCsvChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void GzipThenReadBytes(benchmark::State& state) {
  run_body(state, "qv.read_csv(gzip.decompress(open(gz, 'rb').read()))\n");
}
BENCHMARK(GzipThenReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ReadCsvGzip(benchmark::State& state) { run_body(state, "qv.read_csv(gz)\n"); }
BENCHMARK(ReadCsvGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CsvReaderNumpy(benchmark::State& state) {
  run_body(state,
           "rows = list(csv.reader(open(path, newline='')))\n"
           "cols = [np.array(c) for c in zip(*rows[1:])]\n");
}
BENCHMARK(CsvReaderNumpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
