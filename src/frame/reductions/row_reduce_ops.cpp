#include "frame/reductions/row_reduce_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/row_reduce.h"
#include "index/index.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace row_reduce_ops_local {

using types::DTypeKind;
using types::kNaT;
using types::Scalar;

// Rows per block of the blocked tiers: a block of results stays in cache while every
// column streams through it.
constexpr std::uint64_t kRowBlock = 4096;

enum class Op { Max, Min, Sum, Prod };

void check_len(std::uint64_t len, std::uint64_t rows) {
  if (len < rows) QV_PANIC("row index in bounds of the column");
}

Column duration_column(std::vector<Scalar> values) {
  return columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(values));
}

// Best of the non-NaT durations of each row; NaT for a row without one.
Column duration_extremes(const DataFrame& frame, bool is_max) {
  const std::uint64_t nrows = index::index_len(frame.index);
  const DurationColumns cols = frame_duration_columns(frame);
  std::vector<Scalar> out;
  out.reserve(nrows);
  for (std::uint64_t r = 0; r < nrows; ++r) {
    std::int64_t best = kNaT;
    for (const auto& v : cols.views) {
      const std::int64_t x = v[r];
      if (x == kNaT) continue;
      if (best == kNaT || (is_max ? x > best : x < best)) best = x;
    }
    out.push_back(Scalar::timedelta64(best));
  }
  return duration_column(std::move(out));
}

// Non-NaT durations of each row added with overflow detection; NaT when none, when the
// total overflows, or when it lands on the NaT value itself.
Column duration_sums(const DataFrame& frame) {
  const std::uint64_t nrows = index::index_len(frame.index);
  const DurationColumns cols = frame_duration_columns(frame);
  std::vector<Scalar> out;
  out.reserve(nrows);
  for (std::uint64_t r = 0; r < nrows; ++r) {
    bool any = false;
    std::int64_t total = 0;
    for (const auto& v : cols.views) {
      const std::int64_t x = v[r];
      if (x == kNaT) continue;
      any = true;
      if (total == kNaT) break;
      if (__builtin_add_overflow(total, x, &total)) total = kNaT;
    }
    out.push_back(Scalar::timedelta64(any ? total : kNaT));
  }
  return duration_column(std::move(out));
}

// Columns are folded one after the other: the result is the per-row fold in column
// order, with each column read sequentially.
Column integer_fold(std::span<const std::span<const std::int64_t>> slices, std::uint64_t nrows, Op op) {
  for (const auto& s : slices) check_len(s.size(), nrows);
  std::vector<std::int64_t> acc(nrows);
  switch (op) {
    case Op::Max:
      std::fill(acc.begin(), acc.end(), std::numeric_limits<std::int64_t>::min());
      for (const auto& s : slices)
        for (std::uint64_t r = 0; r < nrows; ++r) acc[r] = std::max(acc[r], s[r]);
      break;
    case Op::Min:
      std::fill(acc.begin(), acc.end(), std::numeric_limits<std::int64_t>::max());
      for (const auto& s : slices)
        for (std::uint64_t r = 0; r < nrows; ++r) acc[r] = std::min(acc[r], s[r]);
      break;
    case Op::Sum: {
      std::vector<std::uint64_t> u(nrows, 0);
      for (const auto& s : slices)
        for (std::uint64_t r = 0; r < nrows; ++r) u[r] += static_cast<std::uint64_t>(s[r]);
      for (std::uint64_t r = 0; r < nrows; ++r) acc[r] = static_cast<std::int64_t>(u[r]);
      break;
    }
    case Op::Prod: {
      std::vector<std::uint64_t> u(nrows, 1);
      for (const auto& s : slices)
        for (std::uint64_t r = 0; r < nrows; ++r) u[r] *= static_cast<std::uint64_t>(s[r]);
      for (std::uint64_t r = 0; r < nrows; ++r) acc[r] = static_cast<std::int64_t>(u[r]);
      break;
    }
  }
  return columnar::column_from_i64_vec(std::move(acc));
}

template <Op op>
inline void fold_block(double* acc, const double* col, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x = col[i];
    if constexpr (op == Op::Sum) {
      acc[i] += x;
    } else if constexpr (op == Op::Prod) {
      acc[i] *= x;
    } else {
      if (std::isnan(x)) continue;
      // Of two equal values the later column's wins.
      const bool keep = op == Op::Max ? acc[i] > x : acc[i] < x;
      if (!keep) acc[i] = x;
    }
  }
}

template <Op op>
Column blocked_fold(std::span<const std::span<const double>> views, std::uint64_t nrows) {
  for (const auto& v : views) check_len(v.size(), nrows);
  constexpr double kStart = op == Op::Max    ? -std::numeric_limits<double>::infinity()
                            : op == Op::Min  ? std::numeric_limits<double>::infinity()
                            : op == Op::Prod ? 1.0
                                             : 0.0;
  std::vector<double> acc(nrows, kStart);
  for (std::uint64_t b = 0; b < nrows; b += kRowBlock) {
    const std::uint64_t n = std::min(kRowBlock, nrows - b);
    for (const auto& v : views) fold_block<op>(acc.data() + b, v.data() + b, n);
  }
  return columnar::column_from_f64_vec(std::move(acc));
}

Column blocked_fold(std::span<const std::span<const double>> views, std::uint64_t nrows, Op op) {
  switch (op) {
    case Op::Max: return blocked_fold<Op::Max>(views, nrows);
    case Op::Min: return blocked_fold<Op::Min>(views, nrows);
    case Op::Sum: return blocked_fold<Op::Sum>(views, nrows);
    case Op::Prod: return blocked_fold<Op::Prod>(views, nrows);
  }
  QV_PANIC("row reduction operation known");
}

RowReducer generic_reducer(Op op) {
  switch (op) {
    case Op::Max:
      return [](std::span<const double> row) {
        double best = -std::numeric_limits<double>::infinity();
        for (double x : row) best = std::max(best, x);
        return Scalar::float64(best);
      };
    case Op::Min:
      return [](std::span<const double> row) {
        double best = std::numeric_limits<double>::infinity();
        for (double x : row) best = std::min(best, x);
        return Scalar::float64(best);
      };
    case Op::Sum:
      return [](std::span<const double> row) {
        double s = 0.0;
        for (double x : row) s += x;
        return Scalar::float64(s);
      };
    case Op::Prod:
      return [](std::span<const double> row) {
        double p = 1.0;
        for (double x : row) p *= x;
        return Scalar::float64(p);
      };
  }
  QV_PANIC("row reduction operation known");
}

Scalar empty_row_value(Op op) {
  switch (op) {
    case Op::Sum: return Scalar::float64(0.0);
    case Op::Prod: return Scalar::float64(1.0);
    default: return Scalar::null(types::NullKind::NaN);
  }
}

// The integer, blocked, masked and general tiers, in that order.
Series numeric_row_reduce(const DataFrame& frame, Op op) {
  const std::uint64_t nrows = index::index_len(frame.index);
  const std::vector<const Column*> listed = frame_numeric_columns(frame);
  if (!listed.empty()) {
    if (auto ints = dense_i64_columns(listed)) return row_result_series(frame, integer_fold(*ints, nrows, op));
    if (auto dense = classify_dense_f64_columns(listed))
      return row_result_series(frame, blocked_fold(dense->views, nrows, op));
  }
  return frame_reduce_rows_generic(frame, listed, generic_reducer(op), empty_row_value(op));
}

// Truncated toward zero and saturated to the signed 64-bit range; NaT when not finite.
std::int64_t duration_from_mean(double m) {
  if (!std::isfinite(m)) return kNaT;
  constexpr double kTwo63 = 9223372036854775808.0;
  const double c = std::clamp(m, -kTwo63, kTwo63);
  if (c > 9223372036854774784.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::trunc(c));
}

Column duration_means(const DataFrame& frame) {
  const std::uint64_t nrows = index::index_len(frame.index);
  const DurationColumns cols = frame_duration_columns(frame);
  std::vector<Scalar> out;
  out.reserve(nrows);
  for (std::uint64_t r = 0; r < nrows; ++r) {
    std::uint64_t n = 0;
    double s = -0.0;
    for (const auto& v : cols.views) {
      const std::int64_t x = v[r];
      if (x == kNaT) continue;
      s += static_cast<double>(x);
      ++n;
    }
    out.push_back(Scalar::timedelta64(n == 0 ? kNaT : duration_from_mean(s / static_cast<double>(n))));
  }
  return duration_column(std::move(out));
}

// Every listed column a Float64 column without missing rows (Int64 does not qualify).
std::optional<std::vector<std::span<const double>>> dense_float_only(std::span<const Column* const> listed) {
  if (listed.empty()) return std::nullopt;
  std::vector<std::span<const double>> views;
  views.reserve(listed.size());
  for (const Column* c : listed) {
    auto s = columnar::column_f64_slice(*c);
    if (!s) return std::nullopt;
    views.push_back(*s);
  }
  return views;
}

}  // namespace row_reduce_ops_local
}  // namespace

using namespace row_reduce_ops_local;

Series frame_row_max(const DataFrame& frame) {
  if (frame_all_timedelta(frame)) return row_result_series(frame, duration_extremes(frame, true));
  return numeric_row_reduce(frame, Op::Max);
}

Series frame_row_min(const DataFrame& frame) {
  if (frame_all_timedelta(frame)) return row_result_series(frame, duration_extremes(frame, false));
  return numeric_row_reduce(frame, Op::Min);
}

Series frame_row_sum(const DataFrame& frame) {
  if (frame_all_timedelta(frame)) return row_result_series(frame, duration_sums(frame));
  return numeric_row_reduce(frame, Op::Sum);
}

Series frame_row_prod(const DataFrame& frame) {
  if (frame_all_timedelta(frame))
    throw FrameError::compatibility_rejected(
        "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'", ErrorCategory::TypeError);
  return numeric_row_reduce(frame, Op::Prod);
}

Series frame_row_mean(const DataFrame& frame) {
  if (frame_all_timedelta(frame)) return row_result_series(frame, duration_means(frame));
  const std::vector<const Column*> listed = frame_numeric_columns(frame);
  if (auto views = dense_float_only(listed)) {
    const std::uint64_t nrows = index::index_len(frame.index);
    std::vector<double> acc(nrows, 0.0);
    for (const auto& v : *views) check_len(v.size(), nrows);
    const double ncols = static_cast<double>(views->size());
    for (std::uint64_t b = 0; b < nrows; b += kRowBlock) {
      const std::uint64_t n = std::min(kRowBlock, nrows - b);
      for (const auto& v : *views) fold_block<Op::Sum>(acc.data() + b, v.data() + b, n);
      for (std::uint64_t i = b; i < b + n; ++i) acc[i] /= ncols;
    }
    return row_result_series(frame, columnar::column_from_f64_vec(std::move(acc)));
  }
  return frame_reduce_rows_generic(
      frame, listed,
      [](std::span<const double> row) {
        double s = 0.0;
        for (double x : row) s += x;
        return Scalar::float64(s / static_cast<double>(row.size()));
      },
      Scalar::null(types::NullKind::NaN));
}

}  // namespace qv::frame
