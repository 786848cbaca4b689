// Frames from numpy blocks against numpy's own column-major copy of the same block
// (compare FrameFromNdarray with NumpyAsFortranArray of the same shape in one run).
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

#include "python/frame/frame_from_data.h"

namespace {

namespace nb = nanobind;

nb::object np() { return nb::module_::import_("numpy"); }

nb::object random_block(std::int64_t rows, std::int64_t cols) {
  return np().attr("random").attr("default_rng")(1).attr("random")(nb::make_tuple(rows, cols));
}

void NumpyAsFortranArray(benchmark::State& state) {
  nb::object a = random_block(state.range(0), state.range(1));
  nb::object asfortranarray = np().attr("asfortranarray");
  for (auto _ : state) benchmark::DoNotOptimize(asfortranarray(a).ptr());
}
BENCHMARK(NumpyAsFortranArray)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameFromNdarray(benchmark::State& state) {
  nb::object a = random_block(state.range(0), state.range(1));
  qv::py::FrameDataRequest request;
  request.data = a;
  for (auto _ : state) {
    qv::frame::DataFrame f = qv::py::frame_from_ndarray(request);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(FrameFromNdarray)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

// The constructor as Python calls it.
void DataFrameConstructor(benchmark::State& state) {
  nb::object a = random_block(state.range(0), state.range(1));
  nb::object cls = nb::module_::import_("quorvin").attr("DataFrame");
  for (auto _ : state) benchmark::DoNotOptimize(cls(a).ptr());
}
BENCHMARK(DataFrameConstructor)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
