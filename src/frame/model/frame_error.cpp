#include "frame/model/frame_error.h"

#include <fmt/format.h>

#include "columnar/storage/column_error.h"
#include "index/index_errors.h"
#include "types/dtype.h"
#include "types/types_error.h"

namespace qv::frame {

FrameError FrameError::length_mismatch(std::uint64_t index_len, std::uint64_t column_len) {
  FrameError e(Kind::LengthMismatch, ErrorCategory::ValueError,
               fmt::format("index length ({}) does not match column length ({})", index_len, column_len));
  e.index_len_ = index_len;
  e.column_len_ = column_len;
  return e;
}

FrameError FrameError::compatibility_rejected(std::string text, ErrorCategory category) {
  FrameError e(Kind::CompatibilityRejected, category, "compatibility gate rejected operation: " + text);
  e.text_ = std::move(text);
  return e;
}

FrameError FrameError::assertion_failed(std::string text) {
  FrameError e(Kind::AssertionFailed, ErrorCategory::ValueError, "assertion failed: " + text);
  e.text_ = std::move(text);
  return e;
}

std::string FrameError::debug() const {
  switch (kind_) {
    case Kind::LengthMismatch:
      return fmt::format("LengthMismatch {{ index_len: {}, column_len: {} }}", index_len_, column_len_);
    case Kind::CompatibilityRejected:
      return "CompatibilityRejected(" + types::debug_quoted_text(text_) + ")";
    case Kind::AssertionFailed:
      return "AssertionFailed(" + types::debug_quoted_text(text_) + ")";
    case Kind::Column:
    case Kind::Index:
      break;
  }
  return "AssertionFailed(" + types::debug_quoted_text(message()) + ")";
}

std::string frame_error_display(const qv::Error& error) { return error.message(); }

std::string frame_error_debug(const qv::Error& error) {
  if (const auto* f = dynamic_cast<const FrameError*>(&error)) return f->debug();
  if (const auto* c = dynamic_cast<const columnar::ColumnError*>(&error)) return "Column(" + c->debug() + ")";
  if (const auto* t = dynamic_cast<const types::TypesError*>(&error)) return "Column(Types(" + t->debug() + "))";
  if (const auto* i = dynamic_cast<const index::IndexEngineError*>(&error)) return "Index(" + i->debug() + ")";
  // Another library's error reaching the frame layer: keep its text visible.
  return "CompatibilityRejected(" + types::debug_quoted_text(error.message()) + ")";
}

}  // namespace qv::frame
