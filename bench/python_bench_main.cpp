// Runs the Python-layer benchmarks inside an embedded interpreter that has imported the module.
#include <benchmark/benchmark.h>

#include "embedded_interpreter.h"

int main(int argc, char** argv) {
  if (!qv::py::test::start_interpreter_with_module()) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
