// read_csv_frame with default options beside the Python baselines on the same text, built
// once per process in the embedded interpreter; compare the figures of one run.
//   NumericSerial      <= 0.6  x NumpyLoadtxt     (10^6 rows x 8 numeric columns)
//   NumericEightWorkers <= 0.25 x NumpyLoadtxt
//   MixedEightWorkers       <= 0.25 x CsvReaderNumpy   (int, float, text, bool, empty fields)
// Both texts are larger than the parse cache keeps, so every iteration parses.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/test_hooks.h"
#include "io/csv_read_options.h"
#include "python_bench_support.h"

namespace {

namespace nb = nanobind;

// numpy's BLAS threads spin after use and would take cores from the reader's workers; the
// baselines here use no BLAS. Set before the interpreter starts.
[[maybe_unused]] const bool kBlasSingleThread = [] { return setenv("OPENBLAS_NUM_THREADS", "1", 0) == 0; }();

constexpr const char* kImports = "import csv, io, numpy as np";

constexpr const char* kNumeric =
    "rng = np.random.default_rng(11)\n"
    "n = 10**6\n"
    "ints = rng.integers(-10**6, 10**6, size=(n, 4))\n"
    "floats = np.round(rng.standard_normal((n, 4)) * 1000, 6)\n"
    "buf = io.StringIO()\n"
    "buf.write('c0,c1,c2,c3,c4,c5,c6,c7\\n')\n"
    "np.savetxt(buf, np.hstack([ints, floats]), delimiter=',', fmt=['%d'] * 4 + ['%.6f'] * 4)\n"
    "text = buf.getvalue()\n";

constexpr const char* kMixed =
    QV_BENCH_MIXED_CSV_SETUP;

// The text a setup leaves in `text`, made once per setup.
const std::string& bench_text(const char* setup) {
  static std::string numeric;
  static std::string mixed;
  std::string& slot = setup == kNumeric ? numeric : mixed;
  if (slot.empty()) {
    nb::dict ns;
    ns["__builtins__"] = nb::module_::import_("builtins");
    nb::exec(nb::str(kImports), ns);
    nb::exec(nb::str(setup), ns);
    nb::object text = ns["text"];
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) throw nb::python_error();
    slot.assign(utf8, static_cast<std::size_t>(size));
  }
  return slot;
}

void run_reader(benchmark::State& state, const char* setup, std::uint64_t workers) {
  const std::string& text = bench_text(setup);
  qv::columnar::test_hooks::set_worker_count(workers);
  const qv::io::CsvReadOptions options;
  for (auto _ : state) {
    auto df = qv::io::read_csv_frame(text, options);
    benchmark::DoNotOptimize(df);
  }
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  qv::columnar::test_hooks::set_worker_count(0);
}

// Python baselines read the same text from a StringIO (`text` shared through the setup).
void run_baseline(benchmark::State& state, const char* setup, const char* body) {
  const std::string& text = bench_text(setup);
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(kImports), ns);
  ns["text"] = nb::str(text.data(), text.size());
  nb::object code = nb::steal(Py_CompileString(body, "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

void NumpyLoadtxt(benchmark::State& state) {
  run_baseline(state, kNumeric, "np.loadtxt(io.StringIO(text), delimiter=',', skiprows=1)\n");
}
BENCHMARK(NumpyLoadtxt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void NumericSerial(benchmark::State& state) { run_reader(state, kNumeric, 1); }
BENCHMARK(NumericSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void NumericEightWorkers(benchmark::State& state) { run_reader(state, kNumeric, 8); }
BENCHMARK(NumericEightWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void CsvReaderNumpy(benchmark::State& state) {
  run_baseline(state, kMixed,
               "rows = list(csv.reader(io.StringIO(text)))\n"
               "cols = [np.array(c) for c in zip(*rows[1:])]\n");
}
BENCHMARK(CsvReaderNumpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void MixedEightWorkers(benchmark::State& state) { run_reader(state, kMixed, 8); }
BENCHMARK(MixedEightWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void MixedSerial(benchmark::State& state) { run_reader(state, kMixed, 1); }
BENCHMARK(MixedSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
