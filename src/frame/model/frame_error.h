// FrameError: the failures that the Series and DataFrame engine raises itself.
//
// Column and index failures are not wrapped: a ColumnError or IndexEngineError
// propagates as it is, and frame_error_display / frame_error_debug read any engine
// error, showing those two as the Column and Index variants.
#pragma once

#include <cstdint>
#include <string>

#include "types/error.h"

namespace qv::frame {

class FrameError : public qv::Error {
 public:
  // Declaration order of the variants; Column and Index are never thrown as a
  // FrameError (the lower error travels itself) but name those cases in the debug form.
  enum class Kind : std::uint8_t {
    LengthMismatch = 0,
    CompatibilityRejected = 1,
    AssertionFailed = 2,
    Column = 3,
    Index = 4,
  };

  // "index length ({}) does not match column length ({})", ValueError.
  static FrameError length_mismatch(std::uint64_t index_len, std::uint64_t column_len);
  // "compatibility gate rejected operation: {}"; the raiser picks the category.
  static FrameError compatibility_rejected(std::string text,
                                           ErrorCategory category = ErrorCategory::ValueError);
  // "assertion failed: {}", ValueError.
  static FrameError assertion_failed(std::string text);

  Kind kind() const { return kind_; }
  std::uint64_t index_len() const { return index_len_; }
  std::uint64_t column_len() const { return column_len_; }
  // The bare text of CompatibilityRejected and AssertionFailed.
  const std::string& text() const { return text_; }

  // "LengthMismatch { index_len: 3, column_len: 5 }", "CompatibilityRejected(\"…\")".
  std::string debug() const;

 private:
  FrameError(Kind kind, ErrorCategory category, std::string message)
      : Error(category, std::move(message)), kind_(kind) {}
  Kind kind_;
  std::uint64_t index_len_ = 0;
  std::uint64_t column_len_ = 0;
  std::string text_;
};

// The message of any engine error: a FrameError's text, or the lower error's own text.
std::string frame_error_display(const qv::Error& error);
// The diagnostic form: a FrameError's own, "Column(…)" around a column or value error,
// "Index(…)" around an index error.
std::string frame_error_debug(const qv::Error& error);

}  // namespace qv::frame
