#include "columnar/storage/column_error.h"

#include <fmt/format.h>

#include "types/types_error.h"

namespace qv::columnar {

using types::DType;
using types::dtype_debug;

ColumnError ColumnError::length_mismatch(std::uint64_t left, std::uint64_t right) {
  ColumnError e(Kind::LengthMismatch, ErrorCategory::ValueError,
                fmt::format("column length mismatch: left={}, right={}", left, right));
  e.number_a_ = left;
  e.number_b_ = right;
  return e;
}

ColumnError ColumnError::invalid_length(std::string_view operation, std::uint64_t expected, std::uint64_t actual) {
  ColumnError e(Kind::InvalidLength, ErrorCategory::ValueError,
                fmt::format("{} requires exactly {} element(s), got {}", operation, expected, actual));
  e.text_ = std::string(operation);
  e.number_a_ = expected;
  e.number_b_ = actual;
  return e;
}

ColumnError ColumnError::invalid_sorter(std::uint64_t len, std::string reason) {
  ColumnError e(Kind::InvalidSorter, ErrorCategory::ValueError,
                fmt::format("invalid sorter permutation for column of length {}: {}", len, reason));
  e.number_a_ = len;
  e.text_ = std::move(reason);
  return e;
}

ColumnError ColumnError::invalid_mask_type(DType dtype) {
  ColumnError e(Kind::InvalidMaskType, ErrorCategory::TypeError,
                fmt::format("mask must be Bool dtype; found {}", dtype_debug(dtype)));
  e.dtype_a_ = std::move(dtype);
  return e;
}

ColumnError ColumnError::dtype_mismatch(DType left, DType right) {
  ColumnError e(Kind::DTypeMismatch, ErrorCategory::TypeError,
                fmt::format("column dtype mismatch: left={}, right={}", dtype_debug(left), dtype_debug(right)));
  e.dtype_a_ = std::move(left);
  e.dtype_b_ = std::move(right);
  return e;
}

ColumnError ColumnError::negative_integer_power() {
  return ColumnError(Kind::NegativeIntegerPower, ErrorCategory::ValueError,
                     "Integers to negative integer powers are not allowed.");
}

ColumnError ColumnError::uint64_out_of_range(std::uint64_t value) {
  ColumnError e(Kind::UInt64OutOfRange, ErrorCategory::ValueError,
                fmt::format("uint64 value {} is at or above 2**63, which a column cannot hold yet", value));
  e.number_a_ = value;
  return e;
}

ColumnError ColumnError::int_casting_nan() {
  return ColumnError(Kind::IntCastingNaN, ErrorCategory::ValueError,
                     "Cannot convert non-finite values (NA or inf) to integer");
}

ColumnError ColumnError::unsupported_cast(std::string message) {
  ColumnError e(Kind::UnsupportedCast, ErrorCategory::ValueError, message);
  e.text_ = std::move(message);
  return e;
}

std::string ColumnError::debug() const {
  switch (kind_) {
    case Kind::LengthMismatch:
      return fmt::format("LengthMismatch {{ left: {}, right: {} }}", number_a_, number_b_);
    case Kind::InvalidLength:
      return fmt::format("InvalidLength {{ operation: {}, expected: {}, actual: {} }}",
                         types::debug_quoted_text(text_), number_a_, number_b_);
    case Kind::InvalidSorter:
      return fmt::format("InvalidSorter {{ len: {}, reason: {} }}", number_a_, types::debug_quoted_text(text_));
    case Kind::InvalidMaskType:
      return fmt::format("InvalidMaskType {{ dtype: {} }}", dtype_debug(dtype_a_));
    case Kind::DTypeMismatch:
      return fmt::format("DTypeMismatch {{ left: {}, right: {} }}", dtype_debug(dtype_a_), dtype_debug(dtype_b_));
    case Kind::NegativeIntegerPower:
      return "NegativeIntegerPower";
    case Kind::UInt64OutOfRange:
      return fmt::format("UInt64OutOfRange {{ value: {} }}", number_a_);
    case Kind::IntCastingNaN:
      return "IntCastingNaN";
    case Kind::UnsupportedCast:
      return fmt::format("UnsupportedCast({})", types::debug_quoted_text(text_));
  }
  return "ColumnError";
}

void column_error_display(const qv::Error& error, std::string& sink) { sink += error.message(); }

std::uint8_t column_error_tag(const qv::Error& error) {
  if (const auto* t = dynamic_cast<const types::TypesError*>(&error)) return static_cast<std::uint8_t>(t->kind());
  if (const auto* c = dynamic_cast<const ColumnError*>(&error)) return static_cast<std::uint8_t>(c->kind());
  return 255;
}

}  // namespace qv::columnar
