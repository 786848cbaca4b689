// JSON lines of a table: one JSON object per row (the records orient).
#pragma once

#include <cstdint>
#include <string>

#include "frame/model/data_frame.h"

namespace qv::io {

// Records joined by line feeds, no line feed after the last. Typed columns are written
// straight from their buffers (large frames on worker threads); IoError::json when a
// value cannot be rendered.
std::string write_json_frame(const frame::DataFrame& frame, std::uint32_t double_precision);

}  // namespace qv::io
