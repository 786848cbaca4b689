#include "frame/select/needle_set.h"

#include <bit>
#include <cmath>
#include <optional>

#include "frame/model/label_hash.h"

namespace qv::frame {

namespace {
namespace needle_set_local {

using types::NullKind;
using types::Scalar;
using types::ScalarTag;

// Integral floats inside [-2^63, 2^63): 2^63 itself is no int64.
constexpr double kNsTwoPow63 = 9223372036854775808.0;

std::optional<std::int64_t> ns_integral_value(double x) {
  if (!std::isfinite(x) || x != std::trunc(x) || x < -kNsTwoPow63 || x >= kNsTwoPow63) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

}  // namespace needle_set_local
}  // namespace

using namespace needle_set_local;

std::size_t NeedleTextHash::operator()(std::string_view s) const {
  return static_cast<std::size_t>(hash_text_bytes(s));
}

PeriodNeedle period_needle(const types::PeriodValue& p) {
  return PeriodNeedle{p.ordinal, static_cast<std::uint8_t>(p.freq.kind), p.freq.uses_anchor() ? p.freq.anchor : std::uint8_t{0}};
}

std::size_t PeriodNeedleHash::operator()(const PeriodNeedle& p) const {
  const std::uint64_t freq = (std::uint64_t{p.kind} << 8) | p.anchor;
  return static_cast<std::size_t>(splitmix64_mix(static_cast<std::uint64_t>(p.ordinal) ^ splitmix64_mix(freq)));
}

std::size_t IntervalNeedleHash::operator()(const IntervalNeedle& i) const {
  std::uint64_t h = splitmix64_mix(i.left);
  h = splitmix64_mix(h ^ i.right);
  return static_cast<std::size_t>(splitmix64_mix(h ^ i.closed));
}

std::size_t ObjectNeedleHash::operator()(const types::ObjectValue& o) const {
  KeyHasher h;
  object_value_hash(o, h);
  return static_cast<std::size_t>(h.finish());
}

bool ObjectNeedleEq::operator()(const types::ObjectValue& a, const types::ObjectValue& b) const {
  return a.same_block(b) || types::object_value_eq(a, b);
}

NeedleSet needle_set_from_scalars(std::span<const types::Scalar> needles) {
  NeedleSet set;
  for (const Scalar& n : needles) {
    switch (n.tag()) {
      case ScalarTag::Null: set.missing_kinds.insert(n.null_kind()); break;
      case ScalarTag::Bool: set.bools.insert(n.as_bool()); break;
      case ScalarTag::Int64: set.int64.insert(n.as_int64()); break;
      case ScalarTag::Float64:
        if (std::isnan(n.as_f64())) {
          set.missing_kinds.insert(NullKind::NaN);
        } else {
          set.float64.insert(canonical_f64_key(n.as_f64()));
        }
        break;
      case ScalarTag::Utf8: set.texts.insert(n.as_utf8()); break;
      case ScalarTag::Timedelta64:
        if (n.as_timedelta_ns() == types::kNaT) {
          set.missing_kinds.insert(NullKind::NaT);
        } else {
          set.timedeltas.insert(n.as_timedelta_ns());
        }
        break;
      case ScalarTag::Datetime64:
        if (n.as_datetime_ns() == types::kNaT) {
          set.missing_kinds.insert(NullKind::NaT);
        } else {
          set.datetimes.insert(n.as_datetime_ns());
        }
        break;
      case ScalarTag::Period:
        if (n.as_period().ordinal == types::kNaT) {
          set.missing_kinds.insert(NullKind::NaT);
        } else {
          set.periods.insert(period_needle(n.as_period()));
        }
        break;
      case ScalarTag::Interval: {
        const types::IntervalValue& i = n.as_interval();
        set.intervals.insert(IntervalNeedle{std::bit_cast<std::uint64_t>(i.left), std::bit_cast<std::uint64_t>(i.right),
                                            static_cast<std::uint8_t>(i.closed)});
        break;
      }
      case ScalarTag::Object: set.objects.insert(n.as_object()); break;
    }
  }
  return set;
}

bool needle_set_contains_f64(const NeedleSet& set, double x) {
  if (set.float64.contains(canonical_f64_key(x))) return true;
  if (!set.int64.empty()) {
    if (const auto n = ns_integral_value(x); n && set.int64.contains(*n)) return true;
  }
  if (!set.bools.empty() && (x == 0.0 || x == 1.0)) return set.bools.contains(x == 1.0);
  return false;
}

bool needle_set_contains(const NeedleSet& set, const types::Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: return set.missing_kinds.contains(value.null_kind());
    case ScalarTag::Bool: {
      const bool b = value.as_bool();
      return set.bools.contains(b) || set.int64.contains(b ? 1 : 0) ||
             set.float64.contains(canonical_f64_key(b ? 1.0 : 0.0));
    }
    case ScalarTag::Int64: {
      const std::int64_t n = value.as_int64();
      if (set.int64.contains(n)) return true;
      if (set.float64.contains(canonical_f64_key(static_cast<double>(n)))) return true;
      return (n == 0 || n == 1) && set.bools.contains(n == 1);
    }
    case ScalarTag::Float64:
      if (std::isnan(value.as_f64())) return set.missing_kinds.contains(NullKind::NaN);
      return needle_set_contains_f64(set, value.as_f64());
    case ScalarTag::Utf8: return set.texts.contains(std::string_view(value.as_utf8()));
    case ScalarTag::Timedelta64:
      if (value.as_timedelta_ns() == types::kNaT) return set.missing_kinds.contains(NullKind::NaT);
      return set.timedeltas.contains(value.as_timedelta_ns());
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == types::kNaT) return set.missing_kinds.contains(NullKind::NaT);
      return set.datetimes.contains(value.as_datetime_ns());
    case ScalarTag::Period:
      if (value.as_period().ordinal == types::kNaT) return set.missing_kinds.contains(NullKind::NaT);
      return set.periods.contains(period_needle(value.as_period()));
    case ScalarTag::Interval: {
      const types::IntervalValue& i = value.as_interval();
      return set.intervals.contains(IntervalNeedle{std::bit_cast<std::uint64_t>(i.left),
                                                   std::bit_cast<std::uint64_t>(i.right),
                                                   static_cast<std::uint8_t>(i.closed)});
    }
    case ScalarTag::Object: return !set.objects.empty() && set.objects.contains(value.as_object());
  }
  return false;
}

}  // namespace qv::frame
