// Label fingerprints: the lower-case hex SHA-256 of a canonical JSON text of an index's
// labels. Equal label lists give equal fingerprints whatever their storage (a lazy unit
// range and the same integers held one by one agree), which is what lets the alignment
// cache key sorted unions by their inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "index/index.h"
#include "types/index_label.h"

struct SHA256state_st;

namespace qv::frame {

// A running SHA-256 digest. Small writes are gathered in a local buffer, so feeding
// the text a few bytes at a time costs no more than feeding it whole.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  // The 64 lower-case hex digits of the bytes fed so far; the digest then starts over.
  std::string hex_digest();

 private:
  SHA256state_st* state();
  void flush();

  alignas(16) unsigned char state_[128];  // libcrypto's SHA256_CTX, kept inline
  std::size_t used_ = 0;
  char buffer_[4096];
};

// Lower-case hex SHA-256 of the bytes (64 characters).
std::string sha256_hex(std::string_view bytes);

// Feeds v in decimal: "-" for negatives, the magnitude's digits, "0" for zero.
void digest_write_i64_decimal(Sha256& digest, std::int64_t v);

// The canonical label text: [{"kind":K,"value":V},...] without white space. None when
// a label holds a Python object, which has no canonical text.
std::optional<std::string> canonical_label_text(std::span<const types::IndexLabel> labels);

// Fingerprint of a label list: streamed into the digest when every label is an
// integer, duration or instant; else the written text, or the labels' debug rendering
// when the text cannot be written.
std::string label_list_fingerprint(std::span<const types::IndexLabel> labels);

// Fingerprint of an index: a unit range is streamed label by label without building
// anything; any other index computes it once and keeps it for its copies.
std::string index_fingerprint(const index::Index& index);

}  // namespace qv::frame
