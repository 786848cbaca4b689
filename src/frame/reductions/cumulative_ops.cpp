#include "frame/reductions/cumulative_ops.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/output_buffer.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/cumulative_kernels.h"
#include "frame/reductions/row_reduce.h"
#include "frame/select/head_tail.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

using columnar::Column;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace cumulative_ops_local {

using types::kNaT;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool is_extreme(CumOp op) { return op == CumOp::Max || op == CumOp::Min; }

Series with_values(const Series& source, Column values) {
  return series_from_parts(source.name, index_clone(source.index), std::move(values));
}

double f_start(CumOp op) {
  switch (op) {
    case CumOp::Sum: return 0.0;
    case CumOp::Prod: return 1.0;
    case CumOp::Max: return -kInf;
    case CumOp::Min: return kInf;
  }
  return 0.0;
}

double f_step(CumOp op, double acc, double x) {
  switch (op) {
    case CumOp::Sum: return acc + x;
    case CumOp::Prod: return acc * x;
    case CumOp::Max: return x > acc ? x : acc;
    case CumOp::Min: return x < acc ? x : acc;
  }
  return acc;
}

std::int64_t i_start(CumOp op) {
  switch (op) {
    case CumOp::Sum: return 0;
    case CumOp::Prod: return 1;
    case CumOp::Max: return std::numeric_limits<std::int64_t>::min();
    case CumOp::Min: return std::numeric_limits<std::int64_t>::max();
  }
  return 0;
}

// Calls body(step) with the operation's step as a lambda of its own type, so that the
// loops inside are compiled once per operation with no branch on it.
template <class Body>
void with_float_step(CumOp op, Body&& body) {
  switch (op) {
    case CumOp::Sum: body([](double a, double x) { return a + x; }); break;
    case CumOp::Prod: body([](double a, double x) { return a * x; }); break;
    case CumOp::Max: body([](double a, double x) { return x > a ? x : a; }); break;
    case CumOp::Min: body([](double a, double x) { return x < a ? x : a; }); break;
  }
}

template <class Body>
void with_int_step(CumOp op, Body&& body) {
  using U = std::uint64_t;
  switch (op) {
    case CumOp::Sum:
      body([](std::int64_t a, std::int64_t x) { return static_cast<std::int64_t>(static_cast<U>(a) + static_cast<U>(x)); });
      break;
    case CumOp::Prod:
      body([](std::int64_t a, std::int64_t x) { return static_cast<std::int64_t>(static_cast<U>(a) * static_cast<U>(x)); });
      break;
    case CumOp::Max: body([](std::int64_t a, std::int64_t x) { return x > a ? x : a; }); break;
    case CumOp::Min: body([](std::int64_t a, std::int64_t x) { return x < a ? x : a; }); break;
  }
}

// Sums and products wrap in two's complement: the arithmetic runs unsigned.
std::int64_t i_step(CumOp op, std::int64_t acc, std::int64_t x) {
  switch (op) {
    case CumOp::Sum: return static_cast<std::int64_t>(static_cast<std::uint64_t>(acc) + static_cast<std::uint64_t>(x));
    case CumOp::Prod: return static_cast<std::int64_t>(static_cast<std::uint64_t>(acc) * static_cast<std::uint64_t>(x));
    case CumOp::Max: return x > acc ? x : acc;
    case CumOp::Min: return x < acc ? x : acc;
  }
  return acc;
}

// Durations: a running sum that overflows, or meets NaT, stays NaT.
std::int64_t td_step(CumOp op, std::int64_t acc, std::int64_t x) {
  if (op == CumOp::Sum) {
    std::int64_t s = 0;
    if (acc == kNaT || __builtin_add_overflow(acc, x, &s) || s == kNaT) return kNaT;
    return s;
  }
  return op == CumOp::Max ? (x > acc ? x : acc) : (x < acc ? x : acc);
}

bool bit_of(const columnar::WordVec& words, std::uint64_t i) { return ((words[i >> 6] >> (i & 63)) & 1ULL) != 0; }

// An empty vector with room for n values; from a few MiB on it asks for huge pages
// before the first write, so filling it is a few page faults rather than one per 4 KiB.
template <class T>
std::vector<T> fresh_result(std::uint64_t n) {
  std::vector<T> out;
  out.reserve(n);
  dot::advise_huge_pages(out.data(), n * sizeof(T));
  return out;
}

// Int64 without missing rows.
std::optional<Column> dense_int_path(const Column& values, CumOp op) {
  const auto x = columnar::column_i64_slice(values);
  if (!x) return std::nullopt;
  std::vector<std::int64_t> out = fresh_result<std::int64_t>(x->size());
  with_int_step(op, [&](auto step) {
    std::int64_t acc = i_start(op);
    for (const std::int64_t v : *x) out.push_back(acc = step(acc, v));
  });
  return columnar::column_from_i64_vec(std::move(out));
}

// Float64 without missing rows; a running NaN (inf - inf, 0 * inf) is missing from there on.
std::optional<Column> dense_float_path(const Column& values, CumOp op) {
  const auto x = columnar::column_f64_slice(values);
  if (!x) return std::nullopt;
  std::vector<double> out = fresh_result<double>(x->size());
  bool any_nan = false;  // noted on the way, so the result needs no scan for it
  with_float_step(op, [&](auto step) {
    double acc = f_start(op);
    for (const double v : *x) {
      // A NaN that slipped in as a valid value is skipped like any missing one.
      if (std::isnan(v)) {
        out.push_back(std::numeric_limits<double>::quiet_NaN());
        any_nan = true;
        continue;
      }
      acc = step(acc, v);
      any_nan |= std::isnan(acc);
      out.push_back(acc);
    }
  });
  return columnar::column_from_f64_vec_hinted(std::move(out), any_nan);
}

// Float64 or Int64 values under a validity mask; a Float64 result with the same missing
// rows (a product turned NaN also loses its row). With `Float32` every step is rounded to
// float32, as the narrow type would compute, and any step turned NaN loses its row.
template <bool Float32, class T>
Column masked_running_path(std::span<const T> x, const columnar::ValidityMask& mask, CumOp op) {
  const std::uint64_t n = x.size();
  const bool all_valid = columnar::validity_all_valid(mask);
  const columnar::WordVec in = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
  std::vector<double> out = fresh_result<double>(n);
  out.resize(n, 0.0);
  columnar::WordVec bits(columnar::word_count_for(n), 0);
  double acc = f_start(op);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(x[i]);
    if (!(all_valid || bit_of(in, i)) || std::isnan(v)) continue;
    const double step = f_step(op, acc, v);
    acc = Float32 ? static_cast<double>(static_cast<float>(step)) : step;
    out[i] = acc;
    const bool lost = Float32 ? std::isnan(step) : (op == CumOp::Prod && std::isnan(acc));
    if (!lost) bits[i >> 6] |= 1ULL << (i & 63);
  }
  return columnar::column_from_f64_vec_with_validity(std::move(out), columnar::validity_from_words(std::move(bits), n));
}

// Sums of unsigned narrow integers are uint64 values, when no row is missing.
Column unsigned_sum_width(Column result, const Column& source) {
  const auto w = source.narrow_width();
  const bool is_unsigned = w == types::NarrowWidth::UInt8 || w == types::NarrowWidth::UInt16 ||
                           w == types::NarrowWidth::UInt32 || w == types::NarrowWidth::UInt64;
  if (!is_unsigned || !result.dtype().is(DTypeKind::Int64) || columnar::column_has_nulls(result)) return result;
  columnar::ColumnParts p = std::move(result).into_parts();
  p.narrow_width = types::NarrowWidth::UInt64;
  return Column(std::move(p));
}

// Bool without missing rows: counts (sum), 1 until the first false (product), OR / AND.
std::optional<Column> dense_bool_path(const Column& values, CumOp op) {
  const auto x = columnar::column_bool_slice(values);
  if (!x) return std::nullopt;
  const std::size_t n = x->size();
  if (is_extreme(op)) {
    std::vector<std::uint8_t> out(n);
    bool acc = op == CumOp::Min;
    for (std::size_t i = 0; i < n; ++i) {
      acc = op == CumOp::Max ? (acc || (*x)[i] != 0) : (acc && (*x)[i] != 0);
      out[i] = acc ? 1 : 0;
    }
    return columnar::column_from_bool_vec(std::move(out));
  }
  std::vector<std::int64_t> out(n);
  std::int64_t acc = op == CumOp::Sum ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t b = (*x)[i] != 0 ? 1 : 0;
    acc = op == CumOp::Sum ? acc + b : acc * b;
    out[i] = acc;
  }
  return columnar::column_from_i64_vec(std::move(out));
}

// Timedelta64 without missing rows or NaT. The product has no duration path.
std::optional<Column> dense_timedelta_path(const Column& values, CumOp op) {
  if (op == CumOp::Prod || columnar::column_has_nulls(values)) return std::nullopt;
  const auto x = columnar::column_timedelta_i64_slice(values);
  if (!x) return std::nullopt;
  for (const std::int64_t v : *x)
    if (v == kNaT) return std::nullopt;
  const std::size_t n = x->size();
  std::vector<std::int64_t> out(n);
  std::int64_t acc = 0;
  for (std::size_t i = 0; i < n; ++i) out[i] = acc = (i == 0 && op != CumOp::Sum) ? (*x)[0] : td_step(op, acc, (*x)[i]);
  return columnar::column_from_timedelta_vec_with_validity(std::move(out), columnar::validity_new_all_valid(n));
}

bool all_of_tag(std::span<const Scalar> v, ScalarTag tag) {
  if (v.empty()) return false;
  for (const Scalar& s : v)
    if (!s.is(tag)) return false;
  return true;
}

// Every value of `tag` or missing, and at least one `tag` value (not NaT when `present`).
bool all_tag_or_missing(std::span<const Scalar> v, ScalarTag tag, bool present) {
  bool seen = false;
  for (const Scalar& s : v) {
    if (s.is(tag)) {
      if (!present || !s.is_missing()) seen = true;
    } else if (!s.is_missing()) {
      return false;
    }
  }
  return seen;
}

// Texts compare byte by byte, the shorter first on a common prefix (std::string order).
// Each value in order through `step`, which keeps the running state and gives the value
// shown at that row.
template <class Step>
std::vector<Scalar> running_scalars(std::span<const Scalar> v, Step step) {
  std::vector<Scalar> out;
  out.reserve(v.size());
  for (const Scalar& s : v) out.push_back(step(s));
  return out;
}

std::vector<Scalar> text_path(std::span<const Scalar> v, CumOp op) {
  std::string running;
  bool set = false;
  return running_scalars(v, [&](const Scalar& s) -> Scalar {
    if (!s.is(ScalarTag::Utf8)) return Scalar::null(NullKind::NaN);
    const std::string& t = s.as_utf8();
    if (op == CumOp::Sum) {
      running += t;
    } else if (!set || (op == CumOp::Max ? running <= t : running >= t)) {
      running = t;
    }
    set = true;
    return Scalar::utf8(running);
  });
}

std::vector<Scalar> timedelta_scalar_path(std::span<const Scalar> v, CumOp op) {
  std::int64_t acc = 0;
  bool set = op == CumOp::Sum;
  return running_scalars(v, [&](const Scalar& s) -> Scalar {
    if (op == CumOp::Prod || !s.is(ScalarTag::Timedelta64) || s.is_missing()) return Scalar::timedelta64(kNaT);
    const std::int64_t x = s.as_timedelta_ns();
    acc = set ? td_step(op, acc, x) : x;
    set = true;
    return Scalar::timedelta64(acc);
  });
}

// Numbers through floats; anything else throws the conversion's error.
std::vector<Scalar> float_scalar_path(std::span<const Scalar> v, CumOp op) {
  double acc = f_start(op);
  return running_scalars(v, [&](const Scalar& s) -> Scalar {
    if (s.is_missing()) return Scalar::null(NullKind::NaN);
    acc = f_step(op, acc, types::scalar_to_number_or_text(s));
    return Scalar::float64(acc);
  });
}

std::vector<Scalar> scalar_paths(std::span<const Scalar> v, CumOp op) {
  if (all_of_tag(v, ScalarTag::Int64)) {
    std::int64_t acc = i_start(op);
    return running_scalars(v, [&](const Scalar& s) { return Scalar::int64(acc = i_step(op, acc, s.as_int64())); });
  }
  if (all_of_tag(v, ScalarTag::Bool)) {
    std::int64_t count = op == CumOp::Sum ? 0 : 1;
    bool flag = op == CumOp::Min;
    return running_scalars(v, [&](const Scalar& s) -> Scalar {
      const bool b = s.as_bool();
      if (is_extreme(op)) {
        flag = op == CumOp::Max ? (flag || b) : (flag && b);
        return Scalar::boolean(flag);
      }
      count = op == CumOp::Sum ? count + (b ? 1 : 0) : count * (b ? 1 : 0);
      return Scalar::int64(count);
    });
  }
  if (op != CumOp::Prod && all_tag_or_missing(v, ScalarTag::Utf8, false)) return text_path(v, op);
  if (all_tag_or_missing(v, ScalarTag::Timedelta64, op != CumOp::Prod)) return timedelta_scalar_path(v, op);
  return float_scalar_path(v, op);
}

// Running latest or earliest instant; NaT and values of other kinds give NaT. The zone
// of the source is put back by the caller.
Column datetime_cum_extreme(const Column& values, bool is_max) {
  const auto v = columnar::column_values(values);
  std::vector<std::int64_t> out(v.size(), kNaT);
  std::int64_t current = kNaT;
  bool set = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Scalar& s = v[i];
    if (!s.is(ScalarTag::Datetime64) || s.is_missing()) continue;
    const std::int64_t x = s.as_datetime_ns();
    if (!set || (is_max ? x > current : x < current)) current = x;
    set = true;
    out[i] = current;
  }
  return columnar::column_from_datetime_vec(std::move(out));
}

Series run_kernel(const Series& source, CumOp op) {
  if (auto empty = cumulative_empty_result(source, op)) return std::move(*empty);
  const Column& values = source.values;
  const auto& dtype = values.dtype();
  if (is_extreme(op) && dtype.is(DTypeKind::Datetime64))
    return with_values(source, columnar::column_finish_like(datetime_cum_extreme(values, op == CumOp::Max), values));
  if (!is_extreme(op) && values.narrow_width() == types::NarrowWidth::Float32) {
    if (auto f = columnar::column_f64_with_validity(values))
      return with_values(source,
                         columnar::column_finish_like(masked_running_path<true>(f->values, *f->validity, op), values));
  }
  std::optional<Column> typed = dense_int_path(values, op);
  if (!typed) typed = dense_float_path(values, op);
  if (!typed) {
    if (auto f = columnar::column_f64_with_validity(values))
      typed = masked_running_path<false>(f->values, *f->validity, op);
  }
  if (!typed) {
    if (auto iv = columnar::column_i64_with_validity(values))
      typed = masked_running_path<false>(iv->values, *iv->validity, op);
  }
  if (!typed) typed = dense_bool_path(values, op);
  if (!typed) typed = dense_timedelta_path(values, op);
  if (typed) {
    // Extremes stay within the source's values: its narrow width and text flag still hold.
    if (is_extreme(op)) typed = columnar::column_inherit_flags(std::move(*typed), values);
    if (op == CumOp::Sum) typed = unsigned_sum_width(std::move(*typed), values);
    return with_values(source, std::move(*typed));
  }
  Series r = series_with_values(source, scalar_paths(columnar::column_values(values), op));
  if (is_extreme(op)) r.values = columnar::column_inherit_flags(std::move(r.values), values);
  return r;
}

// The first missing row of a column, reading typed buffers where the column has them.
std::optional<std::uint64_t> first_missing_row(const Column& values) {
  if (columnar::column_i64_slice(values) || columnar::column_bool_slice(values)) return std::nullopt;
  if (auto f = columnar::column_f64_with_validity(values)) {
    const bool all_valid = columnar::validity_all_valid(*f->validity);
    // One bitmap read up front: a per-row lookup in a run list costs a search each.
    const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(*f->validity);
    for (std::uint64_t i = 0; i < f->values.size(); ++i)
      if (std::isnan(f->values[i]) || !(all_valid || bit_of(words, i))) return i;
    return std::nullopt;
  }
  const auto v = columnar::column_values(values);
  for (std::uint64_t i = 0; i < v.size(); ++i)
    if (v[i].is_missing()) return i;
  return std::nullopt;
}

// The head's running values, then missing rows up to n (a Float64 source's NaN).
Column float_head_then_missing(std::span<const double> head, const columnar::ValidityMask& mask, std::uint64_t n) {
  std::vector<double> out = fresh_result<double>(n);
  out.resize(n, std::numeric_limits<double>::quiet_NaN());
  columnar::WordVec bits(columnar::word_count_for(n), 0);
  const bool all_valid = columnar::validity_all_valid(mask);
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
  for (std::uint64_t k = 0; k < head.size() && k < n; ++k) {
    if (std::isnan(head[k]) || !(all_valid || bit_of(words, k))) continue;
    out[k] = head[k];
    bits[k >> 6] |= 1ULL << (k & 63);
  }
  return columnar::column_from_f64_vec_with_validity(std::move(out), columnar::validity_from_words(std::move(bits), n));
}

// A Float64, Int64 or Bool column as doubles with a presence flag per row (NaN and
// invalid rows absent); none for any other column.
struct NumberLane {
  std::vector<double> x;
  std::vector<std::uint8_t> present;
};

std::optional<NumberLane> number_lane(const Column& column, std::uint64_t n) {
  NumberLane lane{std::vector<double>(n, 0.0), std::vector<std::uint8_t>(n, 0)};
  const auto take = [&](auto values, const columnar::ValidityMask* mask) -> std::optional<NumberLane> {
    if (values.size() != n) return std::nullopt;
    const bool all_valid = mask == nullptr || columnar::validity_all_valid(*mask);
    // One bitmap read up front: a per-row lookup in a run list costs a search each.
    const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(*mask);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double v = static_cast<double>(values[i]);
      if (std::isnan(v) || !(all_valid || bit_of(words, i))) continue;
      lane.x[i] = v;
      lane.present[i] = 1;
    }
    return std::move(lane);
  };
  if (column.categories() != nullptr) return std::nullopt;
  if (auto f = columnar::column_f64_with_validity(column)) return take(f->values, f->validity);
  if (auto iv = columnar::column_i64_with_validity(column)) return take(iv->values, iv->validity);
  if (auto b = columnar::column_bool_slice(column)) return take(*b, nullptr);
  return std::nullopt;
}

DataFrame frame_rows(const DataFrame& frame, bool skipna, SeriesCumOp op) {
  return frame_with_columns(frame, frame_cum_columns(frame, skipna, op));
}

}  // namespace cumulative_ops_local
}  // namespace

std::optional<Series> cumulative_empty_result(const Series& source, CumOp op) {
  using namespace cumulative_ops_local;
  if (!index::index_is_empty(source.index)) return std::nullopt;
  const Column& values = source.values;
  const auto copy = [&] { return with_values(source, columnar::column_clone(values)); };
  switch (values.dtype().kind()) {
    case DTypeKind::Bool:
    case DTypeKind::Int64:
      if (is_extreme(op)) return copy();
      return with_values(source, columnar::column_from_i64_vec({}));
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
    case DTypeKind::Utf8: return copy();
    case DTypeKind::Timedelta64:
      if (op == CumOp::Prod) return std::nullopt;
      return copy();
    case DTypeKind::Datetime64:
      if (is_extreme(op)) return copy();
      return std::nullopt;
    default: return std::nullopt;
  }
}

Series restore_masked_dtype(const Series& source, Series result, bool widen_bool) {
  using namespace cumulative_ops_local;
  DTypeKind target;
  switch (source.values.dtype().kind()) {
    case DTypeKind::BoolNullable: target = widen_bool ? DTypeKind::Int64Nullable : DTypeKind::BoolNullable; break;
    case DTypeKind::Int64Nullable: target = DTypeKind::Int64Nullable; break;
    case DTypeKind::Float64Nullable: target = DTypeKind::Float64Nullable; break;
    default: return result;
  }
  if (result.values.dtype().is(target)) return result;
  Column cast = columnar::column_astype(result.values, types::DType(target));
  return series_new(result.name, index_clone(result.index), std::move(cast));
}

Series series_cumsum_skipna(const Series& source) { return cumulative_ops_local::run_kernel(source, CumOp::Sum); }
Series series_cumprod_skipna(const Series& source) { return cumulative_ops_local::run_kernel(source, CumOp::Prod); }
Series series_cummax_skipna(const Series& source) { return cumulative_ops_local::run_kernel(source, CumOp::Max); }
Series series_cummin_skipna(const Series& source) { return cumulative_ops_local::run_kernel(source, CumOp::Min); }

Series series_cumulative(const Series& source, CumOp op, bool skipna) {
  using namespace cumulative_ops_local;
  const std::uint64_t n = columnar::column_len(source.values);
  std::optional<Series> r;
  if (!skipna && n > 0) {
    if (const auto i = first_missing_row(source.values)) {
      // Rows before the first missing value run as usual; it fills every row from there.
      const Series partial = run_kernel(series_head(source, static_cast<std::int64_t>(*i)), op);
      if (source.values.dtype().is(DTypeKind::Float64)) {
        if (auto f = columnar::column_f64_with_validity(partial.values)) {
          r = with_values(source, float_head_then_missing(f->values, *f->validity, n));
          return restore_masked_dtype(source, std::move(*r), op == CumOp::Sum || op == CumOp::Prod);
        }
      }
      const auto head = columnar::column_values(partial.values);
      std::vector<Scalar> cells(head.begin(), head.end());
      const Scalar missing = columnar::column_values(source.values)[*i];
      cells.resize(n, missing);
      r = series_with_values(source, std::move(cells));
    }
  }
  if (!r) r = run_kernel(source, op);
  return restore_masked_dtype(source, std::move(*r), op == CumOp::Sum || op == CumOp::Prod);
}

Series series_cumsum(const Series& source, bool skipna) { return series_cumulative(source, CumOp::Sum, skipna); }
Series series_cumprod(const Series& source, bool skipna) { return series_cumulative(source, CumOp::Prod, skipna); }
Series series_cummax(const Series& source, bool skipna) { return series_cumulative(source, CumOp::Max, skipna); }
Series series_cummin(const Series& source, bool skipna) { return series_cumulative(source, CumOp::Min, skipna); }

DataFrame frame_cumsum_rows(const DataFrame& frame, bool skipna) { return cumulative_ops_local::frame_rows(frame, skipna, &series_cumsum); }
DataFrame frame_cumprod_rows(const DataFrame& frame, bool skipna) { return cumulative_ops_local::frame_rows(frame, skipna, &series_cumprod); }
DataFrame frame_cummax_rows(const DataFrame& frame, bool skipna) { return cumulative_ops_local::frame_rows(frame, skipna, &series_cummax); }
DataFrame frame_cummin_rows(const DataFrame& frame, bool skipna) { return cumulative_ops_local::frame_rows(frame, skipna, &series_cummin); }

DataFrame frame_cumulative_columns(const DataFrame& frame, CumOp op, bool skipna) {
  using namespace cumulative_ops_local;
  const auto [n, c] = frame_shape(frame);
  std::vector<const Column*> cols(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    cols[j] = frame_column_at(frame, j);
    QV_CHECK(cols[j] != nullptr, "column in bounds");
  }
  std::vector<Column> out_cols;
  out_cols.reserve(c);

  if (frame_all_timedelta(frame)) {
    std::vector<std::vector<Scalar>> out(c, std::vector<Scalar>(n, Scalar::timedelta64(kNaT)));
    if (op != CumOp::Prod) {
      std::vector<std::span<const Scalar>> cells(c);
      for (std::uint64_t j = 0; j < c; ++j) cells[j] = columnar::column_values(*cols[j]);
      for (std::uint64_t r = 0; r < n; ++r) {
        std::int64_t acc = 0;
        bool has = false;
        for (std::uint64_t j = 0; j < c; ++j) {
          const Scalar& s = cells[j][r];
          if (!s.is(ScalarTag::Timedelta64) || s.is_missing()) {
            if (!skipna) break;
            continue;
          }
          acc = has ? td_step(op, acc, s.as_timedelta_ns()) : s.as_timedelta_ns();
          has = true;
          out[j][r] = Scalar::timedelta64(acc);
        }
      }
    }
    for (auto& v : out) out_cols.push_back(columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(v)));
    return frame_with_columns(frame, std::move(out_cols));
  }

  std::vector<std::span<const std::int64_t>> ints(c);
  bool all_int = c > 0;
  for (std::uint64_t j = 0; j < c && all_int; ++j) {
    const auto x = columnar::column_i64_slice(*cols[j]);
    if (x) ints[j] = *x; else all_int = false;
  }
  if (all_int) {
    std::vector<std::vector<std::int64_t>> out(c, std::vector<std::int64_t>(n));
    // Column by column over one running value per row: contiguous reads and writes.
    std::vector<std::int64_t> acc(ints[0].begin(), ints[0].end());
    out[0] = acc;
    with_int_step(op, [&](auto step) {
      for (std::uint64_t j = 1; j < c; ++j) {
        const std::int64_t* x = ints[j].data();
        std::int64_t* o = out[j].data();
        for (std::uint64_t r = 0; r < n; ++r) o[r] = acc[r] = step(acc[r], x[r]);
      }
    });
    for (auto& v : out) out_cols.push_back(columnar::column_from_i64_vec(std::move(v)));
    return frame_with_columns(frame, std::move(out_cols));
  }

  // Dense floats: Float64 without missing values or NaN, and Int64 converted once.
  std::vector<std::vector<double>> converted;
  converted.reserve(c);
  std::vector<std::span<const double>> floats(c);
  bool dense = true;
  for (std::uint64_t j = 0; j < c && dense; ++j) {
    if (const auto f = columnar::column_f64_slice(*cols[j])) {
      for (const double v : *f)
        if (std::isnan(v)) dense = false;
      floats[j] = *f;
    } else if (const auto x = columnar::column_i64_slice(*cols[j])) {
      converted.emplace_back(x->begin(), x->end());
      floats[j] = converted.back();
    } else {
      dense = false;
    }
  }
  if (dense) {
    std::vector<std::vector<double>> out(c, std::vector<double>(n));
    std::vector<double> acc(n, f_start(op));
    with_float_step(op, [&](auto step) {
      for (std::uint64_t j = 0; j < c; ++j) {
        const double* x = floats[j].data();
        double* o = out[j].data();
        for (std::uint64_t r = 0; r < n; ++r) o[r] = acc[r] = step(acc[r], x[r]);
      }
    });
    for (auto& v : out) out_cols.push_back(columnar::column_from_f64_vec(std::move(v)));
    return frame_with_columns(frame, std::move(out_cols));
  }

  // Numbers with gaps (Float64, Int64 or Bool columns): the scalar rules on typed buffers.
  std::vector<NumberLane> lanes;
  lanes.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    auto lane = number_lane(*cols[j], n);
    if (!lane) break;
    lanes.push_back(std::move(*lane));
  }
  if (lanes.size() == c) {
    std::vector<std::vector<double>> out(c, std::vector<double>(n, 0.0));
    std::vector<columnar::WordVec> bits(c, columnar::WordVec(columnar::word_count_for(n), 0));
    std::vector<double> acc(n, f_start(op));
    std::vector<std::uint8_t> stopped(n, 0);  // skipna off: a gap ends the rest of its row
    with_float_step(op, [&](auto step) {
      for (std::uint64_t j = 0; j < c; ++j) {
        const NumberLane& lane = lanes[j];
        for (std::uint64_t r = 0; r < n; ++r) {
          if (stopped[r] != 0) continue;
          if (lane.present[r] == 0) {
            if (!skipna) stopped[r] = 1;
            continue;
          }
          out[j][r] = acc[r] = step(acc[r], lane.x[r]);
          bits[j][r >> 6] |= 1ULL << (r & 63);
        }
      }
    });
    for (std::uint64_t j = 0; j < c; ++j)
      out_cols.push_back(columnar::column_from_f64_vec_with_validity(
          std::move(out[j]), columnar::validity_from_words(std::move(bits[j]), n)));
    return frame_with_columns(frame, std::move(out_cols));
  }

  std::vector<std::span<const Scalar>> cells(c);
  for (std::uint64_t j = 0; j < c; ++j) cells[j] = columnar::column_values(*cols[j]);
  std::vector<std::vector<Scalar>> out(c, std::vector<Scalar>(n, Scalar::null(NullKind::NaN)));
  for (std::uint64_t r = 0; r < n; ++r) {
    double acc = f_start(op);
    for (std::uint64_t j = 0; j < c; ++j) {
      const Scalar& s = cells[j][r];
      if (s.is_missing()) {
        if (!skipna) break;
        continue;
      }
      acc = f_step(op, acc, types::scalar_to_number_or_text(s));
      out[j][r] = Scalar::float64(acc);
    }
  }
  for (auto& v : out) out_cols.push_back(columnar::column_new(types::DType(DTypeKind::Float64), std::move(v)));
  return frame_with_columns(frame, std::move(out_cols));
}

DataFrame frame_cumsum_columns(const DataFrame& frame, bool skipna) {
  using namespace cumulative_ops_local;
  return frame_cumulative_columns(frame, CumOp::Sum, skipna);
}
DataFrame frame_cumprod_columns(const DataFrame& frame, bool skipna) {
  using namespace cumulative_ops_local;
  return frame_cumulative_columns(frame, CumOp::Prod, skipna);
}
DataFrame frame_cummax_columns(const DataFrame& frame, bool skipna) {
  using namespace cumulative_ops_local;
  return frame_cumulative_columns(frame, CumOp::Max, skipna);
}
DataFrame frame_cummin_columns(const DataFrame& frame, bool skipna) {
  using namespace cumulative_ops_local;
  return frame_cumulative_columns(frame, CumOp::Min, skipna);
}

}  // namespace qv::frame
