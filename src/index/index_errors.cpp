#include "index/index_errors.h"

#include <fmt/format.h>
#include <unistd.h>

#include "types/dtype.h"

namespace qv::index {

using types::IndexLabel;

IndexEngineError IndexEngineError::invalid_alignment_vectors() {
  return IndexEngineError(Kind::InvalidAlignmentVectors, ErrorCategory::ValueError,
                          "alignment vectors must have equal lengths");
}

IndexEngineError IndexEngineError::out_of_bounds(std::uint64_t position, std::uint64_t length) {
  IndexEngineError e(Kind::OutOfBounds, ErrorCategory::IndexError,
                     fmt::format("position {} out of bounds for length {}", position, length));
  e.a_ = position;
  e.b_ = length;
  return e;
}

IndexEngineError IndexEngineError::length_mismatch(std::uint64_t expected, std::uint64_t actual,
                                                   std::string context) {
  IndexEngineError e(Kind::LengthMismatch, ErrorCategory::ValueError,
                     fmt::format("length mismatch: expected {}, got {} ({})", expected, actual, context));
  e.a_ = expected;
  e.b_ = actual;
  e.text_ = std::move(context);
  return e;
}

IndexEngineError IndexEngineError::invalid_argument(std::string text) {
  IndexEngineError e(Kind::InvalidArgument, ErrorCategory::ValueError, "invalid argument: " + text);
  e.text_ = std::move(text);
  return e;
}

IndexEngineError IndexEngineError::label_not_found(IndexLabel label) {
  IndexEngineError e(Kind::LabelNotFound, ErrorCategory::ValueError, types::label_to_string(label));
  e.label_ = std::move(label);
  return e;
}

IndexEngineError IndexEngineError::key_error(std::string text) {
  IndexEngineError e(Kind::KeyError, ErrorCategory::ValueError, text);
  e.text_ = std::move(text);
  return e;
}

IndexEngineError IndexEngineError::time_zone(types::TzError error) {
  IndexEngineError e(Kind::TimeZone, error.category(), error.message());
  e.tz_ = std::move(error);
  return e;
}

IndexEngineError IndexEngineError::time_zone_mismatch(std::string text) {
  IndexEngineError e(Kind::TimeZoneMismatch, ErrorCategory::TypeError, text);
  e.text_ = std::move(text);
  return e;
}

std::string IndexEngineError::debug() const {
  switch (kind_) {
    case Kind::InvalidAlignmentVectors: return "InvalidAlignmentVectors";
    case Kind::OutOfBounds: return fmt::format("OutOfBounds {{ position: {}, length: {} }}", a_, b_);
    case Kind::LengthMismatch:
      return fmt::format("LengthMismatch {{ expected: {}, actual: {}, context: {} }}", a_, b_,
                         types::debug_quoted_text(text_));
    case Kind::InvalidArgument: return fmt::format("InvalidArgument({})", types::debug_quoted_text(text_));
    case Kind::LabelNotFound: return fmt::format("LabelNotFound({})", types::index_label_debug_fmt(*label_));
    case Kind::KeyError: return fmt::format("KeyError({})", types::debug_quoted_text(text_));
    case Kind::TimeZone: {
      const char* name = tz_->kind() == types::TzError::Kind::Unknown       ? "Unknown"
                         : tz_->kind() == types::TzError::Kind::NonExistent ? "NonExistent"
                                                                            : "Ambiguous";
      return fmt::format("TimeZone({}({}))", name, types::debug_quoted_text(tz_->text()));
    }
    case Kind::TimeZoneMismatch: return fmt::format("TimeZoneMismatch({})", types::debug_quoted_text(text_));
  }
  return {};
}

void index_engine_error_display(const IndexEngineError& error, std::string& out) { out += error.message(); }

namespace {

const char* range_parameter_text(RangeParameterError::Kind kind) {
  switch (kind) {
    case RangeParameterError::Kind::TooFewParameters: return "must specify at least two of start, end, periods";
    case RangeParameterError::Kind::TooManyParameters: return "must specify no more than two of start, end, periods";
    case RangeParameterError::Kind::ZeroFreq: return "freq must be non-zero";
  }
  return "";
}

// Physical memory in bytes, or the largest value when the system does not say.
std::uint64_t physical_memory_bytes() {
  static const std::uint64_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t total = 0;
    if (pages <= 0 || page_size <= 0 ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page_size), &total))
      return UINT64_MAX;
    return total;
  }();
  return bytes;
}

}  // namespace

RangeParameterError::RangeParameterError(Kind kind)
    : Error(ErrorCategory::ValueError, range_parameter_text(kind)), kind_(kind) {}

void check_index_output_size(std::uint64_t count, std::uint64_t element_size) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, element_size, &bytes) || bytes > physical_memory_bytes())
    throw qv::Error(ErrorCategory::MemoryError, fmt::format("cannot allocate memory for {} index labels", count));
}

}  // namespace qv::index
