#include "columnar/gather/repeat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "columnar/parallel/fan_out.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/storage_materialize.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

constexpr std::string_view kRunWorker = "repeat-run expansion worker must not panic";
constexpr std::string_view kValueWorker = "repeat-value expansion worker must not panic";
constexpr std::string_view kSliceWorker = "repeated-slice expansion worker must not panic";

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? ~std::uint64_t{0} : r;
}

// Rows that n inputs produce; a sum past 64 bits can be no row count.
template <class LenOf>
std::uint64_t input_rows(std::uint64_t n, LenOf len_of) {
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (__builtin_add_overflow(total, len_of(i), &total)) QV_PANIC("repeat counts overflow the row count");
  }
  return total;
}

template <class LenOf>
std::vector<ChunkSplit> plan_chunks(std::uint64_t n, LenOf len_of, std::uint64_t total, std::uint64_t workers) {
  const std::uint64_t w = std::max<std::uint64_t>(workers, 1);
  const std::uint64_t t = total / w + (total % w != 0 ? 1 : 0);
  std::uint64_t threshold = t;
  std::uint64_t sum = 0;
  std::vector<ChunkSplit> splits{{0, 0}};
  for (std::uint64_t i = 1; i <= n; ++i) {
    sum = saturating_add(sum, len_of(i - 1));
    if (sum >= threshold && i < n) {
      splits.push_back({i, sum});
      threshold = saturating_add(sum, t);
    }
  }
  splits.push_back({n, total});
  return splits;
}

// Workers for an expansion of `inputs` inputs and `total` rows; 1 means serial.
std::uint64_t expansion_workers(std::uint64_t inputs, std::uint64_t total) {
  const std::uint64_t pool = worker_pool_size();
  if (pool <= 1 || inputs == 0 || total < kRepeatParallelMinRows) return 1;
  return std::min(pool, kRepeatMaxWorkers);
}

// Cuts the output into the plan's pieces and runs one worker per chunk:
// work(first input, end input, piece). Workers are joined in chunk order.
template <class T, class Work>
std::vector<T> expand_parallel(const std::vector<ChunkSplit>& plan, std::uint64_t total, std::uint64_t inputs,
                               std::string_view area, const Work& work) {
  std::vector<T> out(total);
  {
    FanOutScope<Done> scope(plan.size() - 1, WorkerErrors::AsPanics);
    for (std::size_t k = 0; k + 1 < plan.size(); ++k) {
      const ChunkSplit a = plan[k];
      const ChunkSplit b = plan[k + 1];
      QV_CHECK(a.output <= b.output && b.output <= total, "expansion piece lies within the output");
      QV_CHECK(a.input <= b.input && b.input <= inputs, "expansion chunk lies within the inputs");
      const std::span<T> piece(out.data() + a.output, b.output - a.output);
      scope.start([&work, a, b, piece] { work(a.input, b.input, piece); });
    }
    join_workers_in_order(scope, area);
  }
  return out;
}

// Next `n` rows of a piece, after checking they fit.
template <class T>
T* take_rows(std::span<T> piece, std::uint64_t& used, std::uint64_t n) {
  QV_CHECK(n <= piece.size() - used, "expansion rows fit their output piece");
  T* dst = piece.data() + used;
  used += n;
  return dst;
}

template <class T>
std::vector<T> expand_slices_serial(std::span<const T> source, std::span<const PositionRun> slices,
                                    std::uint64_t total) {
  std::vector<T> out;
  out.reserve(total);
  for (const PositionRun& s : slices) {
    const std::uint64_t end = checked_range_end(s.start, s.length, source.size());
    out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(s.start),
               source.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

template <class T>
std::vector<T> expand_slices(std::span<const T> source, std::span<const PositionRun> slices, std::uint64_t total) {
  const std::uint64_t w = expansion_workers(slices.size(), total);
  if (w == 1) return expand_slices_serial(source, slices, total);
  const auto plan = plan_chunks(slices.size(), [&](std::uint64_t i) { return slices[i].length; }, total, w);
  return expand_parallel<T>(plan, total, slices.size(), kSliceWorker,
                            [&](std::uint64_t first, std::uint64_t end, std::span<T> piece) {
                              std::uint64_t used = 0;
                              for (std::uint64_t i = first; i < end; ++i) {
                                const PositionRun& s = slices[i];
                                T* dst = take_rows(piece, used, s.length);
                                checked_range_end(s.start, s.length, source.size());
                                if (s.length > 0) std::memcpy(dst, source.data() + s.start, s.length * sizeof(T));
                              }
                            });
}

// Tile of one slice repeated (the last copy possibly cut short): filled by doubling
// block copies. None when the slices are not such a tile.
std::optional<std::vector<double>> expand_tile(std::span<const double> source, std::span<const PositionRun> slices,
                                               std::uint64_t total) {
  const std::uint64_t f = slices[0].start;
  const std::uint64_t e = slices[0].length;
  std::uint64_t fe = 0;
  if (e == 0 || __builtin_add_overflow(f, e, &fe) || fe > source.size()) return std::nullopt;
  std::uint64_t r = total;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const bool last = i + 1 == slices.size();
    if (slices[i].start != f) return std::nullopt;
    if (r < e) {
      if (!last || slices[i].length != r) return std::nullopt;
      r = 0;
    } else {
      if (slices[i].length != e) return std::nullopt;
      r -= e;
      if (last && r != 0) return std::nullopt;
    }
  }
  std::vector<double> out(total);
  const std::uint64_t first = std::min(total, e);
  checked_range_end(f, first, source.size());
  std::memcpy(out.data(), source.data() + f, first * sizeof(double));
  for (std::uint64_t len = first; len < total;) {
    const std::uint64_t n = std::min(total - len, len);
    std::memcpy(out.data() + len, out.data(), n * sizeof(double));
    len += n;
  }
  return out;
}

}  // namespace

std::vector<ChunkSplit> plan_expansion_chunks(std::span<const std::uint64_t> input_lengths, std::uint64_t total,
                                              std::uint64_t workers) {
  return plan_chunks(input_lengths.size(), [&](std::uint64_t i) { return input_lengths[i]; }, total, workers);
}

std::vector<std::int64_t> expand_repeat_runs(std::span<const RepeatRun> runs, std::uint64_t total) {
  const std::uint64_t w = expansion_workers(runs.size(), total);
  if (w == 1) {
    std::vector<std::int64_t> out;
    out.reserve(total);
    for (const RepeatRun& run : runs) out.insert(out.end(), run.length, run.value);
    return out;
  }
  const auto plan = plan_chunks(runs.size(), [&](std::uint64_t i) { return runs[i].length; }, total, w);
  return expand_parallel<std::int64_t>(plan, total, runs.size(), kRunWorker,
                                       [&](std::uint64_t first, std::uint64_t end, std::span<std::int64_t> piece) {
                                         std::uint64_t used = 0;
                                         for (std::uint64_t i = first; i < end; ++i) {
                                           std::int64_t* dst = take_rows(piece, used, runs[i].length);
                                           std::fill_n(dst, runs[i].length, runs[i].value);
                                         }
                                       });
}

std::vector<std::int64_t> expand_repeat_values(std::span<const std::int64_t> values,
                                               std::span<const std::uint64_t> counts, std::uint64_t total) {
  const std::uint64_t w = expansion_workers(values.size(), total);
  if (w == 1) {
    std::vector<std::int64_t> out;
    out.reserve(total);
    const std::size_t n = std::min(values.size(), counts.size());
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), counts[i], values[i]);
    return out;
  }
  const auto plan = plan_chunks(counts.size(), [&](std::uint64_t i) { return counts[i]; }, total, w);
  // A count without a value leaves the chunk plan past the value list: a panic.
  return expand_parallel<std::int64_t>(plan, total, std::min(values.size(), counts.size()), kValueWorker,
                                       [&](std::uint64_t first, std::uint64_t end, std::span<std::int64_t> piece) {
                                         std::uint64_t used = 0;
                                         for (std::uint64_t i = first; i < end; ++i) {
                                           std::int64_t* dst = take_rows(piece, used, counts[i]);
                                           std::fill_n(dst, counts[i], values[i]);
                                         }
                                       });
}

std::vector<double> expand_repeated_slices_f64(std::span<const double> source, std::span<const PositionRun> slices,
                                               std::uint64_t total) {
  if (total == 0 && slices.empty()) return {};
  if (total > 0 && !slices.empty()) {
    if (auto tile = expand_tile(source, slices, total)) return std::move(*tile);
  }
  return expand_slices(source, slices, total);
}

std::vector<std::int64_t> expand_repeated_slices_i64(std::span<const std::int64_t> source,
                                                     std::span<const PositionRun> slices, std::uint64_t total) {
  return expand_slices(source, slices, total);
}

std::uint64_t repeat_values_rows(std::span<const std::uint64_t> counts, std::uint64_t value_count) {
  const std::uint64_t n = std::min<std::uint64_t>(counts.size(), value_count);
  return input_rows(n, [&](std::uint64_t i) { return counts[i]; });
}

std::uint64_t position_run_rows(std::span<const PositionRun> runs) {
  return input_rows(runs.size(), [&](std::uint64_t i) { return runs[i].length; });
}

namespace {

// The typed cell of a repeat backing. Its inputs must add up to the stored row count,
// checked before anything is allocated; the cell stays empty when they do not.
template <class T, class Produced, class Expand>
const std::vector<T>& repeat_typed_cell(const TypedCell<T>& cell, std::uint64_t rows, Produced produced,
                                        Expand expand) {
  return *cell.get_or_init([&] {
    detail::check_produced_rows(produced(), rows);
    return share_vec(expand());
  });
}

// The counts that have a value; the expansion never reads past them.
std::span<const std::uint64_t> paired_counts(std::span<const std::uint64_t> counts, std::uint64_t value_count) {
  return counts.first(std::min<std::uint64_t>(counts.size(), value_count));
}

}  // namespace

const std::vector<std::int64_t>& backing_typed_values(const RepeatRuns& b) {
  return repeat_typed_cell(
      b.typed, b.rows, [&] { return input_rows(b.runs.size(), [&](std::uint64_t i) { return b.runs[i].length; }); },
      [&] { return expand_repeat_runs(b.runs, b.rows); });
}
const std::vector<std::int64_t>& backing_typed_values(const RepeatValues& b) {
  const auto counts = paired_counts(span_of(b.counts), b.values.size());
  return repeat_typed_cell(
      b.typed, b.rows, [&] { return repeat_values_rows(counts, b.values.size()); },
      [&] { return expand_repeat_values(b.values, counts, b.rows); });
}
const std::vector<std::int64_t>& backing_typed_values(const RepeatedSlicesI64& b) {
  const auto slices = span_of(b.slices);
  return repeat_typed_cell(
      b.typed, b.rows, [&] { return position_run_rows(slices); },
      [&] { return expand_repeated_slices_i64(b.source, slices, b.rows); });
}
const std::vector<double>& backing_typed_values(const RepeatedSlicesF64& b) {
  const auto slices = span_of(b.slices);
  return repeat_typed_cell(
      b.typed, b.rows, [&] { return position_run_rows(slices); },
      [&] { return expand_repeated_slices_f64(b.source, slices, b.rows); });
}

namespace detail {

std::vector<Scalar> materialize_scalars(const RepeatRuns& b) {
  return i64_scalars(backing_typed_values(b), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const RepeatValues& b) {
  return i64_scalars(backing_typed_values(b), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const RepeatedSlicesI64& b) {
  return i64_scalars(backing_typed_values(b), I64Kind::Int64);
}
std::vector<Scalar> materialize_scalars(const RepeatValuesF64& b) {
  const auto counts = span_of(b.counts);
  const std::size_t n = std::min(counts.size(), b.values.size());
  check_produced_rows(repeat_values_rows(counts, b.values.size()), b.rows);
  std::vector<Scalar> out;
  out.reserve(b.rows);
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), counts[i], Scalar::float64(b.values[i]));
  return out;
}

}  // namespace detail

}  // namespace qv::columnar
