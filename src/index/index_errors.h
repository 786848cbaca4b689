// Errors of the index engine.
//
// IndexEngineError carries the data of a failed index operation and its fixed text;
// frame code lets it travel up unchanged. RangeParameterError is the error of the
// timedelta-range builder. Broken internal invariants are qv::Panic, not these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types/error.h"
#include "types/index_label.h"
#include "types/zone.h"

namespace qv::index {

class IndexEngineError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    InvalidAlignmentVectors = 0,
    OutOfBounds = 1,
    LengthMismatch = 2,
    InvalidArgument = 3,
    LabelNotFound = 4,
    KeyError = 5,
    TimeZone = 6,
    TimeZoneMismatch = 7,
  };

  static IndexEngineError invalid_alignment_vectors();
  static IndexEngineError out_of_bounds(std::uint64_t position, std::uint64_t length);
  static IndexEngineError length_mismatch(std::uint64_t expected, std::uint64_t actual, std::string context);
  static IndexEngineError invalid_argument(std::string text);
  static IndexEngineError label_not_found(types::IndexLabel label);
  static IndexEngineError key_error(std::string text);
  static IndexEngineError time_zone(types::TzError error);
  static IndexEngineError time_zone_mismatch(std::string text);

  Kind kind() const { return kind_; }
  // OutOfBounds: position and length. LengthMismatch: expected, actual, and the context
  // in text(). InvalidArgument, KeyError, TimeZoneMismatch: text().
  std::uint64_t position() const { return a_; }
  std::uint64_t length() const { return b_; }
  std::uint64_t expected() const { return a_; }
  std::uint64_t actual() const { return b_; }
  const std::string& text() const { return text_; }
  // LabelNotFound only.
  const types::IndexLabel& label() const { return *label_; }
  // TimeZone only: the wrapped time-zone error (the boundary raises its own classes).
  const types::TzError& tz_error() const { return *tz_; }

  // "OutOfBounds { position: 5, length: 3 }", "InvalidArgument(\"…\")".
  std::string debug() const;

 private:
  IndexEngineError(Kind kind, ErrorCategory category, std::string message)
      : Error(category, std::move(message)), kind_(kind) {}
  Kind kind_;
  std::uint64_t a_ = 0;
  std::uint64_t b_ = 0;
  std::string text_;
  std::optional<types::IndexLabel> label_;
  std::optional<types::TzError> tz_;
};

// Writes the error's text.
void index_engine_error_display(const IndexEngineError& error, std::string& out);

// The error of the timedelta-range builder.
class RangeParameterError : public qv::Error {
 public:
  enum class Kind : std::uint8_t { TooFewParameters = 0, TooManyParameters = 1, ZeroFreq = 2 };
  explicit RangeParameterError(Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Refuses an output of `count` elements of `element_size` bytes that cannot be held
// (the byte size overflows or exceeds the machine's memory) with a MemoryError
// instead of letting the allocation abort the process.
void check_index_output_size(std::uint64_t count, std::uint64_t element_size);

}  // namespace qv::index
