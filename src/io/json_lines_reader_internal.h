// The JSON lines reader with its row limit as a parameter, so the limit's refusal can be
// tested on small inputs.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::io {

inline constexpr std::uint64_t kJsonlMaxRows = 100'000'000;

frame::DataFrame read_jsonl_frame_limited(std::string_view text, std::uint64_t max_rows);

}  // namespace qv::io
