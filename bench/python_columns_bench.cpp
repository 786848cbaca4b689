// Python data to columns and back, against numpy's own copies of the same data, under an
// embedded interpreter that has imported the module (the shipped module has no hooks to
// reach these conversions from Python). Compare each conversion with its `Numpy*` twin of
// the same size in one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_scalar.h"


namespace {

namespace nb = nanobind;
using qv::columnar::Column;

nb::object np() { return nb::module_::import_("numpy"); }

nb::object float_array(std::int64_t n) { return np().attr("random").attr("default_rng")(1).attr("random")(n); }

void NumpyCopyF64(benchmark::State& state) {
  nb::object arr = float_array(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(arr.attr("copy")().ptr());
}
BENCHMARK(NumpyCopyF64)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void F64ArrayToColumn(benchmark::State& state) {
  nb::object arr = float_array(state.range(0));
  for (auto _ : state) {
    std::optional<Column> c = qv::py::py_to_engine_column(arr);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(F64ArrayToColumn)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void ColumnToNumpyF64(benchmark::State& state) {
  Column c = *qv::py::py_to_engine_column(float_array(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::py::column_to_numpy(c).ptr());
}
BENCHMARK(ColumnToNumpyF64)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

nb::object float_list(std::int64_t n) { return float_array(n).attr("tolist")(); }

void NumpyArrayFromFloatList(benchmark::State& state) {
  nb::object lst = float_list(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(np().attr("array")(lst).ptr());
}
BENCHMARK(NumpyArrayFromFloatList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The route the constructors take for a plain list: the one-piece readers decline it, then
// every item becomes a scalar.
void FloatListToColumn(benchmark::State& state) {
  nb::object lst = float_list(state.range(0));
  for (auto _ : state) {
    if (qv::py::numpy_scalar_list_to_column(lst) || qv::py::exact_str_list_to_utf8_column(lst, 0, SIZE_MAX)) {
      state.SkipWithError("a one-piece reader took a float list");
      break;
    }
    std::vector<qv::types::Scalar> values;
    values.reserve(static_cast<std::size_t>(PyList_GET_SIZE(lst.ptr())));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lst.ptr()); ++i) {
      values.push_back(qv::py::py_to_engine_scalar(PyList_GET_ITEM(lst.ptr(), i)));
    }
    Column c = qv::columnar::column_from_scalars(std::move(values));
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(FloatListToColumn)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same list through the one-piece reader of exact floats.
void FloatListToColumnDirect(benchmark::State& state) {
  nb::object lst = float_list(state.range(0));
  for (auto _ : state) {
    std::optional<Column> c = qv::py::py_float_list_to_column(lst);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(FloatListToColumnDirect)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

nb::object str_list(std::int64_t n) {
  return nb::eval(nb::str("[f'name_{i % 9973}_{i}' for i in range(n)]"), nb::dict(), [&] {
    nb::dict d;
    d["n"] = n;
    return d;
  }());
}

void NumpyObjectArrayFromStrList(benchmark::State& state) {
  nb::object lst = str_list(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(np().attr("array")(lst, nb::arg("dtype") = "object").ptr());
}
BENCHMARK(NumpyObjectArrayFromStrList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void StrListToUtf8Column(benchmark::State& state) {
  nb::object lst = str_list(state.range(0));
  for (auto _ : state) {
    std::optional<Column> c = qv::py::exact_str_list_to_utf8_column(lst, 0, SIZE_MAX);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(StrListToUtf8Column)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
