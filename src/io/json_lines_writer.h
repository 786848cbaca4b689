// JSON lines of a table: one JSON object per row (the records orient).
#pragma once

#include <cstdint>
#include <string>

#include "frame/model/data_frame.h"

namespace qv::io {

// IoError::json when a value cannot be rendered.
std::string write_json_frame(const frame::DataFrame& frame, std::uint32_t double_precision);

}  // namespace qv::io
