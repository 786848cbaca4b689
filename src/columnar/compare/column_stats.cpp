#include "columnar/compare/column_stats.h"

#include <functional>
#include "types/number_basics.h"

#include <cmath>
#include <limits>

#include "columnar/storage/column.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/storage_checks.h"
#include "types/error.h"
#include "types/moments.h"

namespace qv::columnar {

namespace {

using types::DTypeKind;
using types::kNaT;
using types::Moments;
using types::NullKind;
using types::NumericSource;
using types::Scalar;
using types::ScalarTag;

enum class Stat : std::uint8_t { Sem, Std, Var };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Scalar finish(const Moments& m, std::uint64_t ddof, Stat stat) {
  if (m.count <= ddof) return Scalar::null(NullKind::NaN);
  switch (stat) {
    case Stat::Var: return Scalar::float64(types::moments_var(m, ddof));
    case Stat::Std: return Scalar::float64(types::moments_std(m, ddof));
    case Stat::Sem: return Scalar::float64(types::moments_sem(m, ddof).first);
  }
  return Scalar::null(NullKind::NaN);
}

Scalar values_spread(std::span<const Scalar> values, std::uint64_t ddof, Stat stat) {
  std::vector<double> xs;
  xs.reserve(values.size());
  bool durations = false;
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Bool: xs.push_back(v.as_bool() ? 1.0 : 0.0); break;
      case ScalarTag::Int64: xs.push_back(static_cast<double>(v.as_int64())); break;
      case ScalarTag::Float64:
        if (!std::isnan(v.as_f64())) xs.push_back(v.as_f64());
        break;
      case ScalarTag::Timedelta64:
        durations = true;
        if (v.as_timedelta_ns() != kNaT) xs.push_back(static_cast<double>(v.as_timedelta_ns()));
        break;
      default: break;
    }
  }
  const std::uint64_t n = xs.size();
  if (n <= ddof) return durations ? Scalar::timedelta64(kNaT) : Scalar::null(NullKind::NaN);
  double sum = 0.0;
  for (const double x : xs) sum = sum + x;
  const double mean = sum / static_cast<double>(n);
  double m2 = 0.0;
  for (const double x : xs) {
    const double d = x - mean;
    m2 = m2 + d * d;
  }
  const double var = m2 / static_cast<double>(n - ddof);
  if (stat == Stat::Var) return Scalar::float64(var);
  const double r = stat == Stat::Std ? std::sqrt(var) : std::sqrt(var) / std::sqrt(static_cast<double>(n));
  if (!durations) return Scalar::float64(r);
  // In range of int64 (and never the NaT payload) before the cast.
  if (!std::isfinite(r) || r >= types::kTwoPow63 || r <= -types::kTwoPow63) return Scalar::timedelta64(kNaT);
  return Scalar::timedelta64(static_cast<std::int64_t>(std::trunc(r)));
}

Scalar values_stat(std::span<const Scalar> values, std::uint64_t ddof, Stat stat) {
  switch (stat) {
    case Stat::Var: return column_values_var(values, ddof);
    case Stat::Std: return column_values_std(values, ddof);
    case Stat::Sem: return column_values_sem(values, ddof);
  }
  return Scalar::null(NullKind::NaN);
}

std::optional<Scalar> scalar_walk(const Column& column, std::uint64_t ddof, Stat stat) {
  std::optional<Scalar> out;
  if (!with_column_scalar_moments(column, [&](const Moments& m) { out = finish(m, ddof, stat); })) return std::nullopt;
  return out;
}

Scalar walk_or_generic(const Column& column, std::uint64_t ddof, Stat stat) {
  if (auto r = scalar_walk(column, ddof, stat)) return std::move(*r);
  return values_stat(column_values(column), ddof, stat);
}

Scalar float64_skipna(const Column& column, std::uint64_t ddof, Stat stat) {
  if (auto chunks = column_f64_chunk_slices(column))
    return finish(types::moments_accumulate_dense(NumericSource::f64_chunks(*chunks)), ddof, stat);
  if (auto v = column_f64_slice(column))
    return finish(types::moments_accumulate_dense(NumericSource::f64_slice(*v)), ddof, stat);
  if (auto fv = column_f64_with_validity(column)) {
    // The dense accumulator skips NaN itself, so missing rows that hold NaN need no bitmap.
    const auto* buffer = column.storage().get_if<F64Buffer>();
    if ((buffer && buffer->nan_free == 1) || missing_rows_all_nan(fv->values, *fv->validity))
      return finish(types::moments_accumulate_dense(NumericSource::f64_slice(fv->values)), ddof, stat);
    const WordVec words = valid_non_nan_words(fv->values, *fv->validity);
    return finish(types::moments_accumulate(NumericSource::f64_slice(fv->values), words.data(), words.size(), false),
                  ddof, stat);
  }
  return walk_or_generic(column, ddof, stat);
}

Scalar int64_skipna(const Column& column, std::uint64_t ddof, Stat stat) {
  if (auto chunks = column_i64_chunk_slices(column))
    return finish(types::moments_accumulate(NumericSource::i64_chunks(*chunks), nullptr, 0, false), ddof, stat);
  if (auto v = column_i64_slice(column))
    return finish(types::moments_accumulate(NumericSource::i64_slice(*v), nullptr, 0, false), ddof, stat);
  // Typed values with their mask take the same values and bitmap as the walk would.
  if (auto iv = column_i64_with_validity(column)) {
    const WordVec words = validity_to_bitmap(*iv->validity);
    return finish(types::moments_accumulate(NumericSource::i64_slice(iv->values), words.data(), words.size(), false),
                  ddof, stat);
  }
  return walk_or_generic(column, ddof, stat);
}

Scalar stat_skipna(const Column& column, std::uint64_t ddof, Stat stat) {
  const types::DType& d = column.dtype();
  if (d.is(DTypeKind::Int64)) return int64_skipna(column, ddof, stat);
  if (d.is(DTypeKind::Float64)) return float64_skipna(column, ddof, stat);
  if (d.is(DTypeKind::Bool) || types::dtype_is_nullable(d)) return walk_or_generic(column, ddof, stat);
  return values_stat(column_values(column), ddof, stat);
}

bool any_nan(std::span<const double> values) {
  for (const double x : values)
    if (x != x) return true;
  return false;
}

Scalar stat(const Column& column, std::uint64_t ddof, bool skipna, Stat stat) {
  if (!skipna) {
    bool missing = false;
    if (auto chunks = column_f64_chunk_slices(column)) {
      for (const std::span<const double> c : *chunks) missing = missing || any_nan(c);
    } else {
      missing = column_any_missing(column);
    }
    if (missing)
      return column.dtype().is(DTypeKind::Timedelta64) ? Scalar::timedelta64(kNaT) : Scalar::float64(kNaN);
  }
  return stat_skipna(column, ddof, stat);
}

template <class T, class Backing>
std::optional<std::vector<std::span<const T>>> chunk_slices(const Column& column, DTypeKind kind) {
  if (!column.dtype().is(kind) || !validity_all_valid(column.validity())) return std::nullopt;
  const auto* b = column.storage().get_if<Backing>();
  if (!b) return std::nullopt;
  std::vector<std::span<const T>> out;
  if (!b->pieces) return out;
  out.reserve(b->pieces->size());
  for (const auto& piece : *b->pieces) {
    const std::span<const T> all = piece.buffer ? std::span<const T>(*piece.buffer) : std::span<const T>();
    checked_range_end(piece.start, piece.count, all.size());
    out.push_back(all.subspan(piece.start, piece.count));
  }
  return out;
}

template <bool kMax>
std::uint64_t arg_extreme(std::span<const std::span<const double>> chunks) {
  constexpr double kStart = kMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // Eight independent lanes (lane = position mod 8) keep neighbouring comparisons apart.
  double best[8];
  std::uint64_t at[8] = {};
  for (double& b : best) b = kStart;
  std::uint64_t base = 0;
  for (const std::span<const double> chunk : chunks) {
    const double* x = chunk.data();
    const std::uint64_t len = chunk.size();
    for (std::uint64_t i = 0; i < len; ++i) {
      const std::uint64_t p = base + i;
      const unsigned lane = static_cast<unsigned>(p & 7);
      const bool better = kMax ? x[i] > best[lane] : x[i] < best[lane];
      if (better) {
        best[lane] = x[i];
        at[lane] = p;
      }
    }
    base += len;
  }
  double run = best[0];
  std::uint64_t run_at = at[0];
  for (unsigned lane = 1; lane < 8; ++lane) {
    const bool better = kMax ? best[lane] > run : best[lane] < run;
    if (better || (best[lane] == run && at[lane] < run_at)) {
      run = best[lane];
      run_at = at[lane];
    }
  }
  return run_at;
}

}  // namespace

// Reads the materialised values into an include bitmap and f64 / int64 vectors; none
// when a value is neither a number nor missing.
bool with_column_scalar_moments(const Column& column, const std::function<void(const types::Moments&)>& use) {
  const std::span<const Scalar> values = column_values(column);
  const std::uint64_t n = values.size();
  WordVec words(word_count_for(n), 0);
  std::vector<double> f64(n, 0.0);
  std::vector<std::int64_t> i64(n, 0);
  bool missing_seen = false;
  for (std::uint64_t r = 0; r < n; ++r) {
    const Scalar& v = values[r];
    const std::uint64_t bit = std::uint64_t{1} << (r & 63);
    if (v.is(ScalarTag::Bool)) {
      f64[r] = v.as_bool() ? 1.0 : 0.0;
      i64[r] = v.as_bool() ? 1 : 0;
      words[r >> 6] |= bit;
    } else if (v.is(ScalarTag::Int64)) {
      i64[r] = v.as_int64();
      f64[r] = static_cast<double>(v.as_int64());
      words[r >> 6] |= bit;
    } else if (v.is(ScalarTag::Float64) && !std::isnan(v.as_f64())) {
      f64[r] = v.as_f64();
      words[r >> 6] |= bit;
    } else if (v.is_missing()) {
      missing_seen = true;
    } else {
      return false;
    }
  }
  const types::DType& d = column.dtype();
  const bool nullable = types::dtype_is_nullable(d);
  const bool use_int = types::dtype_is_int_like(d) && (!missing_seen || nullable);
  const NumericSource source = use_int ? NumericSource::i64_slice(i64) : NumericSource::f64_slice(f64);
  // The moments view the vectors above: they are used before the vectors go.
  use(types::moments_accumulate(source, words.data(), words.size(), nullable));
  return true;
}


Scalar column_sem(const Column& column, std::uint64_t ddof, bool skipna) { return stat(column, ddof, skipna, Stat::Sem); }
Scalar column_std(const Column& column, std::uint64_t ddof, bool skipna) { return stat(column, ddof, skipna, Stat::Std); }
Scalar column_var(const Column& column, std::uint64_t ddof, bool skipna) { return stat(column, ddof, skipna, Stat::Var); }

Scalar column_sem_skipna(const Column& column, std::uint64_t ddof) { return stat_skipna(column, ddof, Stat::Sem); }
Scalar column_std_skipna(const Column& column, std::uint64_t ddof) { return stat_skipna(column, ddof, Stat::Std); }
Scalar column_var_skipna(const Column& column, std::uint64_t ddof) { return stat_skipna(column, ddof, Stat::Var); }

Scalar column_values_var(std::span<const Scalar> values, std::uint64_t ddof) {
  return values_spread(values, ddof, Stat::Var);
}
Scalar column_values_std(std::span<const Scalar> values, std::uint64_t ddof) {
  return values_spread(values, ddof, Stat::Std);
}
Scalar column_values_sem(std::span<const Scalar> values, std::uint64_t ddof) {
  return values_spread(values, ddof, Stat::Sem);
}

std::optional<std::vector<std::span<const double>>> column_f64_chunk_slices(const Column& column) {
  return chunk_slices<double, ConcatF64Slices>(column, DTypeKind::Float64);
}

std::optional<std::vector<std::span<const std::int64_t>>> column_i64_chunk_slices(const Column& column) {
  return chunk_slices<std::int64_t, ConcatI64Slices>(column, DTypeKind::Int64);
}

std::optional<std::uint64_t> column_f64_chunked_arg_extreme(const Column& column, bool want_max) {
  const auto chunks = column_f64_chunk_slices(column);
  if (!chunks) return std::nullopt;
  std::uint64_t total = 0;
  for (const std::span<const double> c : *chunks) total += c.size();
  if (total == 0) return std::nullopt;
  return want_max ? arg_extreme<true>(*chunks) : arg_extreme<false>(*chunks);
}

std::optional<std::int64_t> column_i64_chunked_sum(const Column& column) {
  const auto chunks = column_i64_chunk_slices(column);
  if (!chunks) return std::nullopt;
  // Wrapping addition does not depend on order, so independent accumulators are exact.
  std::uint64_t acc[4] = {};
  for (const std::span<const std::int64_t> c : *chunks) {
    const std::int64_t* x = c.data();
    const std::size_t len = c.size();
    std::size_t i = 0;
    for (; i + 4 <= len; i += 4) {
      acc[0] += static_cast<std::uint64_t>(x[i]);
      acc[1] += static_cast<std::uint64_t>(x[i + 1]);
      acc[2] += static_cast<std::uint64_t>(x[i + 2]);
      acc[3] += static_cast<std::uint64_t>(x[i + 3]);
    }
    for (; i < len; ++i) acc[0] += static_cast<std::uint64_t>(x[i]);
  }
  return static_cast<std::int64_t>(acc[0] + acc[1] + acc[2] + acc[3]);
}

bool missing_rows_all_nan(std::span<const double> values, const ValidityMask& mask) {
  const auto run_all_nan = [&values](std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t r = start; r < end && r < values.size(); ++r)
      if (!std::isnan(values[r])) return false;
    return true;
  };
  if (mask.has_runs()) {
    for (const NullRun& run : *mask.null_runs()) {
      if (!run_all_nan(run.start, run.start + run.length)) return false;
    }
    return true;
  }
  if (mask.is_all_valid_form()) return true;
  const WordVec& words = mask.words();
  const std::uint64_t n = mask.len();
  QV_CHECK(words.size() >= word_count_for(n), "validity words cover every row");
  std::uint64_t r = 0;
  while (r < n) {
    const std::uint64_t w = words[r >> 6] | ~(~std::uint64_t{0} << (r & 63));
    if (w == ~std::uint64_t{0}) {
      r = (r | 63) + 1;
      continue;
    }
    // A clear bit: the run of clear bits starting at the lowest one.
    const std::uint64_t start = (r & ~std::uint64_t{63}) + static_cast<std::uint64_t>(__builtin_ctzll(~w));
    if (start >= n) break;
    std::uint64_t end = start;
    while (end < n && ((words[end >> 6] >> (end & 63)) & 1) == 0) ++end;
    if (!run_all_nan(start, end)) return false;
    r = end;
  }
  return true;
}

WordVec valid_non_nan_words(std::span<const double> values, const ValidityMask& mask) {
  WordVec words = validity_to_bitmap(mask);
  const std::uint64_t n = std::min<std::uint64_t>(values.size(), mask.len());
  QV_CHECK(words.size() >= word_count_for(n), "validity words cover every row");
  for (std::uint64_t block = 0; block * 64 < n; ++block) {
    const std::uint64_t first = block * 64;
    const std::uint64_t len = std::min<std::uint64_t>(64, n - first);
    std::uint64_t present = 0;
    for (std::uint64_t j = 0; j < len; ++j)
      present |= static_cast<std::uint64_t>(!std::isnan(values[first + j])) << j;
    words[block] &= present;
  }
  return words;
}

}  // namespace qv::columnar
