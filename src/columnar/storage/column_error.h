// ColumnError: the failures of column operations (construction, casts, gathers,
// arithmetic, masks).
//
// A scalar-level TypesError is not wrapped: it propagates as it is and keeps its own
// tags 0..11; the column-level kinds take the tags 12..20 after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "types/dtype.h"
#include "types/error.h"

namespace qv::columnar {

class ColumnError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    LengthMismatch = 12,
    InvalidLength = 13,
    InvalidSorter = 14,
    InvalidMaskType = 15,
    DTypeMismatch = 16,
    NegativeIntegerPower = 17,
    UInt64OutOfRange = 18,
    IntCastingNaN = 19,
    UnsupportedCast = 20,
  };

  static ColumnError length_mismatch(std::uint64_t left, std::uint64_t right);
  // `operation` is a fixed text of the caller (a string literal).
  static ColumnError invalid_length(std::string_view operation, std::uint64_t expected, std::uint64_t actual);
  static ColumnError invalid_sorter(std::uint64_t len, std::string reason);
  static ColumnError invalid_mask_type(types::DType dtype);
  static ColumnError dtype_mismatch(types::DType left, types::DType right);
  static ColumnError negative_integer_power();
  static ColumnError uint64_out_of_range(std::uint64_t value);
  static ColumnError int_casting_nan();
  static ColumnError unsupported_cast(std::string message);

  Kind kind() const { return kind_; }
  // Fields by kind: left/expected/len/value in number_a, right/actual in number_b;
  // operation/reason/message in text; dtypes of InvalidMaskType (dtype_a) and
  // DTypeMismatch (dtype_a, dtype_b).
  std::uint64_t number_a() const { return number_a_; }
  std::uint64_t number_b() const { return number_b_; }
  const std::string& text() const { return text_; }
  const types::DType& dtype_a() const { return dtype_a_; }
  const types::DType& dtype_b() const { return dtype_b_; }

  // "LengthMismatch { left: 3, right: 5 }".
  std::string debug() const;

 private:
  ColumnError(Kind kind, ErrorCategory category, std::string message)
      : Error(category, std::move(message)), kind_(kind) {}
  Kind kind_;
  std::uint64_t number_a_ = 0;
  std::uint64_t number_b_ = 0;
  std::string text_;
  types::DType dtype_a_;
  types::DType dtype_b_;
};

// Appends the error's one-line message; a TypesError prints exactly its own text.
void column_error_display(const qv::Error& error, std::string& sink);

// The one-byte tag a column failure carries: a TypesError's own kind (0..11), a
// ColumnError's kind (12..20); 255 for any other error.
std::uint8_t column_error_tag(const qv::Error& error);

}  // namespace qv::columnar
