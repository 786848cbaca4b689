#include "io/stat_text_readers.h"

namespace qv::io {

frame::DataFrame read_stata_bytes(std::string_view, bool) {
  throw IoError::of(IoError::Kind::DeferredReader, "the Stata .dta reader is not built yet");
}

frame::DataFrame read_sas_file(const std::string&) {
  throw IoError::of(IoError::Kind::DeferredReader, "the SAS reader is not built yet");
}

std::string fixed_width_to_csv(std::string_view, const FixedWidthOptions&) {
  throw IoError::of(IoError::Kind::DeferredReader, "the fixed-width reader is not built yet");
}

frame::DataFrame read_clipboard_frame() {
  throw IoError::of(IoError::Kind::DeferredReader, "the clipboard reader is not built yet");
}

}  // namespace qv::io
