// Reading a source whole: paths, bytes and file-like objects, decompression and decoding.
#include "python/readers/read_sources.h"

#include "types/error.h"

namespace qv::py {

std::string fspath_text(nb::handle) { QV_PANIC("unbuilt reader step"); }
std::optional<std::string> compression_from_extension(std::string_view) { QV_PANIC("unbuilt reader step"); }
std::string read_source_bytes(nb::handle, std::optional<std::string_view>) { QV_PANIC("unbuilt reader step"); }
std::string read_source_utf8(nb::handle) { QV_PANIC("unbuilt reader step"); }
std::string read_source_text(nb::handle, std::optional<std::string_view>, std::optional<std::string_view>) { QV_PANIC("unbuilt reader step"); }
std::optional<std::string> utf8_fault_text(std::string_view) { QV_PANIC("unbuilt reader step"); }
void check_utf8_input(std::string_view) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
