#include "frame/binary/fingerprint.h"

// The one-shot SHA-256 functions, not EVP: EVP's provider and configuration machinery
// would add megabytes of static libcrypto to the module for one digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cmath>
#include <cstring>
#include <new>

#include "types/error.h"
#include "types/float_text.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;
using types::NullKind;
using types::ObjectValue;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace fingerprint_local {

constexpr const char* kDigestFailed = "SHA-256 digest failed";
constexpr char kHexDigits[] = "0123456789abcdef";

// The written path's sink: the same calls as Sha256, appending to a string.
struct TextSink {
  std::string& out;
  void update(std::string_view bytes) { out.append(bytes); }
  void update(char c) { out.push_back(c); }
};

template <class Sink>
void put_i64(Sink& sink, std::int64_t v) {
  // At most 20 digits: the magnitude of INT64_MIN, taken unsigned, has 19.
  char buf[21];
  char* end = buf + sizeof buf;
  char* p = end;
  std::uint64_t m = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) *--p = '-';
  sink.update(std::string_view(p, static_cast<std::size_t>(end - p)));
}

template <class Sink>
void put_zeros(Sink& sink, int count) {
  for (int i = 0; i < count; ++i) sink.update('0');
}

// Shortest round-trip digits laid out as 0.d1..dn x 10^p prescribes: plain up to 16
// integer digits, "0.000ddd" down to p = -4, scientific beyond.
template <class Sink>
void put_number(Sink& sink, double x) {
  if (!std::isfinite(x)) {
    sink.update("null");
    return;
  }
  if (std::signbit(x)) sink.update('-');
  if (x == 0.0) {
    sink.update("0.0");
    return;
  }
  const types::ShortestDigits d = types::shortest_digits(x);
  const int n = d.count;
  const int p = d.exponent + 1;
  const std::string_view digits(d.digits, static_cast<std::size_t>(n));
  if (n <= p && p <= 16) {
    sink.update(digits);
    put_zeros(sink, p - n);
    sink.update(".0");
  } else if (0 < p && p < n && p <= 16) {
    sink.update(digits.substr(0, static_cast<std::size_t>(p)));
    sink.update('.');
    sink.update(digits.substr(static_cast<std::size_t>(p)));
  } else if (-5 < p && p <= 0) {
    sink.update("0.");
    put_zeros(sink, -p);
    sink.update(digits);
  } else {
    sink.update(digits[0]);
    if (n > 1) {
      sink.update('.');
      sink.update(digits.substr(1));
    }
    sink.update('e');
    put_i64(sink, p - 1);
  }
}

template <class Sink>
void put_json_string(Sink& sink, std::string_view text) {
  sink.update('"');
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    sink.update(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': sink.update("\\\""); break;
      case '\\': sink.update("\\\\"); break;
      case '\b': sink.update("\\b"); break;
      case '\f': sink.update("\\f"); break;
      case '\n': sink.update("\\n"); break;
      case '\r': sink.update("\\r"); break;
      case '\t': sink.update("\\t"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xf]};
        sink.update(std::string_view(esc, 6));
      }
    }
  }
  sink.update(text.substr(run));
  sink.update('"');
}

const char* null_kind_text(NullKind kind) {
  switch (kind) {
    case NullKind::Null: return "\"null\"";
    case NullKind::NaN: return "\"na_n\"";
    case NullKind::NaT: return "\"na_t\"";
  }
  return "\"null\"";
}

template <class Sink>
void put_period(Sink& sink, const types::PeriodValue& p) {
  sink.update("{\"ordinal\":");
  put_i64(sink, p.ordinal);
  sink.update(",\"freq\":");
  using types::PeriodFreqKind;
  const char* anchored = nullptr;
  const char* plain = nullptr;
  switch (p.freq.kind) {
    case PeriodFreqKind::Annual: anchored = "{\"ANNUAL\":"; break;
    case PeriodFreqKind::Quarterly: anchored = "{\"QUARTERLY\":"; break;
    case PeriodFreqKind::Weekly: anchored = "{\"WEEKLY\":"; break;
    case PeriodFreqKind::Monthly: plain = "\"MONTHLY\""; break;
    case PeriodFreqKind::Daily: plain = "\"DAILY\""; break;
    case PeriodFreqKind::Business: plain = "\"BUSINESS\""; break;
    case PeriodFreqKind::Hourly: plain = "\"HOURLY\""; break;
    case PeriodFreqKind::Minutely: plain = "\"MINUTELY\""; break;
    case PeriodFreqKind::Secondly: plain = "\"SECONDLY\""; break;
    case PeriodFreqKind::Milliseconds: plain = "\"MILLISECONDS\""; break;
    case PeriodFreqKind::Microseconds: plain = "\"MICROSECONDS\""; break;
    case PeriodFreqKind::Nanoseconds: plain = "\"NANOSECONDS\""; break;
  }
  if (anchored != nullptr) {
    sink.update(anchored);
    put_i64(sink, p.freq.anchor);
    sink.update('}');
  } else {
    sink.update(plain != nullptr ? plain : "null");
  }
  sink.update('}');
}

template <class Sink>
void put_interval(Sink& sink, const types::IntervalValue& iv) {
  sink.update("{\"left\":");
  put_number(sink, iv.left);
  sink.update(",\"right\":");
  put_number(sink, iv.right);
  sink.update(",\"closed\":");
  switch (iv.closed) {
    case types::IntervalClosed::Left: sink.update("\"left\""); break;
    case types::IntervalClosed::Right: sink.update("\"right\""); break;
    case types::IntervalClosed::Both: sink.update("\"both\""); break;
    case types::IntervalClosed::Neither: sink.update("\"neither\""); break;
  }
  if (iv.subtype == types::IntervalSubtype::Int64) sink.update(",\"subtype\":\"int64\"");
  sink.update('}');
}

template <class Sink>
bool put_object(Sink& sink, const ObjectValue& object);

// An element of a list object, in the label form keyed by the value's own kind.
template <class Sink>
bool put_scalar(Sink& sink, const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Null:
      sink.update("{\"kind\":\"null\",\"value\":");
      sink.update(null_kind_text(v.null_kind()));
      break;
    case ScalarTag::Bool:
      sink.update("{\"kind\":\"bool\",\"value\":");
      sink.update(v.as_bool() ? "true" : "false");
      break;
    case ScalarTag::Int64:
      sink.update("{\"kind\":\"int64\",\"value\":");
      put_i64(sink, v.as_int64());
      break;
    case ScalarTag::Float64:
      sink.update("{\"kind\":\"float64\",\"value\":");
      put_number(sink, v.as_f64());
      break;
    case ScalarTag::Utf8:
      sink.update("{\"kind\":\"utf8\",\"value\":");
      put_json_string(sink, v.as_utf8());
      break;
    case ScalarTag::Timedelta64:
      sink.update("{\"kind\":\"timedelta64\",\"value\":");
      put_i64(sink, v.as_timedelta_ns());
      break;
    case ScalarTag::Datetime64:
      sink.update("{\"kind\":\"datetime64\",\"value\":");
      put_i64(sink, v.as_datetime_ns());
      break;
    case ScalarTag::Period:
      sink.update("{\"kind\":\"period\",\"value\":");
      put_period(sink, v.as_period());
      break;
    case ScalarTag::Interval:
      sink.update("{\"kind\":\"interval\",\"value\":");
      put_interval(sink, v.as_interval());
      break;
    case ScalarTag::Object:
      sink.update("{\"kind\":\"object\",\"value\":");
      if (!put_object(sink, v.as_object())) return false;
      break;
  }
  sink.update('}');
  return true;
}

template <class Sink>
bool put_object(Sink& sink, const ObjectValue& object) {
  switch (object.kind()) {
    case ObjectValue::Kind::Host: return false;
    case ObjectValue::Kind::Bytes: {
      sink.update("{\"bytes\":[");
      const std::string& bytes = object.bytes_value();
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) sink.update(',');
        put_i64(sink, static_cast<unsigned char>(bytes[i]));
      }
      sink.update("]}");
      return true;
    }
    case ObjectValue::Kind::List: {
      sink.update("{\"list\":[");
      const std::vector<Scalar>& items = object.list_items();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) sink.update(',');
        if (!put_scalar(sink, items[i])) return false;
      }
      sink.update("]}");
      return true;
    }
  }
  return false;
}

// Writes one label object; false when the label holds a Python object.
template <class Sink>
bool put_label(Sink& sink, const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64:
      sink.update("{\"kind\":\"int64\",\"value\":");
      put_i64(sink, label.as_int64());
      break;
    case IndexLabelKind::Utf8:
      sink.update("{\"kind\":\"utf8\",\"value\":");
      put_json_string(sink, label.as_utf8());
      break;
    case IndexLabelKind::Timedelta64:
      sink.update("{\"kind\":\"timedelta64\",\"value\":");
      put_i64(sink, label.as_timedelta_ns());
      break;
    case IndexLabelKind::Datetime64:
      sink.update("{\"kind\":\"datetime64\",\"value\":");
      put_i64(sink, label.as_datetime_ns());
      break;
    case IndexLabelKind::Float64:
      sink.update("{\"kind\":\"float64\",\"value\":");
      put_number(sink, label.as_f64());
      break;
    case IndexLabelKind::Bool:
      sink.update("{\"kind\":\"bool\",\"value\":");
      sink.update(label.as_bool() ? "true" : "false");
      break;
    case IndexLabelKind::Object:
      sink.update("{\"kind\":\"object\",\"value\":");
      if (!put_object(sink, label.as_object())) return false;
      break;
    case IndexLabelKind::Period:
      sink.update("{\"kind\":\"period\",\"value\":");
      put_period(sink, label.as_period());
      break;
    case IndexLabelKind::Interval:
      sink.update("{\"kind\":\"interval\",\"value\":");
      put_interval(sink, label.as_interval());
      break;
    case IndexLabelKind::Null:
      sink.update("{\"kind\":\"null\",\"value\":");
      sink.update(null_kind_text(label.null_kind()));
      break;
  }
  sink.update('}');
  return true;
}

template <class Sink>
bool put_labels(Sink& sink, std::span<const IndexLabel> labels) {
  sink.update('[');
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) sink.update(',');
    if (!put_label(sink, labels[i])) return false;
  }
  sink.update(']');
  return true;
}

bool streamable_kind(IndexLabelKind kind) {
  return kind == IndexLabelKind::Int64 || kind == IndexLabelKind::Timedelta64 || kind == IndexLabelKind::Datetime64;
}

// The Int64 labels of a typed array, streamed in the label form.
std::string stream_int64_values(std::span<const std::int64_t> values) {
  Sha256 digest;
  digest.update('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) digest.update(',');
    digest.update("{\"kind\":\"int64\",\"value\":");
    put_i64(digest, values[i]);
    digest.update('}');
  }
  digest.update(']');
  return digest.hex_digest();
}

}  // namespace fingerprint_local
}  // namespace

static_assert(sizeof(SHA256_CTX) <= 128 && alignof(SHA256_CTX) <= 16);

Sha256::Sha256() {
  if (SHA256_Init(::new (state_) SHA256_CTX) != 1) QV_PANIC(fingerprint_local::kDigestFailed);
}

SHA256state_st* Sha256::state() { return std::launder(reinterpret_cast<SHA256_CTX*>(state_)); }

void Sha256::flush() {
  if (used_ != 0 && SHA256_Update(state(), buffer_, used_) != 1) QV_PANIC(fingerprint_local::kDigestFailed);
  used_ = 0;
}

void Sha256::update(std::string_view bytes) {
  if (bytes.size() > sizeof buffer_ - used_) {
    flush();
    if (bytes.size() >= sizeof buffer_) {
      if (SHA256_Update(state(), bytes.data(), bytes.size()) != 1) QV_PANIC(fingerprint_local::kDigestFailed);
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

std::string Sha256::hex_digest() {
  flush();
  unsigned char md[SHA256_DIGEST_LENGTH];
  if (SHA256_Final(md, state()) != 1 || SHA256_Init(state()) != 1) QV_PANIC(fingerprint_local::kDigestFailed);
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    hex[2 * i] = fingerprint_local::kHexDigits[md[i] >> 4];
    hex[2 * i + 1] = fingerprint_local::kHexDigits[md[i] & 0xf];
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

void digest_write_i64_decimal(Sha256& digest, std::int64_t v) { fingerprint_local::put_i64(digest, v); }

std::optional<std::string> canonical_label_text(std::span<const IndexLabel> labels) {
  std::string text;
  text.reserve(128);
  fingerprint_local::TextSink sink{text};
  if (!fingerprint_local::put_labels(sink, labels)) return std::nullopt;
  return text;
}

std::string label_list_fingerprint(std::span<const IndexLabel> labels) {
  using namespace fingerprint_local;
  bool streamable = true;
  for (const IndexLabel& label : labels) {
    if (!streamable_kind(label.kind())) {
      streamable = false;
      break;
    }
  }
  if (streamable) {
    Sha256 digest;
    put_labels(digest, labels);  // integer kinds always write
    return digest.hex_digest();
  }
  if (std::optional<std::string> text = canonical_label_text(labels)) return sha256_hex(*text);
  // A Python object has no canonical text ("a host-language object cell cannot be
  // serialized"): hash the labels' debug rendering instead.
  std::string debug = "[";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) debug += ", ";
    debug += types::index_label_debug_fmt(labels[i]);
  }
  debug += ']';
  return sha256_hex(debug);
}

std::string index_fingerprint(const index::Index& index) {
  const index::IndexLabels& labels = index.labels();
  if (const auto* unit = labels.source_as<index::UnitRangeSource>()) {
    // s, s + 1, ..., produced one at a time; the range was checked to fit on build.
    Sha256 digest;
    digest.update('[');
    for (std::uint64_t i = 0; i < unit->len; ++i) {
      if (i != 0) digest.update(',');
      digest.update("{\"kind\":\"int64\",\"value\":");
      fingerprint_local::put_i64(digest, static_cast<std::int64_t>(static_cast<std::uint64_t>(unit->start) + i));
      digest.update('}');
    }
    digest.update(']');
    return digest.hex_digest();
  }
  return index.fingerprint_cell().get_or_init([&labels] {
    // Integer sources hash their typed values: the same text, without label objects.
    if (labels.is_int64_source()) {
      if (index::SharedI64 values = labels.int64_values())
        return fingerprint_local::stream_int64_values(std::span<const std::int64_t>(values->data(), values->size()));
    }
    return label_list_fingerprint(labels.values());
  });
}

}  // namespace qv::frame
