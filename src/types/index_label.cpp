#include "types/index_label.h"

#include <absl/hash/hash.h>
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "types/dtype.h"
#include "types/error.h"
#include "types/float_text.h"
#include "types/scalar_display.h"

namespace qv::types {

namespace {

constexpr std::uint64_t kCanonicalNaNBits = 0x7ff8000000000000ULL;
constexpr double kTwoPow63 = 9223372036854775808.0;

std::uint64_t mix(std::uint64_t x, std::uint64_t y) {
  const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

std::uint64_t load_u64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;  // little-endian host (x86-64)
}

std::uint64_t load_u32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Bits of a float with every NaN one pattern and -0.0 as 0.0.
std::uint64_t canonical_f64_bits(double x) {
  if (std::isnan(x)) return kCanonicalNaNBits;
  return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
}

void feed_kind(LabelHasher& h, IndexLabelKind kind) { h.feed(static_cast<std::uint64_t>(kind)); }

void object_cell_hash(const ObjectValue& o, LabelHasher& h);

// One list element, fed consistently with scalar_eq (IEEE floats, periods by ordinal
// and frequency, intervals by IEEE-equal bounds).
void list_element_hash(const Scalar& v, LabelHasher& h) {
  h.feed(static_cast<std::uint64_t>(v.tag()));
  switch (v.tag()) {
    case ScalarTag::Null: h.feed(static_cast<std::uint64_t>(v.null_kind())); break;
    case ScalarTag::Bool: h.feed(v.as_bool() ? 1 : 0); break;
    case ScalarTag::Int64: h.feed(static_cast<std::uint64_t>(v.as_int64())); break;
    case ScalarTag::Float64: h.feed(canonical_f64_bits(v.as_f64())); break;
    case ScalarTag::Utf8: h.feed_text(v.as_utf8()); break;
    case ScalarTag::Timedelta64: h.feed(static_cast<std::uint64_t>(v.as_timedelta_ns())); break;
    case ScalarTag::Datetime64: h.feed(static_cast<std::uint64_t>(v.as_datetime_ns())); break;
    case ScalarTag::Period: {
      const auto& p = v.as_period();
      h.feed(static_cast<std::uint64_t>(p.ordinal));
      h.feed(static_cast<std::uint64_t>(p.freq.kind));
      if (p.freq.uses_anchor()) h.feed(p.freq.anchor);
      break;
    }
    case ScalarTag::Interval: {
      const auto& i = v.as_interval();
      h.feed(canonical_f64_bits(i.left));
      h.feed(canonical_f64_bits(i.right));
      h.feed(static_cast<std::uint64_t>(i.closed));
      break;
    }
    case ScalarTag::Object: object_cell_hash(v.as_object(), h); break;
  }
}

void object_cell_hash(const ObjectValue& o, LabelHasher& h) {
  h.feed(static_cast<std::uint64_t>(o.kind()));
  switch (o.kind()) {
    case ObjectValue::Kind::List: {
      const auto& items = o.list_items();
      h.feed(items.size());
      for (const Scalar& item : items) list_element_hash(item, h);
      break;
    }
    case ObjectValue::Kind::Bytes: h.feed(label_byte_hash(o.bytes_value())); break;
    case ObjectValue::Kind::Host: h.feed(o.host().host_hash()); break;
  }
}

}  // namespace

std::uint64_t label_byte_hash(std::string_view bytes) {
  std::uint64_t s0 = 0x243f6a8885a308d3ULL;
  std::uint64_t s1 = 0x13198a2e03707344ULL;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n <= 16) {
    if (n >= 8) {
      s0 ^= load_u64(p);
      s1 ^= load_u64(p + n - 8);
    } else if (n >= 4) {
      s0 ^= load_u32(p);
      s1 ^= load_u32(p + n - 4);
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
      s0 ^= byte(0);
      s1 ^= (byte(n - 1) << 8) | byte(n / 2);
    }
  } else {
    for (std::size_t off = 0; off < n - 16; off += 16) {
      const std::uint64_t t = mix(s0 ^ load_u64(p + off), 0xa4093822299f31d0ULL ^ load_u64(p + off + 8));
      s0 = s1;
      s1 = t;
    }
    s0 ^= load_u64(p + n - 16);
    s1 ^= load_u64(p + n - 8);
  }
  return mix(s0, s1) ^ n;
}

void LabelHasher::feed_text(std::string_view bytes) {
  feed(label_byte_hash(bytes));
  feed(0xff);
}

std::optional<std::int64_t> float_to_exact_i64(double x) {
  if (!(x >= -kTwoPow63 && x < kTwoPow63)) return std::nullopt;  // NaN fails here too
  if (x - std::trunc(x) != 0.0) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

bool label_eq(const IndexLabel& a, const IndexLabel& b) {
  const IndexLabelKind ka = a.kind();
  const IndexLabelKind kb = b.kind();
  if (ka != kb) {
    if (ka == IndexLabelKind::Int64 && kb == IndexLabelKind::Float64) {
      auto i = float_to_exact_i64(b.as_f64());
      return i && *i == a.as_int64();
    }
    if (ka == IndexLabelKind::Float64 && kb == IndexLabelKind::Int64) return label_eq(b, a);
    return false;
  }
  switch (ka) {
    case IndexLabelKind::Int64: return a.as_int64() == b.as_int64();
    case IndexLabelKind::Utf8: return a.as_utf8() == b.as_utf8();
    case IndexLabelKind::Timedelta64: return a.as_timedelta_ns() == b.as_timedelta_ns();
    case IndexLabelKind::Datetime64: return a.as_datetime_ns() == b.as_datetime_ns();
    case IndexLabelKind::Float64: return canonical_f64_bits(a.as_f64()) == canonical_f64_bits(b.as_f64());
    case IndexLabelKind::Bool: return a.as_bool() == b.as_bool();
    case IndexLabelKind::Object: return object_value_eq(a.as_object(), b.as_object());
    case IndexLabelKind::Period:
      return a.as_period().ordinal == b.as_period().ordinal && a.as_period().freq == b.as_period().freq;
    case IndexLabelKind::Interval: {
      const auto& x = a.as_interval();
      const auto& y = b.as_interval();
      return x.left == y.left && x.right == y.right && x.closed == y.closed;
    }
    case IndexLabelKind::Null: return a.null_kind() == b.null_kind();
  }
  return false;
}

void label_hash(const IndexLabel& label, LabelHasher& h) {
  const IndexLabelKind kind = label.kind();
  switch (kind) {
    case IndexLabelKind::Int64:
      feed_kind(h, kind);
      h.feed(static_cast<std::uint64_t>(label.as_int64()));
      break;
    case IndexLabelKind::Utf8:
      feed_kind(h, kind);
      h.feed_text(label.as_utf8());
      break;
    case IndexLabelKind::Timedelta64:
      feed_kind(h, kind);
      h.feed(static_cast<std::uint64_t>(label.as_timedelta_ns()));
      break;
    case IndexLabelKind::Datetime64:
      feed_kind(h, kind);
      h.feed(static_cast<std::uint64_t>(label.as_datetime_ns()));
      break;
    case IndexLabelKind::Float64: {
      // An integral float hashes as the Int64 label it equals.
      if (auto i = float_to_exact_i64(label.as_f64())) {
        feed_kind(h, IndexLabelKind::Int64);
        h.feed(static_cast<std::uint64_t>(*i));
      } else {
        const std::uint64_t b = canonical_f64_bits(label.as_f64());
        feed_kind(h, kind);
        h.feed(b ^ (b >> 32));
      }
      break;
    }
    case IndexLabelKind::Bool:
      feed_kind(h, kind);
      h.feed(label.as_bool() ? 1 : 0);
      break;
    case IndexLabelKind::Object:
      feed_kind(h, kind);
      object_cell_hash(label.as_object(), h);
      break;
    case IndexLabelKind::Period: {
      const auto& p = label.as_period();
      feed_kind(h, kind);
      h.feed(static_cast<std::uint64_t>(p.ordinal));
      h.feed(static_cast<std::uint64_t>(p.freq.kind));
      if (p.freq.uses_anchor()) h.feed(p.freq.anchor);
      break;
    }
    case IndexLabelKind::Interval: {
      const auto& i = label.as_interval();
      feed_kind(h, kind);
      h.feed(i.left == 0.0 ? 0 : std::bit_cast<std::uint64_t>(i.left));
      h.feed(i.right == 0.0 ? 0 : std::bit_cast<std::uint64_t>(i.right));
      h.feed(static_cast<std::uint64_t>(i.closed));
      break;
    }
    case IndexLabelKind::Null:
      feed_kind(h, kind);
      h.feed(static_cast<std::uint64_t>(label.null_kind()));
      break;
  }
}

std::size_t IndexLabelHash::operator()(const IndexLabel& label) const {
  LabelHasher h;
  label_hash(label, h);
  // The multiplicative state is weak in its low bits; spread it for the table.
  return absl::HashOf(h.state);
}

std::string index_label_debug_fmt(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return fmt::format("Int64({})", label.as_int64());
    case IndexLabelKind::Utf8: return fmt::format("Utf8({})", debug_quoted_text(label.as_utf8()));
    case IndexLabelKind::Timedelta64: return fmt::format("Timedelta64({})", label.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return fmt::format("Datetime64({})", label.as_datetime_ns());
    case IndexLabelKind::Float64: return fmt::format("Float64(OrderedF64({}))", float_debug_text(label.as_f64()));
    case IndexLabelKind::Bool: return label.as_bool() ? "Bool(true)" : "Bool(false)";
    case IndexLabelKind::Object: return fmt::format("Object({})", object_cell_display(label.as_object()));
    case IndexLabelKind::Period:
      return fmt::format("Period(Period {{ ordinal: {}, freq: {} }})", label.as_period().ordinal,
                         period_freq_debug(label.as_period().freq));
    case IndexLabelKind::Interval: {
      const auto& i = label.as_interval();
      return fmt::format("Interval(Interval {{ left: {}, right: {}, closed: {}, subtype: {} }})",
                         float_debug_text(i.left), float_debug_text(i.right), interval_closed_debug(i.closed),
                         interval_subtype_debug(i.subtype));
    }
    case IndexLabelKind::Null: return fmt::format("Null({})", null_kind_name(label.null_kind()));
  }
  return {};
}

IndexLabel scalar_to_index_label(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: throw qv::CompatibilityRejected("set_index does not support missing label values");
    case ScalarTag::Bool: return IndexLabel::boolean(value.as_bool());
    case ScalarTag::Int64: return IndexLabel::int64(value.as_int64());
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      return IndexLabel::float64(x == 0.0 ? 0.0 : x);
    }
    case ScalarTag::Utf8: return IndexLabel::utf8(value.as_utf8());
    case ScalarTag::Timedelta64: return IndexLabel::timedelta64(value.as_timedelta_ns());
    case ScalarTag::Datetime64: return IndexLabel::datetime64(value.as_datetime_ns());
    case ScalarTag::Period: return IndexLabel::period(value.as_period());
    case ScalarTag::Interval: return IndexLabel::interval(value.as_interval());
    case ScalarTag::Object: return IndexLabel::object(value.as_object());
  }
  return IndexLabel();
}

}  // namespace qv::types
