// Fast paths of the records orient: the frame straight from the text, without a value tree,
// on worker threads for large arrays. Each returns a frame, throws IoError (Column or Frame),
// or declines (none).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::io {

std::optional<frame::DataFrame> read_records_numeric_parallel(std::string_view text);
std::optional<frame::DataFrame> read_records_parallel(std::string_view text);
std::optional<frame::DataFrame> read_records_serial(std::string_view text);

// Lowers the record-count thresholds of the parallel paths for tests; 0 restores them.
void set_json_parallel_min_records_for_tests(std::uint64_t records);

}  // namespace qv::io
