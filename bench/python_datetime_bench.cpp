// Python datetimes to a Datetime64 column against numpy.array(lst, dtype="datetime64[ns]"), under
// an embedded interpreter that has imported the module. Compare each conversion with its
// `Numpy*` twin of the same size in one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

#include "python/convert/datetime_values.h"


namespace {

namespace nb = nanobind;

nb::object datetime_list(std::int64_t n, const char* tz) {
  nb::dict d;
  d["n"] = n;
  nb::exec(nb::str((std::string("import datetime\n"
                                "base = datetime.datetime(2000, 1, 1") +
                    tz +
                    ")\n"
                    "step = datetime.timedelta(seconds=37, microseconds=11)\n"
                    "lst = [base + i * step for i in range(n)]\n")
                       .c_str()),
           d);
  return d["lst"];
}

void NumpyArrayFromDatetimeList(benchmark::State& state) {
  nb::object lst = datetime_list(state.range(0), "");
  nb::object np = nb::module_::import_("numpy");
  for (auto _ : state) benchmark::DoNotOptimize(np.attr("array")(lst, nb::arg("dtype") = "datetime64[ns]").ptr());
}
BENCHMARK(NumpyArrayFromDatetimeList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void ConvertList(benchmark::State& state, const char* tz) {
  nb::object lst = datetime_list(state.range(0), tz);
  for (auto _ : state) {
    const Py_ssize_t n = PyList_GET_SIZE(lst.ptr());
    std::vector<qv::py::PyDatetimeItem> items;
    items.reserve(static_cast<std::size_t>(n));
    qv::py::DatetimeItemReader reader;
    for (Py_ssize_t i = 0; i < n; ++i) items.push_back(reader.read(PyList_GET_ITEM(lst.ptr(), i)));
    qv::columnar::Column c = qv::py::py_datetimes_to_column(items, false, false);
    benchmark::DoNotOptimize(c);
  }
}

void NaiveDatetimeListToColumn(benchmark::State& state) { ConvertList(state, ""); }
BENCHMARK(NaiveDatetimeListToColumn)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void UtcDatetimeListToColumn(benchmark::State& state) { ConvertList(state, ", tzinfo=datetime.timezone.utc"); }
BENCHMARK(UtcDatetimeListToColumn)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void ZoneInfoDatetimeListToColumn(benchmark::State& state) {
  ConvertList(state, ", tzinfo=__import__('zoneinfo').ZoneInfo('Europe/Paris')");
}
BENCHMARK(ZoneInfoDatetimeListToColumn)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
