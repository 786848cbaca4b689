// Reshaping from Python on 10^6-row frames, each beside a numpy twin doing the equivalent array
// work in the same run; compare each pair's times in one run.
//   df: an int64 key as the row index and 4 float64 columns a..d.
//   dt: the same key and 2 text columns (3-byte texts, 1000 distinct).
//   dm: a 2-level row index (k // 4, k % 4) over the 4 float64 columns.
//   Merges live in python_merge_api_bench.cpp (qv.merge beside the engine merge_frames).
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(7)\n"
    "n = 10**6\n"
    "k = np.arange(n, dtype=np.int64)\n"
    "a = rng.standard_normal((n, 4))\n"
    "cols = {c: a[:, j].copy() for j, c in enumerate('abcd')}\n"
    "names = np.array(list('abcd'), dtype=object)\n"
    "df = qv.DataFrame(cols, index=k)\n"
    "s = np.char.zfill((k % 1000).astype('U3'), 3)\n"
    "u = np.char.zfill(((k * 7) % 1000).astype('U3'), 3)\n"
    "dt = qv.DataFrame({'s': s.tolist(), 'u': u.tolist()}, index=k)\n"
    "st = np.stack([s, u], 1)\n"
    "g = k // 4\n"
    "h = k % 4\n"
    "dm = qv.DataFrame(dict(cols, g=g, h=h)).set_index(['g', 'h'])\n"
    "dp = qv.DataFrame(dict(cols, g=g, h=h))\n"
    "dk = qv.DataFrame(dict(cols, k=k))\n"
    "lists = [[i, i + 1, i + 2] for i in range(n)]\n"
    "dl = qv.DataFrame({'l': lists, 'v': k})\n"
    "parts = [qv.DataFrame({c + str(p): a[:, j].copy() for j, c in enumerate('abcd')}) for p in range(4)]\n"
    "rows = [qv.DataFrame(cols) for _ in range(4)]\n";

void run(benchmark::State& state, const char* body) { qv::bench::run_python(state, kImports, kSetup, body); }

#define QV_RESHAPE_BENCH(name, body)                  \
  void name(benchmark::State& state) { run(state, body); } \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()

QV_RESHAPE_BENCH(StackFloat, "df.stack()");
QV_RESHAPE_BENCH(NumpyStackFloat, "a.ravel()\nnp.repeat(k, 4)\nnp.tile(names, n)");
QV_RESHAPE_BENCH(StackText, "dt.stack()");
QV_RESHAPE_BENCH(NumpyStackText, "st.ravel()\nnp.repeat(k, 2)\nnp.tile(names[:2], n)");

QV_RESHAPE_BENCH(UnstackFloat, "dm.unstack()");
QV_RESHAPE_BENCH(NumpyUnstackFloat,
                 "for j in range(4):\n"
                 "    out = np.full((n // 4, 4), np.nan)\n"
                 "    out[g, h] = a[:, j]\n");

QV_RESHAPE_BENCH(MeltFloat, "dk.melt(id_vars=['k'])");
QV_RESHAPE_BENCH(NumpyMeltFloat, "a.ravel(order='F')\nnp.tile(k, 4)\nnp.repeat(names, n)");

QV_RESHAPE_BENCH(PivotFloat, "dp.pivot(index='g', columns='h', values='a')");
QV_RESHAPE_BENCH(NumpyPivotFloat,
                 "o = np.argsort(g, kind='stable')\n"
                 "out = np.full((n // 4, 4), np.nan)\n"
                 "out[g[o], h[o]] = a[o, 0]\n");

QV_RESHAPE_BENCH(ExplodeLists, "dl.explode('l')");
QV_RESHAPE_BENCH(NumpyExplodeLists, "np.concatenate(lists)\nnp.repeat(k, 3)");

QV_RESHAPE_BENCH(ConcatRows, "qv.concat(rows)");
QV_RESHAPE_BENCH(NumpyConcatRows, "np.concatenate([a, a, a, a])");

QV_RESHAPE_BENCH(ConcatColumns, "qv.concat(parts, axis=1)");
QV_RESHAPE_BENCH(NumpyConcatColumns, "np.concatenate([a, a, a, a], axis=1)");

}  // namespace
