#include "frame/reductions/column_reduce_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "columnar/compare/column_stats.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/frame_error.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/moments.h"

namespace qv::frame {
namespace {
namespace column_reduce_kernels_local {

using columnar::Column;
using types::DTypeKind;
using types::kNaT;
using types::Scalar;
using types::ScalarTag;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Rep : std::uint8_t { F64, I64, Flag, Duration };

// A numeric column's values as one typed span with its validity words (empty: every
// row valid). Backings without a typed view are read once from their Scalars.
struct Cells {
  Rep rep = Rep::F64;
  std::uint64_t len = 0;
  std::span<const double> f64;
  std::span<const std::int64_t> i64;
  std::span<const std::uint8_t> flags;
  columnar::WordVec words;
  std::vector<double> own_f64;
  std::vector<std::int64_t> own_i64;
  std::vector<std::uint8_t> own_flags;

  bool masked(std::uint64_t i) const { return !words.empty() && ((words[i >> 6] >> (i & 63)) & 1U) == 0; }
};

Rep rep_of(const types::DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
      return Rep::Flag;
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
      return Rep::I64;
    case DTypeKind::Timedelta64:
      return Rep::Duration;
    default:
      return Rep::F64;
  }
}

void words_of(Cells& cells, const columnar::ValidityMask& mask) {
  if (!columnar::validity_all_valid(mask)) cells.words = columnar::validity_bitmap(mask);
}

// Reads the Scalars into owned vectors; a value that does not fit the kind is missing.
void cells_from_scalars(Cells& cells, const Column& column) {
  const auto values = columnar::column_values(column);
  const std::uint64_t n = values.size();
  cells.len = n;
  cells.words.assign((n + 63) / 64, 0);
  const auto set = [&cells](std::uint64_t i) { cells.words[i >> 6] |= std::uint64_t{1} << (i & 63); };
  switch (cells.rep) {
    case Rep::Flag:
      cells.own_flags.assign(n, 0);
      for (std::uint64_t i = 0; i < n; ++i) {
        if (values[i].is(ScalarTag::Bool)) cells.own_flags[i] = values[i].as_bool() ? 1 : 0, set(i);
      }
      cells.flags = cells.own_flags;
      return;
    case Rep::I64:
    case Rep::Duration:
      cells.own_i64.assign(n, 0);
      for (std::uint64_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        if (v.is(ScalarTag::Int64)) cells.own_i64[i] = v.as_int64(), set(i);
        if (v.is(ScalarTag::Bool)) cells.own_i64[i] = v.as_bool() ? 1 : 0, set(i);
        if (v.is(ScalarTag::Timedelta64) && v.as_timedelta_ns() != kNaT) cells.own_i64[i] = v.as_timedelta_ns(), set(i);
      }
      cells.i64 = cells.own_i64;
      return;
    case Rep::F64:
      cells.own_f64.assign(n, kNaN);
      for (std::uint64_t i = 0; i < n; ++i) {
        const Scalar& v = values[i];
        if (v.is(ScalarTag::Float64)) cells.own_f64[i] = v.as_f64(), set(i);
        if (v.is(ScalarTag::Int64)) cells.own_f64[i] = static_cast<double>(v.as_int64()), set(i);
        if (v.is(ScalarTag::Bool)) cells.own_f64[i] = v.as_bool() ? 1.0 : 0.0, set(i);
      }
      cells.f64 = cells.own_f64;
      return;
  }
}

Cells cells_of(const Column& column) {
  Cells cells;
  cells.rep = rep_of(column.dtype());
  cells.len = columnar::column_len(column);
  switch (cells.rep) {
    case Rep::F64:
      if (auto s = columnar::column_f64_slice(column)) {
        cells.f64 = *s;
        return cells;
      }
      if (auto v = columnar::column_f64_with_validity(column); v && v->values.size() == cells.len) {
        cells.f64 = v->values;
        words_of(cells, *v->validity);
        return cells;
      }
      break;
    case Rep::I64:
      if (auto s = columnar::column_i64_slice(column)) {
        cells.i64 = *s;
        return cells;
      }
      if (auto v = columnar::column_i64_with_validity(column); v && v->values.size() == cells.len) {
        cells.i64 = v->values;
        words_of(cells, *v->validity);
        return cells;
      }
      break;
    case Rep::Flag:
      if (auto s = columnar::column_bool_slice(column); s && s->size() == cells.len) {
        cells.flags = *s;
        return cells;
      }
      break;
    case Rep::Duration:
      if (auto s = columnar::column_timedelta_i64_slice(column); s && s->size() == cells.len) {
        cells.i64 = *s;
        words_of(cells, column.validity());
        return cells;
      }
      break;
  }
  cells_from_scalars(cells, column);
  return cells;
}

// Calls fn(value) for every value that takes part: valid, not NaN, not NaT. Float
// cells are visited as double (T = double), the others as int64 (T = int64_t).
template <class T, class Fn>
void for_each_value(const Cells& c, Fn&& fn) {
  const std::uint64_t n = c.len;
  if constexpr (std::is_same_v<T, double>) {
    QV_CHECK(c.rep == Rep::F64, "float cells visited as floats");
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!c.masked(i) && !std::isnan(c.f64[i])) fn(c.f64[i]);
    }
  } else {
    switch (c.rep) {
      case Rep::F64:
        QV_PANIC("float cells visited as integers");
      case Rep::I64:
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!c.masked(i)) fn(c.i64[i]);
        }
        return;
      case Rep::Duration:
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!c.masked(i) && c.i64[i] != kNaT) fn(c.i64[i]);
        }
        return;
      case Rep::Flag:
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!c.masked(i)) fn(static_cast<std::int64_t>(c.flags[i] != 0));
        }
        return;
    }
  }
}

// Sum and count of the non-NaN values of an all-valid buffer, eight lanes at a time.
struct SumCount {
  double sum = 0.0;
  std::uint64_t count = 0;
};
SumCount dense_sum_count(std::span<const double> v) {
  double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::uint64_t cnt[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const std::size_t n = v.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const double x = v[i + k];
      const bool ok = x == x;
      acc[k] += ok ? x : 0.0;
      cnt[k] += ok;
    }
  }
  for (; i < n; ++i) {
    const double x = v[i];
    if (x == x) acc[i & 7] += x, ++cnt[i & 7];
  }
  SumCount out;
  out.sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
  for (std::uint64_t k : cnt) out.count += k;
  return out;
}

SumCount f64_sum_count(const Cells& c) {
  if (c.words.empty()) return dense_sum_count(c.f64);
  SumCount out;
  for_each_value<double>(c, [&out](double x) { out.sum += x, ++out.count; });
  return out;
}

// Numbers of the column as floats, for the order and moment statistics.
std::vector<double> numbers_of(const Cells& c) {
  std::vector<double> out;
  out.reserve(c.len);
  if (c.rep == Rep::F64) {
    for_each_value<double>(c, [&out](double x) { out.push_back(x); });
  } else {
    for_each_value<std::int64_t>(c, [&out](std::int64_t x) { out.push_back(static_cast<double>(x)); });
  }
  return out;
}

// The middle of values (reordered), the mean of the two middle ones for an even count.
double median_of(std::vector<double>& v) {
  if (v.empty()) return kNaN;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double hi = v[mid];
  if (v.size() % 2 == 1) return hi;
  const double lo = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return lo + (hi - lo) / 2.0;
}

// One partial inline: a column within one chunk reduces without allocating.
template <class R>
using Partials = absl::InlinedVector<R, 1>;

// fn(begin, end) for the chunks of [0, n) in order, on several workers for a large n.
// One range (possibly empty) for n within a chunk.
template <class Fn>
auto chunk_partials(std::uint64_t n, const Fn& fn) {
  using R = std::remove_cvref_t<std::invoke_result_t<const Fn&, std::uint64_t, std::uint64_t>>;
  constexpr std::uint64_t kRows = kReduceChunkRows;
  const std::uint64_t chunks = n <= kRows ? 1 : (n + kRows - 1) / kRows;
  const auto chunk_range = [&fn, n](std::uint64_t c0, std::uint64_t c1) {
    Partials<R> out;
    out.reserve(c1 - c0);
    for (std::uint64_t c = c0; c < c1; ++c) out.push_back(fn(c * kRows, std::min(n, (c + 1) * kRows)));
    return out;
  };
  const std::uint64_t workers = n < kReduceParallelRows ? 1 : std::min(columnar::worker_pool_size(), chunks);
  if (workers < 2) return chunk_range(0, chunks);
  const std::uint64_t per_worker = (chunks + workers - 1) / workers;
  std::vector<Partials<R>> groups =
      columnar::par_row_ranges_scope(chunks, per_worker, chunk_range, columnar::fan_out_text::kColumnReduction);
  Partials<R> out;
  out.reserve(chunks);
  for (auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

struct Compensated {
  double sum = 0.0;
  double comp = 0.0;
};

inline void neumaier_add(Compensated& acc, double x) {
  const double t = acc.sum + x;
  acc.comp += std::fabs(acc.sum) >= std::fabs(x) ? (acc.sum - t) + x : (x - t) + acc.sum;
  acc.sum = t;
}

// Out of line, the running pair written back once: inlined into the chunk loop the
// compiler keeps it in memory and every value waits on a store.
[[gnu::noinline]] void neumaier_range_into(std::span<const double> v, const columnar::WordVec& words,
                                           std::uint64_t begin, std::uint64_t end, double& sum_out,
                                           double& comp_out) {
  double sum = 0.0;
  double comp = 0.0;
  const double* x_at = v.data();
  const std::uint64_t* w = words.data();
  const bool all_valid = words.empty();
  for (std::uint64_t i = begin; i < end; ++i) {
    const double x = x_at[i];
    if (std::isnan(x) || (!all_valid && ((w[i >> 6] >> (i & 63)) & 1U) == 0)) continue;
    const double t = sum + x;
    comp += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  sum_out = sum;
  comp_out = comp;
}

Compensated neumaier_range(std::span<const double> v, const columnar::WordVec& words, std::uint64_t begin,
                           std::uint64_t end) {
  double sum = 0.0;
  double comp = 0.0;
  neumaier_range_into(v, words, begin, end, sum, comp);
  return Compensated{sum, comp};
}

// Best non-NaN value of a float range, eight independent lanes so the loop vectorises;
// masked rows read as NaN.
struct F64Best {
  double best = 0.0;
  bool any = false;
};

template <bool kMax>
inline bool beats(double x, double best) {
  return kMax ? x > best : x < best;
}

template <bool kMax>
F64Best f64_best_range(const Cells& c, std::uint64_t begin, std::uint64_t end) {
  constexpr double kStart = kMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  double acc[8] = {kStart, kStart, kStart, kStart, kStart, kStart, kStart, kStart};
  std::uint8_t seen[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const double* v = c.f64.data();
  std::uint64_t i = begin;
  if (c.words.empty()) {
    for (; i + 8 <= end; i += 8) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) {
        const double x = v[i + k];
        acc[k] = beats<kMax>(x, acc[k]) ? x : acc[k];
        seen[k] |= static_cast<std::uint8_t>(x == x);
      }
    }
  }
  for (; i < end; ++i) {
    const double x = c.masked(i) ? kNaN : v[i];
    acc[i & 7] = beats<kMax>(x, acc[i & 7]) ? x : acc[i & 7];
    seen[i & 7] |= static_cast<std::uint8_t>(x == x);
  }
  F64Best out;
  for (int k = 0; k < 8; ++k) {
    if (!seen[k]) continue;
    if (!out.any || beats<kMax>(acc[k], out.best)) out.best = acc[k];
    out.any = true;
  }
  return out;
}

// Integers as doubles, as the position search compares them.
template <bool kMax>
F64Best i64_as_f64_best_range(std::span<const std::int64_t> v, std::uint64_t begin, std::uint64_t end) {
  constexpr double kStart = kMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  double acc[8] = {kStart, kStart, kStart, kStart, kStart, kStart, kStart, kStart};
  std::uint64_t i = begin;
  for (; i + 8 <= end; i += 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const auto x = static_cast<double>(v[i + k]);
      acc[k] = beats<kMax>(x, acc[k]) ? x : acc[k];
    }
  }
  for (; i < end; ++i) {
    const auto x = static_cast<double>(v[i]);
    acc[i & 7] = beats<kMax>(x, acc[i & 7]) ? x : acc[i & 7];
  }
  F64Best out{acc[0], begin < end};
  for (int k = 1; k < 8; ++k) out.best = beats<kMax>(acc[k], out.best) ? acc[k] : out.best;
  return out;
}

template <bool kMax>
F64Best combine_bests(const Partials<F64Best>& parts) {
  F64Best out;
  for (const F64Best& p : parts) {
    if (!p.any) continue;
    if (!out.any || beats<kMax>(p.best, out.best)) out.best = p.best;
    out.any = true;
  }
  return out;
}

struct I64Best {
  std::int64_t best = 0;
  bool any = false;
};

template <bool kMax>
I64Best i64_best_range(const Cells& c, std::uint64_t begin, std::uint64_t end) {
  constexpr std::int64_t kStart =
      kMax ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  std::int64_t acc[8] = {kStart, kStart, kStart, kStart, kStart, kStart, kStart, kStart};
  const std::int64_t* v = c.i64.data();
  bool any = c.words.empty() && begin < end;
  std::uint64_t i = begin;
  if (c.words.empty()) {
    for (; i + 8 <= end; i += 8) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) {
        const std::int64_t x = v[i + k];
        acc[k] = (kMax ? x > acc[k] : x < acc[k]) ? x : acc[k];
      }
    }
  }
  for (; i < end; ++i) {
    const bool valid = !c.masked(i);
    any = any || valid;
    const std::int64_t x = valid ? v[i] : kStart;
    acc[i & 7] = (kMax ? x > acc[i & 7] : x < acc[i & 7]) ? x : acc[i & 7];
  }
  I64Best out{acc[0], any};
  for (int k = 1; k < 8; ++k) out.best = (kMax ? acc[k] > out.best : acc[k] < out.best) ? acc[k] : out.best;
  return out;
}

std::uint64_t i64_wrapping_sum_range(const Cells& c, std::uint64_t begin, std::uint64_t end) {
  std::uint64_t sum = 0;
  const std::int64_t* v = c.i64.data();
  if (c.words.empty()) {
    for (std::uint64_t i = begin; i < end; ++i) sum += static_cast<std::uint64_t>(v[i]);
  } else {
    for (std::uint64_t i = begin; i < end; ++i) sum += c.masked(i) ? 0 : static_cast<std::uint64_t>(v[i]);
  }
  return sum;
}

// Out of line: inlined into its caller the running sum is kept in memory.
[[gnu::noinline]] double i64_as_f64_sum(const std::int64_t* v, std::uint64_t begin, std::uint64_t end) {
  double sum = 0.0;
  for (std::uint64_t i = begin; i < end; ++i) sum += static_cast<double>(v[i]);
  return sum;
}

SumCount sum_count_range(const Cells& c, std::uint64_t begin, std::uint64_t end) {
  SumCount out;
  if (c.rep == Rep::F64) {
    if (c.words.empty()) return dense_sum_count(c.f64.subspan(begin, end - begin));
    for (std::uint64_t i = begin; i < end; ++i) {
      const double x = c.f64[i];
      if (!c.masked(i) && !std::isnan(x)) out.sum += x, ++out.count;
    }
    return out;
  }
  double sum = 0.0;
  std::uint64_t count = 0;
  const std::int64_t* v = c.i64.data();
  if (c.words.empty()) {
    sum = i64_as_f64_sum(v, begin, end);
    count = end - begin;
  } else {
    for (std::uint64_t i = begin; i < end; ++i) {
      if (!c.masked(i)) sum += static_cast<double>(v[i]), ++count;
    }
  }
  out.sum = sum;
  out.count = count;
  return out;
}

template <bool kMax>
std::optional<std::uint64_t> first_position_of(std::span<const double> v, std::span<const std::int64_t> ints,
                                               const Partials<F64Best>& parts) {
  const F64Best found = combine_bests<kMax>(parts);
  if (!found.any) return std::nullopt;
  for (std::uint64_t k = 0; k < parts.size(); ++k) {
    if (!parts[k].any || parts[k].best != found.best) continue;
    const std::uint64_t n = v.empty() ? ints.size() : v.size();
    const std::uint64_t end = std::min(n, (k + 1) * kReduceChunkRows);
    for (std::uint64_t i = k * kReduceChunkRows; i < end; ++i) {
      const double x = v.empty() ? static_cast<double>(ints[i]) : v[i];
      if (x == found.best) return i;
    }
  }
  QV_PANIC("the best value lies in its chunk");
}

template <bool kMax>
Scalar extreme(const Column& column) {
  const Cells c = cells_of(column);
  const auto better = [](auto a, auto b) { return kMax ? b > a : b < a; };
  switch (c.rep) {
    case Rep::F64: {
      const F64Best found = combine_bests<kMax>(
          chunk_partials(c.len, [&c](std::uint64_t b, std::uint64_t e) { return f64_best_range<kMax>(c, b, e); }));
      if (!found.any) return Scalar::null(types::NullKind::NaN);
      if (found.best != 0.0) return Scalar::float64(found.best);
      // 0.0 and -0.0 tie: the first of them is the answer.
      for (std::uint64_t i = 0; i < c.len; ++i) {
        if (!c.masked(i) && c.f64[i] == 0.0) return Scalar::float64(c.f64[i]);
      }
      return Scalar::float64(found.best);
    }
    case Rep::I64:
      if (column.dtype().is(DTypeKind::Int64) || column.dtype().is(DTypeKind::Int64Nullable)) {
        std::optional<std::int64_t> best;
        for (const I64Best& p : chunk_partials(
                 c.len, [&c](std::uint64_t b, std::uint64_t e) { return i64_best_range<kMax>(c, b, e); })) {
          if (p.any && (!best || better(*best, p.best))) best = p.best;
        }
        return best ? Scalar::int64(*best) : Scalar::null(types::NullKind::NaN);
      }
      [[fallthrough]];
    case Rep::Flag:
    case Rep::Duration: {
      bool any = false;
      std::int64_t best = 0;
      for_each_value<std::int64_t>(c, [&](std::int64_t x) {
        if (!any || better(best, x)) best = x, any = true;
      });
      if (c.rep == Rep::Duration) return Scalar::timedelta64(any ? best : kNaT);
      if (!any) return Scalar::null(types::NullKind::NaN);
      return c.rep == Rep::Flag ? Scalar::boolean(best != 0) : Scalar::int64(best);
    }
  }
  return Scalar::null(types::NullKind::NaN);
}

types::Moments moments_of(const std::vector<double>& numbers) {
  return types::moments_accumulate_dense(types::NumericSource::f64_slice(numbers));
}

}  // namespace column_reduce_kernels_local
}  // namespace

namespace crk = column_reduce_kernels_local;

bool reduce_numeric_kind(const types::DType& dtype) {
  return types::is_numeric_kind(dtype.kind()) || dtype.is(types::DTypeKind::Timedelta64);
}

types::Scalar numeric_column_sum(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  switch (c.rep) {
    case crk::Rep::F64:
      return types::Scalar::float64(crk::f64_sum_count(c).sum);
    case crk::Rep::I64: {
      // Wrapping sums are associative: chunks in any grouping give the same total.
      std::uint64_t sum = 0;
      for (const std::uint64_t part : crk::chunk_partials(c.len, [&c](std::uint64_t b, std::uint64_t e) {
             return crk::i64_wrapping_sum_range(c, b, e);
           })) {
        sum += part;
      }
      return types::Scalar::int64(static_cast<std::int64_t>(sum));
    }
    case crk::Rep::Flag: {
      std::uint64_t sum = 0;
      crk::for_each_value<std::int64_t>(c, [&sum](std::int64_t x) { sum += static_cast<std::uint64_t>(x); });
      return types::Scalar::int64(static_cast<std::int64_t>(sum));
    }
    case crk::Rep::Duration: {
      std::int64_t sum = 0;
      bool overflow = false;
      crk::for_each_value<std::int64_t>(c, [&](std::int64_t x) { overflow = overflow || __builtin_add_overflow(sum, x, &sum); });
      return types::Scalar::timedelta64(overflow || sum == types::kNaT ? types::kNaT : sum);
    }
  }
  return types::Scalar::null(types::NullKind::NaN);
}

types::Scalar numeric_column_mean(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  if (c.rep == crk::Rep::F64) {
    const crk::SumCount sc = crk::f64_sum_count(c);
    return types::Scalar::float64(sc.count == 0 ? crk::kNaN : sc.sum / static_cast<double>(sc.count));
  }
  if (c.rep == crk::Rep::Duration) {
    __int128 sum = 0;
    std::uint64_t count = 0;
    crk::for_each_value<std::int64_t>(c, [&](std::int64_t x) { sum += x, ++count; });
    if (count == 0) return types::Scalar::timedelta64(types::kNaT);
    return types::Scalar::timedelta64(static_cast<std::int64_t>(sum / static_cast<__int128>(count)));
  }
  double sum = 0.0;
  std::uint64_t count = 0;
  crk::for_each_value<std::int64_t>(c, [&](std::int64_t x) { sum += static_cast<double>(x), ++count; });
  return types::Scalar::float64(count == 0 ? crk::kNaN : sum / static_cast<double>(count));
}

types::Scalar numeric_column_prod(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  switch (c.rep) {
    case crk::Rep::F64: {
      double prod = 1.0;
      crk::for_each_value<double>(c, [&prod](double x) { prod *= x; });
      return types::Scalar::float64(prod);
    }
    case crk::Rep::I64:
    case crk::Rep::Flag: {
      std::uint64_t prod = 1;
      crk::for_each_value<std::int64_t>(c, [&prod](std::int64_t x) { prod *= static_cast<std::uint64_t>(x); });
      return types::Scalar::int64(static_cast<std::int64_t>(prod));
    }
    case crk::Rep::Duration:
      break;
  }
  throw FrameError::compatibility_rejected(
      "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'");
}

types::Scalar numeric_column_min(const columnar::Column& column) { return crk::extreme<false>(column); }
types::Scalar numeric_column_max(const columnar::Column& column) { return crk::extreme<true>(column); }

types::Scalar numeric_column_median(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  if (c.rep == crk::Rep::Duration) {
    std::vector<std::int64_t> v;
    crk::for_each_value<std::int64_t>(c, [&v](std::int64_t x) { v.push_back(x); });
    if (v.empty()) return types::Scalar::timedelta64(types::kNaT);
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const std::int64_t hi = v[mid];
    if (v.size() % 2 == 1) return types::Scalar::timedelta64(hi);
    const std::int64_t lo = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return types::Scalar::timedelta64(static_cast<std::int64_t>((static_cast<__int128>(lo) + hi) / 2));
  }
  std::vector<double> v = crk::numbers_of(c);
  return types::Scalar::float64(crk::median_of(v));
}

double numeric_column_skew(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  if (c.rep == crk::Rep::Duration) return crk::kNaN;
  const std::vector<double> v = crk::numbers_of(c);
  return types::moments_skew(crk::moments_of(v));
}

double numeric_column_kurt(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  if (c.rep == crk::Rep::Duration) return crk::kNaN;
  const std::vector<double> v = crk::numbers_of(c);
  return types::moments_kurt(crk::moments_of(v));
}

types::Scalar numeric_column_sem(const columnar::Column& column) {
  if (column.dtype().is(types::DTypeKind::Timedelta64)) {
    // Durations are not read as numbers: the first one present refuses the conversion.
    for (const types::Scalar& v : columnar::column_values(column)) {
      if (!v.is_missing()) types::scalar_to_number_or_text(v);
    }
    return types::Scalar::float64(crk::kNaN);
  }
  types::Scalar out = columnar::column_sem(column, 1, true);
  if (out.is(types::ScalarTag::Null)) return types::Scalar::float64(crk::kNaN);
  return out;
}

bool numeric_column_has_missing(const columnar::Column& column) {
  const crk::Cells c = crk::cells_of(column);
  // Integer and flag cells are missing only where masked.
  if (c.words.empty() && (c.rep == crk::Rep::I64 || c.rep == crk::Rep::Flag)) return false;
  std::uint64_t taking_part = 0;
  if (c.rep == crk::Rep::F64) {
    crk::for_each_value<double>(c, [&taking_part](double) { ++taking_part; });
  } else {
    crk::for_each_value<std::int64_t>(c, [&taking_part](std::int64_t) { ++taking_part; });
  }
  return taking_part != c.len;
}

}  // namespace qv::frame

namespace qv::frame {

std::optional<F64SumCount> float_column_sum_count(const columnar::Column& column) {
  const types::DTypeKind kind = column.dtype().kind();
  if (kind != types::DTypeKind::Float64 && kind != types::DTypeKind::Float64Nullable) return std::nullopt;
  const crk::SumCount sc = crk::f64_sum_count(crk::cells_of(column));
  return F64SumCount{sc.sum, sc.count};
}

}  // namespace qv::frame

namespace qv::frame {

double f64_compensated_sum(std::span<const double> values, const columnar::ValidityMask* validity) {
  columnar::WordVec words;
  if (validity != nullptr && !columnar::validity_all_valid(*validity)) words = columnar::validity_bitmap(*validity);
  const crk::Partials<crk::Compensated> parts = crk::chunk_partials(
      values.size(), [&](std::uint64_t b, std::uint64_t e) { return crk::neumaier_range(values, words, b, e); });
  crk::Compensated total = parts.front();
  for (std::size_t k = 1; k < parts.size(); ++k) {
    crk::neumaier_add(total, parts[k].sum);
    total.comp += parts[k].comp;
  }
  // An infinite sum keeps its own value: the compensation would turn it into NaN.
  return std::isfinite(total.sum) ? total.sum + total.comp : total.sum;
}

std::optional<types::Scalar> numeric_column_mean_chunked(const columnar::Column& column) {
  const types::DTypeKind kind = column.dtype().kind();
  if (kind != types::DTypeKind::Float64 && kind != types::DTypeKind::Float64Nullable &&
      kind != types::DTypeKind::Int64 && kind != types::DTypeKind::Int64Nullable) {
    return std::nullopt;
  }
  const crk::Cells c = crk::cells_of(column);
  const crk::Partials<crk::SumCount> parts =
      crk::chunk_partials(c.len, [&c](std::uint64_t b, std::uint64_t e) { return crk::sum_count_range(c, b, e); });
  // Starting from the first partial keeps a lone chunk's sum as it is (-0.0 included).
  crk::SumCount total = parts.front();
  for (std::size_t k = 1; k < parts.size(); ++k) total.sum += parts[k].sum, total.count += parts[k].count;
  return types::Scalar::float64(total.count == 0 ? crk::kNaN : total.sum / static_cast<double>(total.count));
}

std::optional<std::uint64_t> f64_extreme_position(std::span<const double> values, bool want_max) {
  crk::Cells c;
  c.f64 = values;
  c.len = values.size();
  const auto parts_of = [&](auto max_tag) {
    constexpr bool kMax = decltype(max_tag)::value;
    return crk::first_position_of<kMax>(
        values, {}, crk::chunk_partials(c.len, [&c](std::uint64_t b, std::uint64_t e) {
          return crk::f64_best_range<kMax>(c, b, e);
        }));
  };
  return want_max ? parts_of(std::true_type{}) : parts_of(std::false_type{});
}

std::optional<std::uint64_t> i64_extreme_position(std::span<const std::int64_t> values, bool want_max) {
  const auto parts_of = [&](auto max_tag) {
    constexpr bool kMax = decltype(max_tag)::value;
    return crk::first_position_of<kMax>(
        {}, values, crk::chunk_partials(values.size(), [&values](std::uint64_t b, std::uint64_t e) {
          return crk::i64_as_f64_best_range<kMax>(values, b, e);
        }));
  };
  return want_max ? parts_of(std::true_type{}) : parts_of(std::false_type{});
}

}  // namespace qv::frame
