#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>

#include "types/float_text.h"
#include "types/scalar_display.h"
#include "types/scalar_text.h"
#include "types/time_text.h"

namespace qv::types {

std::string scalar_cast_text(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      switch (value.null_kind()) {
        case NullKind::NaN: return "nan";
        case NullKind::NaT: return "NaT";
        case NullKind::Null: break;
      }
      return "None";
    case ScalarTag::Bool: return value.as_bool() ? "True" : "False";
    case ScalarTag::Int64: return fmt::format("{}", value.as_int64());
    case ScalarTag::Float64: return format_float(value.as_f64());
    case ScalarTag::Utf8: return value.as_utf8();
    case ScalarTag::Timedelta64: return format_timedelta_ns(value.as_timedelta_ns());
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == kNaT) return "NaT";
      return timestamp_default_text(value.as_datetime_ns());
    case ScalarTag::Period: return format_period_text(value.as_period());
    case ScalarTag::Interval: return interval_display(value.as_interval());
    case ScalarTag::Object: return object_cell_display(value.as_object());
  }
  return "None";
}

std::string scalar_to_text(const Scalar& value) { return scalar_cast_text(value); }

std::string sparse_dtype_text(const SparseDTypeRecord& sparse) {
  return fmt::format("Sparse[{}, {}]", dtype_name(sparse.dtype), scalar_to_text(sparse.fill_value));
}

namespace {

// Kind and value of a non-missing scalar; texts are borrowed from the scalars (or from
// the display texts kept beside the set for objects).
struct DistinctKey {
  ScalarTag tag;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint8_t c = 0;
  std::string_view text;

  friend bool operator==(const DistinctKey&, const DistinctKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const DistinctKey& k) {
    return H::combine(std::move(h), k.tag, k.a, k.b, k.c, k.text);
  }
};

std::uint64_t float_key_bits(double x) { return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x); }

}  // namespace

Scalar scalar_distinct_count(std::span<const Scalar> values) {
  absl::flat_hash_set<DistinctKey> keys;
  std::deque<std::string> object_texts;  // stable addresses for the borrowed views
  for (const Scalar& v : values) {
    DistinctKey key{v.tag(), 0, 0, 0, {}};
    switch (v.tag()) {
      case ScalarTag::Null: continue;
      case ScalarTag::Bool: key.a = v.as_bool() ? 1 : 0; break;
      case ScalarTag::Int64: key.a = static_cast<std::uint64_t>(v.as_int64()); break;
      case ScalarTag::Float64:
        if (std::isnan(v.as_f64())) continue;
        key.a = float_key_bits(v.as_f64());
        break;
      case ScalarTag::Utf8: key.text = v.as_utf8(); break;
      case ScalarTag::Timedelta64:
        if (v.as_timedelta_ns() == kNaT) continue;
        key.a = static_cast<std::uint64_t>(v.as_timedelta_ns());
        break;
      case ScalarTag::Datetime64:
        if (v.as_datetime_ns() == kNaT) continue;
        key.a = static_cast<std::uint64_t>(v.as_datetime_ns());
        break;
      case ScalarTag::Period: {
        const PeriodValue& p = v.as_period();
        if (p.ordinal == kNaT) continue;
        key.a = static_cast<std::uint64_t>(p.ordinal);
        key.b = static_cast<std::uint64_t>(p.freq.kind);
        key.c = p.freq.uses_anchor() ? p.freq.anchor : 0;  // anchors of other kinds mean nothing
        break;
      }
      case ScalarTag::Interval: {
        const IntervalValue& iv = v.as_interval();
        key.a = float_key_bits(iv.left);
        key.b = float_key_bits(iv.right);
        key.c = static_cast<std::uint8_t>(iv.closed);
        break;
      }
      case ScalarTag::Object:
        key.text = object_texts.emplace_back(object_cell_display(v.as_object()));
        break;
    }
    keys.insert(key);
  }
  return Scalar::int64(static_cast<std::int64_t>(keys.size()));
}

}  // namespace qv::types
