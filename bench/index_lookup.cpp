// Label lookups and alignment over 10^6 labels, each beside the plain loop it must
// stay close to:
// - get_indexer of 10^6 int64 targets into a unique unsorted int64 index (shared
//   position map) against an absl::flat_hash_map lookup loop, and into a range index
//   (arithmetic, no table);
// - outer alignment of two sorted unique int64 indexes against std::set_union, and
//   against a plain loop writing the same three output vectors;
// - get_loc of one text label in a 10^6 text index once its position map exists
//   (unsorted) or by bisection (sorted), and the first call that builds the map.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "index/alignment.h"
#include "index/get_indexer.h"
#include "index/get_loc.h"
#include "index/index_build.h"

namespace index_lookup_bench {

namespace {

using qv::index::Index;
using qv::types::IndexLabel;

constexpr std::size_t kN = 1'000'000;

// Distinct random keys in random order, and targets: a shuffle of half of them plus
// as many keys that are absent.
struct Int64Data {
  std::vector<std::int64_t> keys;
  std::vector<std::int64_t> targets;
};
const Int64Data& int64_data() {
  static const Int64Data data = [] {
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> all;
    all.reserve(2 * kN);
    while (all.size() < 2 * kN) {
      for (std::size_t i = all.size(); i < 2 * kN; ++i) all.push_back(static_cast<std::int64_t>(rng() >> 1));
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    std::shuffle(all.begin(), all.end(), rng);
    Int64Data d;
    d.keys.assign(all.begin(), all.begin() + kN);
    d.targets.assign(all.begin() + kN / 2, all.begin() + kN + kN / 2);
    std::shuffle(d.targets.begin(), d.targets.end(), rng);
    return d;
  }();
  return data;
}

void BM_GetIndexerUniqueInt64(benchmark::State& state) {
  const Int64Data& d = int64_data();
  const Index self = qv::index::index_from_int64_vec(d.keys);
  const Index target = qv::index::index_from_int64_vec(d.targets);
  benchmark::DoNotOptimize(qv::index::index_get_indexer(self, target));  // facts and the shared map
  for (auto _ : state) {
    qv::index::PositionVec out = qv::index::index_get_indexer(self, target);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void BM_AbslFlatHashMapLookupLoop(benchmark::State& state) {
  const Int64Data& d = int64_data();
  absl::flat_hash_map<std::int64_t, std::int64_t> map;
  map.reserve(kN);
  for (std::size_t i = 0; i < kN; ++i) map.try_emplace(d.keys[i], static_cast<std::int64_t>(i));
  for (auto _ : state) {
    std::vector<std::int64_t> out(kN);
    for (std::size_t i = 0; i < kN; ++i) {
      const auto it = map.find(d.targets[i]);
      out[i] = it == map.end() ? -1 : it->second;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

void BM_GetIndexerRangeInt64(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> targets(kN);
  for (std::int64_t& t : targets) t = static_cast<std::int64_t>(rng() % (2 * kN)) - static_cast<std::int64_t>(kN / 2);
  const Index self = qv::index::default_range_index(kN);
  const Index target = qv::index::index_from_int64_vec(targets);
  for (auto _ : state) {
    qv::index::PositionVec out = qv::index::index_get_indexer(self, target);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

// Multiples of 2 and multiples of 3: a third of each side overlaps.
std::vector<std::int64_t> multiples(std::int64_t step) {
  std::vector<std::int64_t> v(kN);
  for (std::size_t i = 0; i < kN; ++i) v[i] = static_cast<std::int64_t>(i) * step;
  return v;
}

void BM_AlignOuterSortedInt64(benchmark::State& state) {
  const Index left = qv::index::index_from_int64_vec(multiples(2));
  const Index right = qv::index::index_from_int64_vec(multiples(3));
  benchmark::DoNotOptimize(qv::index::index_align(left, right, qv::index::JoinHow::Outer));
  for (auto _ : state) {
    qv::index::IndexAlignment a = qv::index::index_align(left, right, qv::index::JoinHow::Outer);
    benchmark::DoNotOptimize(a.left.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kN);
}

void BM_StdSetUnionSortedInt64(benchmark::State& state) {
  const std::vector<std::int64_t> left = multiples(2);
  const std::vector<std::int64_t> right = multiples(3);
  for (auto _ : state) {
    std::vector<std::int64_t> out;
    out.reserve(2 * kN);
    std::set_union(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kN);
}

// The outer alignment's own output (left values then the right-only values, and a
// position vector per side) written by one plain merge loop: the floor for that
// output, most of it spent touching fresh pages.
void BM_PlainMergeOuterWithPositions(benchmark::State& state) {
  const std::vector<std::int64_t> left = multiples(2);
  const std::vector<std::int64_t> right = multiples(3);
  for (auto _ : state) {
    std::vector<std::int64_t> right_pos;
    std::vector<std::int64_t> extra;
    right_pos.reserve(2 * kN);
    extra.reserve(kN);
    std::size_t j = 0;
    for (const std::int64_t v : left) {
      while (j < kN && right[j] < v) extra.push_back(static_cast<std::int64_t>(j++));
      right_pos.push_back(j < kN && right[j] == v ? static_cast<std::int64_t>(j++) : -1);
    }
    for (; j < kN; ++j) extra.push_back(static_cast<std::int64_t>(j));
    std::vector<std::int64_t> joined(left);
    std::vector<std::int64_t> left_pos(kN + extra.size(), -1);
    for (std::size_t i = 0; i < kN; ++i) left_pos[i] = static_cast<std::int64_t>(i);
    for (const std::int64_t e : extra) {
      joined.push_back(right[static_cast<std::size_t>(e)]);
      right_pos.push_back(e);
    }
    benchmark::DoNotOptimize(joined.data());
    benchmark::DoNotOptimize(left_pos.data());
    benchmark::DoNotOptimize(right_pos.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kN);
}

// 10^6 distinct texts in one contiguous buffer, in random or sorted order.
struct TextData {
  qv::columnar::SharedBuf<char> bytes;
  qv::columnar::SharedBuf<std::uint64_t> offsets;
  std::vector<IndexLabel> probes;
};
TextData make_texts(bool sorted) {
  std::vector<std::string> texts;
  texts.reserve(kN);
  for (std::size_t i = 0; i < kN; ++i) texts.push_back("label-" + std::to_string(i * 2654435761u % 4294967291u));
  std::mt19937_64 rng(9);
  if (sorted)
    std::sort(texts.begin(), texts.end());
  else
    std::shuffle(texts.begin(), texts.end(), rng);
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const std::string& t : texts) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
  }
  TextData d{qv::columnar::share_vec(std::move(bytes)), qv::columnar::share_vec(std::move(offsets)), {}};
  for (int k = 0; k < 1024; ++k) d.probes.push_back(IndexLabel::utf8(texts[rng() % kN]));
  return d;
}

void text_get_loc(benchmark::State& state, bool sorted) {
  const TextData d = make_texts(sorted);
  const Index index = qv::index::index_from_storage(qv::index::utf8_buffer_storage(d.bytes, d.offsets));
  benchmark::DoNotOptimize(qv::index::index_get_loc(index, d.probes[0]));  // the first call builds
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::index::index_get_loc(index, d.probes[k]));
    k = (k + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_GetLocTextUnsortedCached(benchmark::State& state) { text_get_loc(state, false); }
void BM_GetLocTextSorted(benchmark::State& state) { text_get_loc(state, true); }

// The first lookup of a fresh unsorted text index: facts, labels and the position map.
void BM_GetLocTextFirstCall(benchmark::State& state) {
  const TextData d = make_texts(false);
  std::vector<Index> made;  // released after the timed loop
  for (auto _ : state) {
    state.PauseTiming();
    made.push_back(qv::index::index_from_storage(qv::index::utf8_buffer_storage(d.bytes, d.offsets)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(qv::index::index_get_loc(made.back(), d.probes[0]));
  }
  made.clear();
}

}  // namespace

BENCHMARK(BM_GetIndexerUniqueInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbslFlatHashMapLookupLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetIndexerRangeInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignOuterSortedInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSetUnionSortedInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMergeOuterWithPositions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLocTextUnsortedCached);
BENCHMARK(BM_GetLocTextSorted);
BENCHMARK(BM_GetLocTextFirstCall)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace index_lookup_bench
