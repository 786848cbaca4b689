// DataFrame construction from a dict of Python lists, against numpy building one array per
// list (the floor the constructor is held to: at most 1.2 times numpy's time). Compare each
// `Frame*` benchmark with its `Numpy*` twin in one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/nanobind.h>

namespace {

namespace nb = nanobind;

nb::object np() { return nb::module_::import_("numpy"); }
nb::object frame_class() { return nb::module_::import_("quorvin").attr("DataFrame"); }

constexpr int kColumns = 20;

// kColumns lists of n Python objects: floats, or small ints.
nb::list column_lists(std::int64_t n, bool ints) {
  nb::object rng = np().attr("random").attr("default_rng")(1);
  nb::list lists;
  for (int i = 0; i < kColumns; ++i) {
    nb::object arr = ints ? rng.attr("integers")(0, 1000, n) : rng.attr("random")(n);
    lists.append(arr.attr("tolist")());
  }
  return lists;
}

nb::dict as_dict(const nb::list& lists) {
  nb::dict d;
  for (std::size_t i = 0; i < lists.size(); ++i) d[nb::str(("c" + std::to_string(i)).c_str())] = lists[i];
  return d;
}

void numpy_arrays(benchmark::State& state, bool ints) {
  nb::list lists = column_lists(state.range(0), ints);
  nb::object array = np().attr("array");
  for (auto _ : state) {
    nb::list out;
    for (nb::handle l : lists) out.append(array(l));
    benchmark::DoNotOptimize(out.ptr());
  }
}

void frame_from_dict(benchmark::State& state, bool ints) {
  nb::dict d = as_dict(column_lists(state.range(0), ints));
  nb::object cls = frame_class();
  for (auto _ : state) benchmark::DoNotOptimize(cls(d).ptr());
}

void NumpyArraysFromFloatLists(benchmark::State& state) { numpy_arrays(state, false); }
void FrameFromDictOfFloatLists(benchmark::State& state) { frame_from_dict(state, false); }
void NumpyArraysFromIntLists(benchmark::State& state) { numpy_arrays(state, true); }
void FrameFromDictOfIntLists(benchmark::State& state) { frame_from_dict(state, true); }

BENCHMARK(NumpyArraysFromFloatLists)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameFromDictOfFloatLists)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(NumpyArraysFromIntLists)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameFromDictOfIntLists)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
