// Value-level operations of Scalar: missing rule, equalities, orders, canonical keys
// and debug text.
#include "types/scalar.h"

#include <absl/hash/hash.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "types/dtype.h"
#include "types/float_text.h"
#include "types/scalar_convert.h"
#include "types/scalar_display.h"

namespace qv::types {

namespace {

constexpr std::weak_ordering to_weak(std::strong_ordering o) {
  return o < 0 ? std::weak_ordering::less : o > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

template <class T>
std::weak_ordering cmp3(T a, T b) {
  return a < b ? std::weak_ordering::less : b < a ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// Less / greater as IEEE says; equal otherwise, a NaN included.
std::weak_ordering f64_loose_cmp(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::partial_ordering f64_partial(double a, double b) { return a <=> b; }

std::weak_ordering bytes_cmp(std::string_view a, std::string_view b) { return to_weak(a.compare(b) <=> 0); }

// Rank of a tag by the byte order of its variant name: Bool < Datetime64 < Float64 <
// Int64 < Interval < Null < Object < Period < Timedelta64 < Utf8.
int variant_name_rank(ScalarTag tag) {
  static constexpr int kRank[] = {
      5,  // Null
      0,  // Bool
      3,  // Int64
      2,  // Float64
      9,  // Utf8
      8,  // Timedelta64
      1,  // Datetime64
      7,  // Period
      4,  // Interval
      6,  // Object
  };
  return kRank[static_cast<int>(tag)];
}

const char* scalar_variant_name(ScalarTag tag) {
  static const char* const kNames[] = {"Null",        "Bool",       "Int64",  "Float64",  "Utf8",
                                       "Timedelta64", "Datetime64", "Period", "Interval", "Object"};
  return kNames[static_cast<int>(tag)];
}

// IEEE total order key of a float: negative NaNs below -inf, positive NaNs above +inf.
std::int64_t total_order_key(double x) {
  auto bits = std::bit_cast<std::int64_t>(x);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

double canonical_zero(double x) { return x == 0.0 ? 0.0 : x; }

std::uint64_t f64_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Hash of an Object payload, consistent with object_value_eq.
std::uint64_t object_value_hash(const ObjectValue& o) {
  switch (o.kind()) {
    case ObjectValue::Kind::List: {
      const auto& items = o.list_items();
      std::uint64_t h = absl::HashOf(std::uint8_t{0}, items.size());
      for (const Scalar& item : items) h = absl::HashOf(h, hash_label(scalar_key(item)));
      return h;
    }
    case ObjectValue::Kind::Bytes:
      return absl::HashOf(std::uint8_t{1}, std::string_view(o.bytes_value()));
    case ObjectValue::Kind::Host:
      return absl::HashOf(std::uint8_t{2}, o.host().host_hash());
  }
  return 0;
}

}  // namespace

bool Scalar::is_missing() const {
  switch (tag()) {
    case ScalarTag::Null: return true;
    case ScalarTag::Float64: return std::isnan(as_f64());
    case ScalarTag::Timedelta64: return as_timedelta_ns() == kNaT;
    case ScalarTag::Datetime64: return as_datetime_ns() == kNaT;
    case ScalarTag::Period: return as_period().ordinal == kNaT;
    default: return false;
  }
}

// ---- constructors and copies ----

std::vector<Scalar> f64s_to_scalars(std::vector<double> values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (double x : values) out.push_back(std::isnan(x) ? Scalar::null(NullKind::NaN) : Scalar::float64(x));
  return out;
}

std::vector<const Scalar*> non_missing_scalar_refs(const std::vector<Scalar>& values) {
  std::vector<const Scalar*> out;
  out.reserve(values.size());
  for (const Scalar& v : values)
    if (!v.is_missing()) out.push_back(&v);
  return out;
}

std::vector<PeriodValue> period_sequence(PeriodValue start, std::uint64_t count) {
  std::vector<PeriodValue> out;
  out.reserve(count);
  std::int64_t ordinal = start.ordinal;
  for (std::uint64_t i = 0; i < count; ++i) {
    out.push_back(PeriodValue{ordinal, start.freq});
    if (ordinal != std::numeric_limits<std::int64_t>::max()) ++ordinal;
  }
  return out;
}

// ---- equality ----

bool scalar_eq(const Scalar& a, const Scalar& b) {
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ScalarTag::Null: return a.null_kind() == b.null_kind();
    case ScalarTag::Bool: return a.as_bool() == b.as_bool();
    case ScalarTag::Int64: return a.as_int64() == b.as_int64();
    case ScalarTag::Float64: return a.as_f64() == b.as_f64();
    case ScalarTag::Utf8: return a.as_utf8() == b.as_utf8();
    case ScalarTag::Timedelta64: return a.as_timedelta_ns() == b.as_timedelta_ns();
    case ScalarTag::Datetime64: return a.as_datetime_ns() == b.as_datetime_ns();
    case ScalarTag::Period:
      return a.as_period().ordinal == b.as_period().ordinal && a.as_period().freq == b.as_period().freq;
    case ScalarTag::Interval: {
      const auto& x = a.as_interval();
      const auto& y = b.as_interval();
      return x.left == y.left && x.right == y.right && x.closed == y.closed;
    }
    case ScalarTag::Object: return object_value_eq(a.as_object(), b.as_object());
  }
  return false;
}

bool object_value_eq(const ObjectValue& a, const ObjectValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ObjectValue::Kind::List: {
      const auto& x = a.list_items();
      const auto& y = b.list_items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!scalar_eq(x[i], y[i])) return false;
      return true;
    }
    case ObjectValue::Kind::Bytes:
      return a.same_block(b) || a.bytes_value() == b.bytes_value();
    case ObjectValue::Kind::Host:
      return a.same_block(b) || a.host().host_eq(b.host());
  }
  return false;
}

bool object_value_eq_scalar(const ObjectValue& payload, const Scalar& value) {
  return payload.kind() == ObjectValue::Kind::Host && payload.host().host_eq_scalar(value);
}

bool scalar_equal_values(const Scalar& a, const Scalar& b) {
  const bool a_missing = a.is_missing();
  const bool b_missing = b.is_missing();
  if (a_missing) return b_missing;
  if (b_missing) return false;
  if (a.is(ScalarTag::Float64) && b.is(ScalarTag::Float64)) {
    const double x = a.as_f64();
    const double y = b.as_f64();
    if (x == y) return true;
    const double d = std::fabs(x - y);
    const double m = std::max(std::fabs(x), std::fabs(y));
    if (m == 0.0) return d < 2.220446049250313e-16;
    return d / m < 1e-14;
  }
  if (a.is(ScalarTag::Interval) && b.is(ScalarTag::Interval)) {
    const auto& x = a.as_interval();
    const auto& y = b.as_interval();
    return x.left == y.left && x.right == y.right && x.closed == y.closed && x.subtype == y.subtype;
  }
  return scalar_eq(a, b);
}

// ---- orders ----

std::weak_ordering scalar_total_cmp(const Scalar& a, const Scalar& b) {
  const ScalarTag ta = a.tag();
  const ScalarTag tb = b.tag();
  if (ta == tb) {
    switch (ta) {
      case ScalarTag::Null: return cmp3(a.null_kind(), b.null_kind());
      case ScalarTag::Bool: return cmp3(a.as_bool(), b.as_bool());
      case ScalarTag::Int64: return cmp3(a.as_int64(), b.as_int64());
      case ScalarTag::Float64: return f64_loose_cmp(a.as_f64(), b.as_f64());
      case ScalarTag::Utf8: return bytes_cmp(a.as_utf8(), b.as_utf8());
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64:
      case ScalarTag::Period: {
        const std::int64_t x = ta == ScalarTag::Timedelta64   ? a.as_timedelta_ns()
                               : ta == ScalarTag::Datetime64 ? a.as_datetime_ns()
                                                             : a.as_period().ordinal;
        const std::int64_t y = ta == ScalarTag::Timedelta64   ? b.as_timedelta_ns()
                               : ta == ScalarTag::Datetime64 ? b.as_datetime_ns()
                                                             : b.as_period().ordinal;
        if (x == kNaT || y == kNaT) return std::weak_ordering::equivalent;
        return cmp3(x, y);
      }
      case ScalarTag::Interval: {
        const auto& x = a.as_interval();
        const auto& y = b.as_interval();
        if (auto c = f64_loose_cmp(x.left, y.left); c != 0) return c;
        if (auto c = f64_loose_cmp(x.right, y.right); c != 0) return c;
        return cmp3(x.closed, y.closed);
      }
      case ScalarTag::Object: return object_value_cmp(a.as_object(), b.as_object());
    }
  }
  if (ta == ScalarTag::Int64 && tb == ScalarTag::Float64)
    return f64_loose_cmp(static_cast<double>(a.as_int64()), b.as_f64());
  if (ta == ScalarTag::Float64 && tb == ScalarTag::Int64)
    return f64_loose_cmp(a.as_f64(), static_cast<double>(b.as_int64()));
  return cmp3(variant_name_rank(ta), variant_name_rank(tb));
}

std::partial_ordering scalar_partial_order(const Scalar& a, const Scalar& b) {
  const ScalarTag ta = a.tag();
  const ScalarTag tb = b.tag();
  auto x = scalar_to_number(a);
  auto y = scalar_to_number(b);
  if (x && y) return f64_partial(*x, *y);
  if (ta != tb) return std::partial_ordering::unordered;
  switch (ta) {
    case ScalarTag::Utf8: return bytes_cmp(a.as_utf8(), b.as_utf8());
    case ScalarTag::Timedelta64: return a.as_timedelta_ns() <=> b.as_timedelta_ns();
    case ScalarTag::Datetime64: return a.as_datetime_ns() <=> b.as_datetime_ns();
    case ScalarTag::Period:
      if (!(a.as_period().freq == b.as_period().freq)) return std::partial_ordering::unordered;
      return a.as_period().ordinal <=> b.as_period().ordinal;
    case ScalarTag::Interval: {
      const auto left = f64_partial(a.as_interval().left, b.as_interval().left);
      const auto right = f64_partial(a.as_interval().right, b.as_interval().right);
      if (left == std::partial_ordering::unordered || right == std::partial_ordering::unordered)
        return std::partial_ordering::unordered;
      return left != 0 ? left : right;
    }
    case ScalarTag::Object: return object_value_partial_cmp(a.as_object(), b.as_object());
    default: return std::partial_ordering::unordered;
  }
}

std::partial_ordering object_value_partial_cmp(const ObjectValue& a, const ObjectValue& b) {
  if (a.kind() != b.kind()) return std::partial_ordering::unordered;
  switch (a.kind()) {
    case ObjectValue::Kind::Bytes: return bytes_cmp(a.bytes_value(), b.bytes_value());
    case ObjectValue::Kind::Host:
      if (a.same_block(b) || a.host().host_eq(b.host())) return std::partial_ordering::equivalent;
      return a.host().host_cmp(b.host());
    case ObjectValue::Kind::List: {
      const auto& x = a.list_items();
      const auto& y = b.list_items();
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        if (scalar_eq(x[i], y[i])) continue;
        const auto c = scalar_partial_order(x[i], y[i]);
        if (c != std::partial_ordering::equivalent) return c;
      }
      return x.size() <=> y.size();
    }
  }
  return std::partial_ordering::unordered;
}

std::weak_ordering object_value_cmp(const ObjectValue& a, const ObjectValue& b) {
  if (object_value_eq(a, b)) return std::weak_ordering::equivalent;
  const auto partial = object_value_partial_cmp(a, b);
  if (partial == std::partial_ordering::less) return std::weak_ordering::less;
  if (partial == std::partial_ordering::greater) return std::weak_ordering::greater;
  std::weak_ordering c = a.kind() == b.kind() ? bytes_cmp(object_cell_display(a), object_cell_display(b))
                                              : cmp3(a.kind(), b.kind());
  if (c != 0) return c;
  // Same text, different blocks: block addresses keep the order total for the process.
  return cmp3(reinterpret_cast<std::uintptr_t>(a.block_identity()),
              reinterpret_cast<std::uintptr_t>(b.block_identity()));
}

std::weak_ordering interval_label_cmp(double a_left, double a_right, IntervalClosed a_closed, double b_left,
                                      double b_right, IntervalClosed b_closed) {
  if (auto c = cmp3(total_order_key(canonical_zero(a_left)), total_order_key(canonical_zero(b_left))); c != 0)
    return c;
  if (auto c = cmp3(total_order_key(canonical_zero(a_right)), total_order_key(canonical_zero(b_right))); c != 0)
    return c;
  return cmp3(a_closed, b_closed);
}

// ---- canonical keys ----

ScalarKey scalar_key(const Scalar& value) {
  ScalarKey k;
  k.tag = value.tag();
  switch (value.tag()) {
    case ScalarTag::Null: k.byte = static_cast<std::uint8_t>(value.null_kind()); break;
    case ScalarTag::Bool: k.byte = value.as_bool() ? 1 : 0; break;
    case ScalarTag::Int64: k.word = static_cast<std::uint64_t>(value.as_int64()); break;
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (std::isnan(x)) {
        k.tag = ScalarTag::Null;
        k.byte = static_cast<std::uint8_t>(NullKind::NaN);
      } else {
        k.word = f64_bits(canonical_zero(x));
      }
      break;
    }
    case ScalarTag::Utf8: k.text = value.as_utf8(); break;
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
    case ScalarTag::Period: {
      const std::int64_t v = value.is(ScalarTag::Timedelta64)  ? value.as_timedelta_ns()
                             : value.is(ScalarTag::Datetime64) ? value.as_datetime_ns()
                                                               : value.as_period().ordinal;
      if (v == kNaT) {
        k.tag = ScalarTag::Null;
        k.byte = static_cast<std::uint8_t>(NullKind::NaT);
      } else {
        k.word = static_cast<std::uint64_t>(v);
        if (value.is(ScalarTag::Period)) {
          // A monthly and a daily period of one ordinal are different values.
          const PeriodFreq f = value.as_period().freq;
          k.word2 = static_cast<std::uint64_t>(f.kind) << 8 | (f.uses_anchor() ? f.anchor : 0);
        }
      }
      break;
    }
    case ScalarTag::Interval: {
      const auto& i = value.as_interval();
      k.word = f64_bits(i.left);
      k.word2 = f64_bits(i.right);
      k.byte = static_cast<std::uint8_t>(i.closed);
      break;
    }
    case ScalarTag::Object: k.object = &value.as_object(); break;
  }
  return k;
}

bool operator==(const ScalarKey& a, const ScalarKey& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case ScalarTag::Null:
    case ScalarTag::Bool: return a.byte == b.byte;
    case ScalarTag::Utf8: return a.text == b.text;
    case ScalarTag::Interval: return a.word == b.word && a.word2 == b.word2 && a.byte == b.byte;
    case ScalarTag::Period: return a.word == b.word && a.word2 == b.word2;
    case ScalarTag::Object: return object_value_eq(*a.object, *b.object);
    default: return a.word == b.word;
  }
}

std::uint64_t hash_label(const ScalarKey& key) {
  const auto tag = static_cast<std::uint8_t>(key.tag);
  switch (key.tag) {
    case ScalarTag::Null:
    case ScalarTag::Bool: return absl::HashOf(tag, key.byte);
    case ScalarTag::Utf8: return absl::HashOf(tag, key.text);
    case ScalarTag::Interval: {
      // Bounds as ±0.0 hash alike so that keys read from structurally equal list
      // elements (IEEE-equal bounds) agree; equality stays on the exact bits.
      const auto left = f64_bits(canonical_zero(std::bit_cast<double>(key.word)));
      const auto right = f64_bits(canonical_zero(std::bit_cast<double>(key.word2)));
      return absl::HashOf(tag, left, right, key.byte);
    }
    case ScalarTag::Object: return absl::HashOf(tag, object_value_hash(*key.object));
    case ScalarTag::Period: return absl::HashOf(tag, key.word, key.word2);
    default: return absl::HashOf(tag, key.word);
  }
}

// ---- debug text ----

std::string scalar_debug(const Scalar& value) {
  const char* name = scalar_variant_name(value.tag());
  switch (value.tag()) {
    case ScalarTag::Null: return fmt::format("{}({})", name, null_kind_name(value.null_kind()));
    case ScalarTag::Bool: return fmt::format("{}({})", name, value.as_bool() ? "true" : "false");
    case ScalarTag::Int64: return fmt::format("{}({})", name, value.as_int64());
    case ScalarTag::Float64: return fmt::format("{}({})", name, float_debug_text(value.as_f64()));
    case ScalarTag::Utf8: return fmt::format("{}({})", name, debug_quoted_text(value.as_utf8()));
    case ScalarTag::Timedelta64: return fmt::format("{}({})", name, value.as_timedelta_ns());
    case ScalarTag::Datetime64: return fmt::format("{}({})", name, value.as_datetime_ns());
    case ScalarTag::Period:
      return fmt::format("Period(Period {{ ordinal: {}, freq: {} }})", value.as_period().ordinal,
                         period_freq_debug(value.as_period().freq));
    case ScalarTag::Interval: {
      const auto& i = value.as_interval();
      return fmt::format("Interval(Interval {{ left: {}, right: {}, closed: {}, subtype: {} }})",
                         float_debug_text(i.left), float_debug_text(i.right), interval_closed_debug(i.closed),
                         interval_subtype_debug(i.subtype));
    }
    case ScalarTag::Object: return fmt::format("{}({})", name, object_cell_display(value.as_object()));
  }
  return name;
}

}  // namespace qv::types
