// DataFrame operators against numpy on the same block (compare each Frame* benchmark
// with its Numpy* twin in one run): scalar arithmetic on float64 and int64 blocks, two
// frames with the same labels, the transpose and the matrix product.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/nanobind.h>

namespace {

namespace nb = nanobind;

nb::object np() { return nb::module_::import_("numpy"); }
nb::object frame_class() { return nb::module_::import_("quorvin").attr("DataFrame"); }

nb::object float_block(std::int64_t rows, std::int64_t cols) {
  return np().attr("random").attr("default_rng")(1).attr("random")(nb::make_tuple(rows, cols));
}
nb::object int_block(std::int64_t rows, std::int64_t cols) {
  return np().attr("random").attr("default_rng")(1).attr("integers")(0, 1000, nb::make_tuple(rows, cols));
}

template <class Make, class Op>
void run(benchmark::State& state, Make make, Op op) {
  nb::object block = make(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(op(block).ptr());
}

void NumpyAddScalar(benchmark::State& s) {
  run(s, float_block, [](nb::handle a) { return a + nb::int_(1); });
}
void FrameAddScalar(benchmark::State& s) {
  nb::object cls = frame_class();
  run(s, [&](auto r, auto c) { return cls(float_block(r, c)); }, [](nb::handle f) { return f + nb::int_(1); });
}
void NumpyIntFloorDiv(benchmark::State& s) {
  run(s, int_block, [](nb::handle a) { return a.attr("__floordiv__")(7); });
}
void FrameIntFloorDiv(benchmark::State& s) {
  nb::object cls = frame_class();
  run(s, [&](auto r, auto c) { return cls(int_block(r, c)); }, [](nb::handle f) { return f.attr("__floordiv__")(7); });
}
void NumpyAddSelf(benchmark::State& s) {
  run(s, float_block, [](nb::handle a) { return a + a; });
}
void FrameAddSelf(benchmark::State& s) {
  nb::object cls = frame_class();
  run(s, [&](auto r, auto c) { return cls(float_block(r, c)); }, [](nb::handle f) { return f + f; });
}
void NumpyTransposeCopy(benchmark::State& s) {
  run(s, float_block, [](nb::handle a) { return a.attr("T").attr("copy")(); });
}
void FrameTranspose(benchmark::State& s) {
  nb::object cls = frame_class();
  run(s, [&](auto r, auto c) { return cls(float_block(r, c)); }, [](nb::handle f) { return f.attr("T"); });
}
void NumpyMatmul(benchmark::State& s) {
  run(s, float_block, [](nb::handle a) { return a.attr("__matmul__")(a.attr("T")); });
}
void FrameMatmul(benchmark::State& s) {
  nb::object cls = frame_class();
  run(s, [&](auto r, auto c) { return nb::make_tuple(cls(float_block(r, c)), cls(float_block(r, c).attr("T").attr("copy")())); },
      [](nb::handle pair) { return pair[0].attr("__matmul__")(pair[1]); });
}

BENCHMARK(NumpyAddScalar)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameAddScalar)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyIntFloorDiv)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameIntFloorDiv)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyAddSelf)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameAddSelf)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyTransposeCopy)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameTranspose)->Args({1'000'000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyMatmul)->Args({2'000, 200})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameMatmul)->Args({2'000, 200})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
