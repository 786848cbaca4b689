#include "python/convert/label_hash.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "python/convert/host_object_py.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {

using types::IndexLabel;
using types::IndexLabelKind;
using types::ObjectValue;

constexpr std::uint64_t kCanonicalNaN = 0x7FF8000000000000ULL;

// Appends the fed bytes; integers as 8 little-endian bytes.
struct ByteSink {
  std::string& out;
  void u8(std::uint8_t b) { out.push_back(static_cast<char>(b)); }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void bytes(std::string_view s) { out.append(s); }
};

struct AbslSink {
  absl::HashState state;
  void u8(std::uint8_t b) { state = absl::HashState::combine(std::move(state), b); }
  void u64(std::uint64_t v) { state = absl::HashState::combine(std::move(state), v); }
  void bytes(std::string_view s) {
    state = absl::HashState::combine_contiguous(
        std::move(state), reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
};

template <class Sink>
void feed_kind(Sink& sink, IndexLabelKind kind) {
  sink.u64(static_cast<std::uint64_t>(kind));
}

template <class Sink>
void feed_int(Sink& sink, std::int64_t v) {
  sink.u8(0);
  sink.u64(static_cast<std::uint64_t>(v));
}

std::uint64_t zero_as_zero_bits(double x) { return x == 0.0 ? 0 : std::bit_cast<std::uint64_t>(x); }

template <class Sink>
void feed_object(Sink& sink, const ObjectValue& o) {
  switch (o.kind()) {
    case ObjectValue::Kind::List:
      sink.u8(0);
      for (const types::Scalar& item : o.list_items()) {
        sink.bytes(types::scalar_to_string(item));
        sink.u8(0xFF);
      }
      break;
    case ObjectValue::Kind::Bytes: {
      const std::string& b = o.bytes_value();
      sink.u8(2);
      sink.u64(b.size());
      sink.bytes(b);
      break;
    }
    case ObjectValue::Kind::Host: {
      sink.u8(1);
      const types::HostObject& host = o.host();
      if (const PyHostObject* py = as_py_host(host)) {
        if (auto h = py->python_hash()) {
          sink.u64(static_cast<std::uint64_t>(*h));
        } else {
          // Unhashable objects are keys through their repr text.
          sink.bytes(py->host_repr());
          sink.u8(0xFF);
        }
      } else {
        sink.u64(host.host_hash());
      }
      break;
    }
  }
}

template <class Sink>
void feed_label(Sink& sink, const IndexLabel& label) {
  const IndexLabelKind kind = label.kind();
  switch (kind) {
    case IndexLabelKind::Int64: feed_int(sink, label.as_int64()); return;
    case IndexLabelKind::Float64: {
      const double x = label.as_f64();
      // A whole float is the integer label it equals (0.0 and -0.0 both give 0).
      if (auto i = types::float_to_exact_i64(x)) {
        feed_int(sink, *i);
        return;
      }
      const std::uint64_t b = x != x ? kCanonicalNaN : std::bit_cast<std::uint64_t>(x);
      feed_kind(sink, kind);
      sink.u64(b ^ (b >> 32));
      return;
    }
    case IndexLabelKind::Utf8:
      feed_kind(sink, kind);
      sink.bytes(label.as_utf8());
      sink.u8(0xFF);
      return;
    case IndexLabelKind::Timedelta64:
      feed_kind(sink, kind);
      sink.u64(static_cast<std::uint64_t>(label.as_timedelta_ns()));
      return;
    case IndexLabelKind::Datetime64:
      feed_kind(sink, kind);
      sink.u64(static_cast<std::uint64_t>(label.as_datetime_ns()));
      return;
    case IndexLabelKind::Bool:
      feed_kind(sink, kind);
      sink.u8(label.as_bool() ? 1 : 0);
      return;
    case IndexLabelKind::Object:
      feed_kind(sink, kind);
      feed_object(sink, label.as_object());
      return;
    case IndexLabelKind::Period: {
      const types::PeriodValue& p = label.as_period();
      feed_kind(sink, kind);
      sink.u64(static_cast<std::uint64_t>(p.ordinal));
      sink.u64(static_cast<std::uint64_t>(p.freq.kind));
      if (p.freq.uses_anchor()) sink.u8(p.freq.anchor);
      return;
    }
    case IndexLabelKind::Interval: {
      const types::IntervalValue& i = label.as_interval();
      feed_kind(sink, kind);
      sink.u64(zero_as_zero_bits(i.left));
      sink.u64(zero_as_zero_bits(i.right));
      sink.u64(static_cast<std::uint64_t>(i.closed));
      return;
    }
    case IndexLabelKind::Null:
      feed_kind(sink, kind);
      sink.u64(static_cast<std::uint64_t>(label.null_kind()));
      return;
  }
}

struct LabelRef {
  const IndexLabel& label;
  template <class H>
  friend H AbslHashValue(H h, const LabelRef& ref) {
    AbslSink sink{absl::HashState::Create(&h)};
    feed_label(sink, ref.label);
    return h;
  }
};

}  // namespace

absl::HashState index_label_hash(absl::HashState state, const IndexLabel& label) {
  AbslSink sink{std::move(state)};
  feed_label(sink, label);
  return std::move(sink.state);
}

void index_label_bytes(const IndexLabel& label, std::string& out) {
  ByteSink sink{out};
  feed_label(sink, label);
}

bool py_label_eq(const IndexLabel& a, const IndexLabel& b) {
  // The engine's label equality already compares Int64 with Float64 exactly.
  return types::label_eq(a, b);
}

std::size_t PyLabelHash::operator()(const IndexLabel& label) const {
  return absl::HashOf(LabelRef{label});
}

}  // namespace qv::py
