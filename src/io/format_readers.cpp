// The format readers that are not built yet fail with the deferred-reader kind, which the
// Python layer raises as NotImplementedError, so every entry point already checks its
// arguments and maps its errors as it will once the readers exist.
#include "io/format_readers.h"

namespace qv::io {

std::vector<std::pair<std::string, frame::DataFrame>> read_excel_workbook(
    std::string_view, const std::optional<std::vector<std::string>>&, const ExcelReadOptions&) {
  throw IoError::of(IoError::Kind::DeferredReader, "the xlsx workbook reader is not built yet");
}

frame::DataFrame read_html_table(std::string_view, std::uint64_t) {
  throw IoError::of(IoError::Kind::DeferredReader, "the HTML table reader is not built yet");
}

frame::DataFrame read_xml_rows(std::string_view, std::string_view) {
  throw IoError::of(IoError::Kind::DeferredReader, "the XML reader is not built yet");
}

frame::DataFrame parquet_bytes_to_frame(std::string_view) {
  throw IoError::of(IoError::Kind::DeferredReader, "the Parquet reader is not built yet");
}

frame::DataFrame feather_bytes_to_frame(std::string_view) {
  throw IoError::of(IoError::Kind::DeferredReader, "the Feather reader is not built yet");
}

frame::DataFrame orc_bytes_to_frame(std::string_view) {
  throw IoError::of(IoError::Kind::Orc,
                    "ORC input and output are disabled until a native ORC reader that needs no async "
                    "runtime is available");
}

}  // namespace qv::io
