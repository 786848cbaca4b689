// JSON lines: one JSON object per line into a DataFrame.
#pragma once

#include <string>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::io {

// Throws IoError (JsonFormat, Json, Column, Frame).
frame::DataFrame read_jsonl_frame(std::string_view text);
// Reads the file whole first; a read failure is IoError of kind Io.
frame::DataFrame read_jsonl_file(const std::string& path);

}  // namespace qv::io
