#include "frame/binary/fingerprint.h"

// The one-shot SHA-256 functions, not EVP: EVP's provider and configuration machinery
// would add megabytes of static libcrypto to the module for one digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cmath>
#include <cstring>
#include <new>

#include "frame/model/label_serial.h"
#include "types/error.h"

namespace qv::frame {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace fingerprint_local {

constexpr const char* kDigestFailed = "SHA-256 digest failed";
constexpr char kHexDigits[] = "0123456789abcdef";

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

// One integer, duration or instant label in the canonical form, straight into the digest.
void stream_label(Sha256& digest, const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64:
      digest.update("{\"kind\":\"int64\",\"value\":");
      put_i64(digest, label.as_int64());
      break;
    case IndexLabelKind::Timedelta64:
      digest.update("{\"kind\":\"timedelta64\",\"value\":");
      put_i64(digest, label.as_timedelta_ns());
      break;
    default:
      digest.update("{\"kind\":\"datetime64\",\"value\":");
      put_i64(digest, label.as_datetime_ns());
      break;
  }
  digest.update('}');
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
  try {
    labels_json_write(labels, text);
  } catch (const LabelSerialError&) {
    return std::nullopt;
  }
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
    digest.update('[');
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i != 0) digest.update(',');
      stream_label(digest, labels[i]);
    }
    digest.update(']');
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
