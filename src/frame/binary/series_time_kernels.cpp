#include "frame/binary/series_time_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/operand_gates.h"

namespace qv::frame {

namespace {
namespace series_time_kernels_local {

using columnar::ValidityMask;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^63 as a double: the first float past the int64 range.
constexpr double kTwo63 = 9223372036854775808.0;

// Row i valid: the mask (absent means every row) and, when given, the byte.
struct RowMask {
  const ValidityMask* mask = nullptr;
  std::vector<std::uint8_t> bytes;
  bool valid(std::uint64_t i) const {
    if (!bytes.empty()) return bytes[i] != 0;
    return mask == nullptr || columnar::validity_is_valid(*mask, i);
  }
};

RowMask mask_of(const Column& c) {
  RowMask m;
  if (!columnar::validity_all_valid(c.validity())) m.mask = &c.validity();
  return m;
}

// The nanoseconds of a Timedelta64 or Datetime64 column, NaT where missing.
struct NsOperand {
  std::span<const std::int64_t> values;
  std::vector<std::int64_t> owned;
  RowMask rows;
  bool valid(std::uint64_t i) const { return values[i] != kNaT && rows.valid(i); }
};

NsOperand ns_operand(const Column& c) {
  const bool td = c.dtype().is(DTypeKind::Timedelta64);
  NsOperand o;
  auto typed = td ? columnar::column_timedelta_i64_slice(c) : columnar::column_datetime_i64_slice(c);
  if (typed && typed->size() == columnar::column_len(c)) {
    o.values = *typed;
    o.rows = mask_of(c);
    return o;
  }
  const auto vals = columnar::column_values(c);
  o.owned.reserve(vals.size());
  for (const Scalar& v : vals) {
    if (td && v.is(ScalarTag::Timedelta64)) {
      o.owned.push_back(v.as_timedelta_ns());
    } else if (!td && v.is(ScalarTag::Datetime64)) {
      o.owned.push_back(v.as_datetime_ns());
    } else {
      o.owned.push_back(kNaT);
    }
  }
  o.values = o.owned;
  return o;
}

// A Bool, Int64 or Float64 column: integers (Bool as 0 / 1) or floats.
struct NumOperand {
  bool is_float = false;
  std::span<const std::int64_t> ints;
  std::span<const double> floats;
  std::vector<std::int64_t> owned_ints;
  std::vector<double> owned_floats;
  RowMask rows;
};

bool is_number_kind(const DType& d) {
  return d.is(DTypeKind::Bool) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
}

NumOperand num_operand(const Column& c) {
  NumOperand o;
  o.is_float = c.dtype().is(DTypeKind::Float64);
  const std::uint64_t n = columnar::column_len(c);
  if (o.is_float) {
    if (auto v = columnar::column_f64_with_validity(c); v && v->values.size() == n) {
      o.floats = v->values;
      if (!columnar::validity_all_valid(*v->validity)) o.rows.mask = v->validity;
      return o;
    }
  } else if (c.dtype().is(DTypeKind::Int64)) {
    if (auto v = columnar::column_i64_with_validity(c); v && v->values.size() == n) {
      o.ints = v->values;
      if (!columnar::validity_all_valid(*v->validity)) o.rows.mask = v->validity;
      return o;
    }
  } else if (auto b = columnar::column_bool_slice(c); b && b->size() == n) {
    o.owned_ints.assign(b->begin(), b->end());
    o.ints = o.owned_ints;
    return o;
  }
  // Any other backing: row by row from the values, a non-number being missing.
  const auto vals = columnar::column_values(c);
  o.rows.bytes.assign(vals.size(), 0);
  if (o.is_float) o.owned_floats.assign(vals.size(), kNaN);
  else o.owned_ints.assign(vals.size(), 0);
  for (std::size_t i = 0; i < vals.size(); ++i) {
    const Scalar& v = vals[i];
    std::optional<double> f;
    std::optional<std::int64_t> k;
    if (v.is(ScalarTag::Float64)) f = v.as_f64();
    else if (v.is(ScalarTag::Int64)) k = v.as_int64();
    else if (v.is(ScalarTag::Bool)) k = v.as_bool() ? 1 : 0;
    if (!f && !k) continue;
    o.rows.bytes[i] = 1;
    if (o.is_float) o.owned_floats[i] = f ? *f : static_cast<double>(*k);
    else if (k) o.owned_ints[i] = *k;
    else o.rows.bytes[i] = 0;  // a float inside an integer column: not a value of its dtype
  }
  o.floats = o.owned_floats;
  o.ints = o.owned_ints;
  return o;
}

[[noreturn]] void overflow(std::int64_t a, std::int64_t b, std::string_view operation) {
  throw int64_addition_overflow_error(OverflowReport{a, b, std::string(operation), 0});
}

// NaT rows are missing in the result's validity.
ValidityMask mask_from_nat(const std::vector<std::int64_t>& ns) {
  const std::uint64_t n = ns.size();
  columnar::WordVec words(columnar::word_count_for(n), 0);
  for (std::uint64_t i = 0; i < n; ++i)
    if (ns[i] != kNaT) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  return columnar::validity_from_words(std::move(words), n);
}

Column timedelta_column(std::vector<std::int64_t> ns) {
  ValidityMask m = mask_from_nat(ns);
  return columnar::column_from_timedelta_vec_with_validity(std::move(ns), std::move(m));
}

Column datetime_column(std::vector<std::int64_t> ns, const std::optional<std::string>& tz) {
  ValidityMask m = mask_from_nat(ns);
  Column c = columnar::column_from_datetime_vec_with_validity(std::move(ns), std::move(m));
  if (!tz) return c;
  return columnar::column_with_dtype(c, DType::datetime64(tz));
}

// d * x or d / x of one valid duration and one valid float, truncated (div) or floored
// (floordiv); NaT for a non-finite result; past the int64 range an overflow.
std::int64_t duration_float_row(std::int64_t d, double x, ArithOp op) {
  const double dd = static_cast<double>(d);
  double r = op == ArithOp::mul ? dd * x : dd / x;
  if (!std::isfinite(r)) return kNaT;
  r = op == ArithOp::floordiv ? std::floor(r) : std::trunc(r);
  if (r >= kTwo63 || r < -kTwo63) {
    overflow(d, 0, op == ArithOp::mul ? "Timedelta::mul" : "Timedelta::div");
  }
  return static_cast<std::int64_t>(r);
}

// d * k, d / k (truncated) or d // k (floored); NaT for a zero divisor.
std::int64_t duration_int_row(std::int64_t d, std::int64_t k, ArithOp op) {
  if (op == ArithOp::mul) {
    std::int64_t r;
    if (__builtin_mul_overflow(d, k, &r)) overflow(d, k, "Timedelta::mul");
    return r;
  }
  if (k == 0) return kNaT;
  // d is never NaT here, so d / -1 cannot overflow.
  std::int64_t q = d / k;
  if (op == ArithOp::floordiv && d % k != 0 && ((d % k < 0) != (k < 0))) q -= 1;
  return q;
}

Column duration_with_number(const Column& durations, const Column& numbers, ArithOp op) {
  const NsOperand d = ns_operand(durations);
  const NumOperand x = num_operand(numbers);
  const std::uint64_t n = std::min(d.values.size(), x.is_float ? x.floats.size() : x.ints.size());
  std::vector<std::int64_t> out(n, kNaT);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!d.valid(i) || !x.rows.valid(i)) continue;
    if (x.is_float) {
      const double f = x.floats[i];
      if (f != f) continue;
      out[i] = duration_float_row(d.values[i], f, op);
    } else {
      out[i] = duration_int_row(d.values[i], x.ints[i], op);
    }
  }
  return timedelta_column(std::move(out));
}

Column duration_pair(const Column& left, const Column& right, ArithOp op) {
  const NsOperand a = ns_operand(left), b = ns_operand(right);
  const std::uint64_t n = std::min(a.values.size(), b.values.size());
  if (op == ArithOp::div) {
    std::vector<double> out(n, kNaN);
    for (std::uint64_t i = 0; i < n; ++i)
      if (a.valid(i) && b.valid(i)) out[i] = static_cast<double>(a.values[i]) / static_cast<double>(b.values[i]);
    return columnar::column_from_f64_vec(std::move(out));
  }
  if (op == ArithOp::mod) {
    std::vector<std::int64_t> out(n, kNaT);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!a.valid(i) || !b.valid(i)) continue;
      const std::int64_t x = a.values[i], y = b.values[i];
      if (y == 0) {
        out[i] = x;
        continue;
      }
      // x is never NaT, so x % -1 cannot overflow; the remainder takes the divisor's sign.
      std::int64_t r = x % y;
      if (r != 0 && ((r < 0) != (y < 0))) r += y;
      out[i] = r;
    }
    return timedelta_column(std::move(out));
  }
  // floordiv
  std::vector<std::int64_t> q(n, 0);
  std::vector<std::uint8_t> present(n, 0);
  bool any_absent = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!a.valid(i) || !b.valid(i)) {
      any_absent = true;
      continue;
    }
    present[i] = 1;
    const std::int64_t x = a.values[i], y = b.values[i];
    if (y == 0) continue;
    std::int64_t v = x / y;
    if (x % y != 0 && ((x % y < 0) != (y < 0))) v -= 1;
    q[i] = v;
  }
  if (!any_absent) return columnar::column_from_i64_values(std::move(q));
  std::vector<double> f(n);
  for (std::uint64_t i = 0; i < n; ++i) f[i] = present[i] ? static_cast<double>(q[i]) : kNaN;
  return columnar::column_from_f64_vec(std::move(f));
}

}  // namespace series_time_kernels_local
}  // namespace

std::optional<Column> datetime_pair_kernel(const Series& left, const Series& right, ArithOp op) {
  using namespace series_time_kernels_local;
  const DType& ld = left.values.dtype();
  const DType& rd = right.values.dtype();
  const bool ltd = ld.is(DTypeKind::Timedelta64), ldt = ld.is(DTypeKind::Datetime64);
  const bool rtd = rd.is(DTypeKind::Timedelta64), rdt = rd.is(DTypeKind::Datetime64);
  const bool add = op == ArithOp::add, sub = op == ArithOp::sub;
  enum class Out { Duration, InstantLeftZone, InstantRightZone };
  Out out_kind;
  if (ltd && rtd && (add || sub)) out_kind = Out::Duration;
  else if (ltd && rdt && add) out_kind = Out::InstantRightZone;
  else if (ldt && rtd && (add || sub)) out_kind = Out::InstantLeftZone;
  else if (ldt && rdt && sub) out_kind = Out::Duration;
  else return std::nullopt;

  const NsOperand a = ns_operand(left.values), b = ns_operand(right.values);
  const std::uint64_t n = std::min(a.values.size(), b.values.size());
  std::vector<std::int64_t> out(n, kNaT);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!a.valid(i) || !b.valid(i)) continue;
    const std::int64_t x = a.values[i], y = b.values[i];
    std::int64_t r;
    if (add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r))
      overflow(x, y, add ? "Timedelta::add" : "Timedelta::sub");
    out[i] = r;
  }
  switch (out_kind) {
    case Out::Duration: return timedelta_column(std::move(out));
    case Out::InstantLeftZone: return datetime_column(std::move(out), ld.tz());
    case Out::InstantRightZone: return datetime_column(std::move(out), rd.tz());
  }
  return std::nullopt;
}

std::optional<Column> duration_pair_kernel(const Series& left, const Series& right, ArithOp op) {
  using namespace series_time_kernels_local;
  const DType& ld = left.values.dtype();
  const DType& rd = right.values.dtype();
  const bool ltd = ld.is(DTypeKind::Timedelta64), rtd = rd.is(DTypeKind::Timedelta64);
  if (ltd && rtd) {
    if (op == ArithOp::div || op == ArithOp::mod || op == ArithOp::floordiv)
      return duration_pair(left.values, right.values, op);
    return std::nullopt;
  }
  if (ltd && is_number_kind(rd) && (op == ArithOp::mul || op == ArithOp::div || op == ArithOp::floordiv))
    return duration_with_number(left.values, right.values, op);
  if (rtd && is_number_kind(ld) && op == ArithOp::mul) return duration_with_number(right.values, left.values, op);
  return std::nullopt;
}

}  // namespace qv::frame
