#include "types/index_label.h"

#include <absl/hash/hash.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "types/calendar.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/float_text.h"
#include "types/scalar_display.h"
#include "types/time_text.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

constexpr std::uint64_t kCanonicalNaNBits = 0x7ff8000000000000ULL;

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

template <class T>
int cmp3i(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Rank of a kind among kinds: numbers first, Null labels last.
int kind_rank(IndexLabelKind kind) {
  switch (kind) {
    case IndexLabelKind::Int64:
    case IndexLabelKind::Float64: return 0;
    case IndexLabelKind::Utf8: return 1;
    case IndexLabelKind::Timedelta64: return 2;
    case IndexLabelKind::Datetime64: return 3;
    case IndexLabelKind::Bool: return 4;
    case IndexLabelKind::Object: return 5;
    case IndexLabelKind::Period: return 6;
    case IndexLabelKind::Interval: return 7;
    case IndexLabelKind::Null: return 8;
  }
  return 8;
}

// NaN is one value above every number; -0.0 equals 0.0.
int f64_label_cmp(double x, double y) {
  const bool xn = std::isnan(x);
  const bool yn = std::isnan(y);
  if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
  return cmp3i(x, y);
}

// Exact comparison of an integer with a float, never rounding the integer.
int i64_f64_cmp(std::int64_t i, double x) {
  if (std::isnan(x) || x >= kTwoPow63) return -1;
  if (x < -kTwoPow63) return 1;
  const double t = std::trunc(x);
  const auto ti = static_cast<std::int64_t>(t);  // in range: -2^63 <= t < 2^63
  if (i != ti) return i < ti ? -1 : 1;
  if (x > t) return -1;
  if (x < t) return 1;
  return 0;
}

int bytes_cmp3(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return cmp3i(a.size(), b.size());
}

int ordering_to_int(std::weak_ordering c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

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

std::optional<std::int64_t> label_as_exact_i64(const IndexLabel& label) {
  if (label.is(IndexLabelKind::Int64)) return label.as_int64();
  if (label.is(IndexLabelKind::Float64)) return float_to_exact_i64(label.as_f64());
  return std::nullopt;
}

bool label_is_missing(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Null: return true;
    case IndexLabelKind::Float64: return std::isnan(label.as_f64());
    case IndexLabelKind::Timedelta64: return label.as_timedelta_ns() == kNaT;
    case IndexLabelKind::Datetime64: return label.as_datetime_ns() == kNaT;
    case IndexLabelKind::Period: return label.as_period().ordinal == kNaT;
    default: return false;
  }
}

int label_cmp(const IndexLabel& a, const IndexLabel& b) {
  const IndexLabelKind ka = a.kind();
  const IndexLabelKind kb = b.kind();
  if (ka != kb) {
    if (ka == IndexLabelKind::Int64 && kb == IndexLabelKind::Float64) return i64_f64_cmp(a.as_int64(), b.as_f64());
    if (ka == IndexLabelKind::Float64 && kb == IndexLabelKind::Int64) return -i64_f64_cmp(b.as_int64(), a.as_f64());
    return cmp3i(kind_rank(ka), kind_rank(kb));
  }
  switch (ka) {
    case IndexLabelKind::Int64: return cmp3i(a.as_int64(), b.as_int64());
    case IndexLabelKind::Utf8: return bytes_cmp3(a.as_utf8(), b.as_utf8());
    case IndexLabelKind::Timedelta64: return cmp3i(a.as_timedelta_ns(), b.as_timedelta_ns());
    case IndexLabelKind::Datetime64: return cmp3i(a.as_datetime_ns(), b.as_datetime_ns());
    case IndexLabelKind::Float64: return f64_label_cmp(a.as_f64(), b.as_f64());
    case IndexLabelKind::Bool: return cmp3i(a.as_bool(), b.as_bool());
    case IndexLabelKind::Object: return ordering_to_int(object_value_cmp(a.as_object(), b.as_object()));
    case IndexLabelKind::Period: {
      const PeriodValue& x = a.as_period();
      const PeriodValue& y = b.as_period();
      if (x.ordinal != y.ordinal) return cmp3i(x.ordinal, y.ordinal);
      if (x.freq.kind != y.freq.kind) return cmp3i(x.freq.kind, y.freq.kind);
      return x.freq.uses_anchor() ? cmp3i(x.freq.anchor, y.freq.anchor) : 0;
    }
    case IndexLabelKind::Interval: {
      const IntervalValue& x = a.as_interval();
      const IntervalValue& y = b.as_interval();
      return ordering_to_int(interval_label_cmp(x.left, x.right, x.closed, y.left, y.right, y.closed));
    }
    case IndexLabelKind::Null: return cmp3i(a.null_kind(), b.null_kind());
  }
  return 0;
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

std::string format_datetime_ns(std::int64_t ns) {
  if (ns == kNaT) return "NaT";
  const DaySplit split = split_day(ns);
  const CivilDate date = civil_from_days(split.days);
  const std::int64_t secs = split.nanos_of_day / kNanosPerSecond;
  const std::int64_t frac = split.nanos_of_day % kNanosPerSecond;
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day,
                                secs / 3600, secs / 60 % 60, secs % 60);
  if (frac != 0) {
    std::string digits = fmt::format("{:09}", frac);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  return out;
}

void label_display(const IndexLabel& label, std::string& out) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: fmt::format_to(std::back_inserter(out), "{}", label.as_int64()); return;
    case IndexLabelKind::Utf8: out += label.as_utf8(); return;
    case IndexLabelKind::Timedelta64: out += format_timedelta_ns(label.as_timedelta_ns()); return;
    case IndexLabelKind::Datetime64: out += format_datetime_ns(label.as_datetime_ns()); return;
    case IndexLabelKind::Float64: {
      const std::size_t start = out.size();
      float_display_into(out, label.as_f64());
      const std::string_view text = std::string_view(out).substr(start);
      if (text.find_first_of(".eN") == std::string_view::npos && text.find("inf") == std::string_view::npos)
        out += ".0";
      return;
    }
    case IndexLabelKind::Bool: out += label.as_bool() ? "True" : "False"; return;
    case IndexLabelKind::Object: out += object_value_display_text(label.as_object()); return;
    case IndexLabelKind::Period: period_display_into(out, label.as_period()); return;
    case IndexLabelKind::Interval: interval_display_into(out, label.as_interval()); return;
    case IndexLabelKind::Null:
      switch (label.null_kind()) {
        case NullKind::Null: out += "None"; return;
        case NullKind::NaN: out += "NaN"; return;
        case NullKind::NaT: out += "NaT"; return;
      }
      return;
  }
}

std::string label_to_string(const IndexLabel& label) {
  std::string out;
  label_display(label, out);
  return out;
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
