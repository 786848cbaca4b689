#include "columnar/compare/scalar_compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "types/dtype.h"
#include "types/dtype_rules.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/scalar_display.h"
#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::ObjectValue;
using types::Scalar;
using types::ScalarTag;
using types::TypesError;

namespace {

// An ordered result answers every operator; callers handle the unordered case.
bool apply_ordering(std::partial_ordering ord, CompareOp op) {
  switch (op) {
    case CompareOp::Gt: return ord > 0;
    case CompareOp::Lt: return ord < 0;
    case CompareOp::Eq: return ord == 0;
    case CompareOp::Ne: return ord != 0;
    case CompareOp::Ge: return ord >= 0;
    case CompareOp::Le: return ord <= 0;
  }
  QV_PANIC(fmt::format("unknown comparison operator {}", static_cast<unsigned>(op)));
}

int closed_name_rank(types::IntervalClosed closed) {
  // By the names: "both" < "left" < "neither" < "right".
  switch (closed) {
    case types::IntervalClosed::Both: return 0;
    case types::IntervalClosed::Left: return 1;
    case types::IntervalClosed::Neither: return 2;
    case types::IntervalClosed::Right: return 3;
  }
  return 0;
}

std::weak_ordering bytes_cmp(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // unsigned bytes, then length
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

std::weak_ordering f64_three_way(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

bool compare_objects(const Scalar& a, const Scalar& b, CompareOp op) {
  const bool ao = a.is(ScalarTag::Object);
  const bool bo = b.is(ScalarTag::Object);
  if (op == CompareOp::Eq || op == CompareOp::Ne) {
    bool eq;
    if (ao && bo) {
      eq = types::scalar_eq(a, b);
    } else if (ao) {
      eq = types::object_value_eq_scalar(a.as_object(), b);
    } else {
      eq = types::object_value_eq_scalar(b.as_object(), a);
    }
    return op == CompareOp::Eq ? eq : !eq;
  }
  if (!(ao && bo)) {
    const ObjectValue& side = ao ? a.as_object() : b.as_object();
    throw TypesError::non_numeric_value(types::object_value_display_text(side), DTypeKind::Utf8);
  }
  const ObjectValue& x = a.as_object();
  const ObjectValue& y = b.as_object();
  if (x.kind() == ObjectValue::Kind::List && y.kind() == ObjectValue::Kind::List) {
    const auto& xs = x.list_items();
    const auto& ys = y.list_items();
    const std::size_t common = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (!scalar_compare(xs[i], ys[i], CompareOp::Eq)) return scalar_compare(xs[i], ys[i], op);
    }
    return compare_values(xs.size(), ys.size(), op);
  }
  const std::partial_ordering ord = types::object_value_partial_cmp(x, y);
  if (ord == std::partial_ordering::unordered)
    throw TypesError::non_numeric_value(types::object_value_display_text(x), DTypeKind::Utf8);
  return apply_ordering(ord, op);
}

bool compare_intervals(const types::IntervalValue& a, const types::IntervalValue& b, CompareOp op) {
  std::partial_ordering ord = a.left <=> b.left;
  if (ord == 0) ord = a.right <=> b.right;
  // A NaN bound leaves the pair unordered, which no operator accepts.
  if (ord == std::partial_ordering::unordered) return false;
  if (ord == 0) ord = closed_name_rank(a.closed) <=> closed_name_rank(b.closed);
  return apply_ordering(ord, op);
}

// The dtype both natural dtypes fit in, when that is Int64; a refused pair is no answer.
bool common_dtype_is_int64(const Scalar& a, const Scalar& b) {
  DType da = types::scalar_natural_dtype(a);
  DType db = types::scalar_natural_dtype(b);
  if (da == db) return false;
  try {
    return types::common_dtype(std::move(da), std::move(db)).is(DTypeKind::Int64);
  } catch (const TypesError&) {
    // Such pairs fail below when they are turned into numbers.
    return false;
  }
}

[[noreturn]] void panic_copy_len(std::size_t src, std::size_t dst) {
  QV_PANIC(fmt::format("source slice length ({}) does not match destination slice length ({})", src, dst));
}

}  // namespace

bool scalar_compare(const Scalar& a, const Scalar& b, CompareOp op) {
  if (a.is(ScalarTag::Object) || b.is(ScalarTag::Object)) return compare_objects(a, b, op);

  const bool ai = a.is(ScalarTag::Interval);
  const bool bi = b.is(ScalarTag::Interval);
  if (ai && bi) return compare_intervals(a.as_interval(), b.as_interval(), op);
  if (ai || bi) {
    if (op == CompareOp::Eq) return false;
    if (op == CompareOp::Ne) return true;
    throw TypesError::non_numeric_value(types::scalar_debug(a), DTypeKind::Interval);
  }

  if (common_dtype_is_int64(a, b)) {
    const Scalar ia = types::scalar_into_dtype(a, DTypeKind::Int64);
    const Scalar ib = types::scalar_into_dtype(b, DTypeKind::Int64);
    if (ia.is(ScalarTag::Int64) && ib.is(ScalarTag::Int64)) return compare_values(ia.as_int64(), ib.as_int64(), op);
  }

  if (a.tag() == b.tag()) {
    switch (a.tag()) {
      case ScalarTag::Utf8: {
        const std::string_view x = a.as_utf8();
        const std::string_view y = b.as_utf8();
        if (op == CompareOp::Eq) return x == y;
        if (op == CompareOp::Ne) return x != y;
        return apply_ordering(bytes_cmp(x, y), op);
      }
      case ScalarTag::Bool: return compare_values(a.as_bool(), b.as_bool(), op);
      case ScalarTag::Int64: return compare_values(a.as_int64(), b.as_int64(), op);
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64: {
        const std::int64_t x = a.is(ScalarTag::Timedelta64) ? a.as_timedelta_ns() : a.as_datetime_ns();
        const std::int64_t y = b.is(ScalarTag::Timedelta64) ? b.as_timedelta_ns() : b.as_datetime_ns();
        if (x == types::kNaT || y == types::kNaT) return op == CompareOp::Ne;
        return compare_values(x, y, op);
      }
      case ScalarTag::Period: {
        // Periods of one frequency compare by ordinal (numbers would refuse them, so two
        // equal periods would not be equal); NaT answers only Ne whatever the frequencies,
        // and present periods of mixed frequencies still fail below.
        const types::PeriodValue& x = a.as_period();
        const types::PeriodValue& y = b.as_period();
        if (x.ordinal == types::kNaT || y.ordinal == types::kNaT) return op == CompareOp::Ne;
        if (!(x.freq == y.freq)) break;
        return compare_values(x.ordinal, y.ordinal, op);
      }
      default: break;
    }
  }

  // Everything else compares as numbers; the first side that is none fails the call.
  const double x = types::scalar_to_number_or_text(a);
  const double y = types::scalar_to_number_or_text(b);
  return compare_values(x, y, op);
}

std::weak_ordering scalar_sort_cmp(const Scalar& a, const Scalar& b, bool ascending) {
  const bool am = a.is_missing();
  const bool bm = b.is_missing();
  if (am || bm) {
    if (am && bm) return std::weak_ordering::equivalent;
    return bm ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  std::weak_ordering ord = std::weak_ordering::equivalent;
  bool decided = true;
  if (a.tag() == b.tag()) {
    switch (a.tag()) {
      case ScalarTag::Bool: ord = a.as_bool() <=> b.as_bool(); break;
      case ScalarTag::Float64: ord = f64_three_way(a.as_f64(), b.as_f64()); break;
      case ScalarTag::Utf8: ord = bytes_cmp(a.as_utf8(), b.as_utf8()); break;
      case ScalarTag::Int64: ord = a.as_int64() <=> b.as_int64(); break;
      case ScalarTag::Timedelta64: ord = a.as_timedelta_ns() <=> b.as_timedelta_ns(); break;
      case ScalarTag::Datetime64: ord = a.as_datetime_ns() <=> b.as_datetime_ns(); break;
      case ScalarTag::Period: ord = a.as_period().ordinal <=> b.as_period().ordinal; break;
      case ScalarTag::Object: ord = types::object_value_cmp(a.as_object(), b.as_object()); break;
      default: decided = false; break;
    }
  } else {
    decided = false;
  }
  if (!decided) {
    // Mixed kinds (and intervals) compare as numbers when both are numbers, else tie.
    const std::optional<double> x = types::scalar_to_number(a);
    const std::optional<double> y = types::scalar_to_number(b);
    if (!x || !y) return std::weak_ordering::equivalent;
    ord = f64_three_way(*x, *y);
  }
  return ascending ? ord : 0 <=> ord;
}

void radix_pass_by_byte(std::span<const RadixItem> src, std::span<RadixItem> dst, unsigned shift) {
  QV_CHECK(shift < 64, fmt::format("radix shift {} is not below 64", shift));
  std::uint64_t counts[256] = {};
  for (const RadixItem& item : src) ++counts[(item.key >> shift) & 255];
  const std::uint64_t n = src.size();
  if (std::any_of(std::begin(counts), std::end(counts), [n](std::uint64_t c) { return c == n; })) {
    if (dst.size() != src.size()) panic_copy_len(src.size(), dst.size());
    std::copy(src.begin(), src.end(), dst.begin());
    return;
  }
  if (dst.size() < src.size())
    QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", dst.size(), dst.size()));
  std::uint64_t next = 0;
  for (std::uint64_t& c : counts) {
    const std::uint64_t here = c;
    c = next;
    next += here;
  }
  for (const RadixItem& item : src) dst[counts[(item.key >> shift) & 255]++] = item;
}

void radix_bucket_sort_low48(std::vector<RadixBucket> buckets) {
  for (const RadixBucket& bucket : buckets) {
    if (bucket.data.size() != bucket.scratch.size()) panic_copy_len(bucket.data.size(), bucket.scratch.size());
    // Six byte passes ping-pong between the buffers and end back in `data`.
    for (unsigned pass = 0; pass < 6; ++pass) {
      const unsigned shift = 8 * pass;
      if (pass % 2 == 0) {
        radix_pass_by_byte(bucket.data, bucket.scratch, shift);
      } else {
        radix_pass_by_byte(bucket.scratch, bucket.data, shift);
      }
    }
  }
}

void panic_unknown_compare_op(CompareOp op) {
  QV_PANIC(fmt::format("unknown comparison operator {}", static_cast<unsigned>(op)));
}

CompareOp compare_op_swapped(CompareOp op) {
  switch (op) {
    case CompareOp::Gt: return CompareOp::Lt;
    case CompareOp::Lt: return CompareOp::Gt;
    case CompareOp::Ge: return CompareOp::Le;
    case CompareOp::Le: return CompareOp::Ge;
    case CompareOp::Eq:
    case CompareOp::Ne: return op;
  }
  panic_unknown_compare_op(op);
}

}  // namespace qv::columnar
