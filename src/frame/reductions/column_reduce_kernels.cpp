#include "frame/reductions/column_reduce_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "columnar/compare/column_stats.h"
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

template <bool kMax>
Scalar extreme(const Column& column) {
  const Cells c = cells_of(column);
  const auto better = [](auto a, auto b) { return kMax ? b > a : b < a; };
  switch (c.rep) {
    case Rep::F64: {
      bool any = false;
      double best = 0.0;
      for_each_value<double>(c, [&](double x) {
        if (!any || better(best, x)) best = x, any = true;
      });
      return any ? Scalar::float64(best) : Scalar::null(types::NullKind::NaN);
    }
    case Rep::I64:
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
    case crk::Rep::I64:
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
