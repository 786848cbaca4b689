#include "io/json_lines_reader.h"

#include "types/error.h"

namespace qv::io {

frame::DataFrame read_jsonl_frame(std::string_view) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame read_jsonl_file(const std::string&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
