// read_json_frame on 10^6 flat records beside json.loads plus numpy.array per column on the
// same text; compare the pair of one run (mixed records, then all-number records).
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "io/json_reader.h"
#include "python_bench_support.h"

namespace {

namespace nb = nanobind;

constexpr int kRecords = 1'000'000;

// Ints, floats, texts, booleans and a column with every tenth value null.
const std::string& mixed_text() {
  static const std::string text = [] {
    std::string out = "[";
    out.reserve(kRecords * 96);
    char buf[160];
    for (int r = 0; r < kRecords; ++r) {
      const char* flag = r % 3 == 0 ? "true" : "false";
      char score[24];
      if (r % 10 == 0) {
        std::snprintf(score, sizeof score, "null");
      } else {
        std::snprintf(score, sizeof score, "%d", static_cast<int>(static_cast<long long>(r) * 37 % 1000));
      }
      std::snprintf(buf, sizeof buf, "%s{\"id\":%d,\"x\":%.6f,\"name\":\"user_%d\",\"flag\":%s,\"score\":%s,\"ratio\":%.3e}",
                    r == 0 ? "" : ",", r, r * 0.001 + 0.5, r % 1000, flag, score, (r % 97) / 7.0);
      out += buf;
    }
    out += "]";
    return out;
  }();
  return text;
}

const std::string& numeric_text() {
  static const std::string text = [] {
    std::string out = "[";
    out.reserve(kRecords * 64);
    char buf[128];
    for (int r = 0; r < kRecords; ++r) {
      std::snprintf(buf, sizeof buf, "%s{\"a\":%d,\"b\":%.6f,\"c\":%lld,\"d\":%.4e}", r == 0 ? "" : ",", r, r * 0.25 + 0.125,
                    static_cast<long long>(r) * 7919 % 100'003 - 50'000, r / 3.0);
      out += buf;
    }
    out += "]";
    return out;
  }();
  return text;
}

// The baseline on the same text, handed to Python once before timing.
void run_baseline(benchmark::State& state, const std::string& text) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str("import json, numpy as np"), ns);
  ns["text"] = nb::str(text.data(), text.size());
  nb::object code = nb::steal(Py_CompileString(
      "recs = json.loads(text)\n"
      "cols = {k: np.array([r.get(k) for r in recs]) for k in recs[0]}\n",
      "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

void run_engine(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto frame = qv::io::read_json_frame(text, qv::io::JsonOrient::Records);
    benchmark::DoNotOptimize(frame);
  }
}

void JsonLoadsNumpyMixed1e6(benchmark::State& state) { run_baseline(state, mixed_text()); }
BENCHMARK(JsonLoadsNumpyMixed1e6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void ReadJsonFrameMixed1e6(benchmark::State& state) { run_engine(state, mixed_text()); }
BENCHMARK(ReadJsonFrameMixed1e6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void JsonLoadsNumpyNumeric1e6(benchmark::State& state) { run_baseline(state, numeric_text()); }
BENCHMARK(JsonLoadsNumpyNumeric1e6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void ReadJsonFrameNumeric1e6(benchmark::State& state) { run_engine(state, numeric_text()); }
BENCHMARK(ReadJsonFrameNumeric1e6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
