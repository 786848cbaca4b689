// Parquet, Feather, Stata and ORC output. Parquet and Feather go through pyarrow and Stata
// through ReadStat; builds without them refuse with a clear error instead of writing a file
// nobody can read.
#pragma once

#include <optional>
#include <string>

#include "frame/model/data_frame.h"

namespace qv::io {

std::string write_parquet_bytes(const frame::DataFrame& frame, bool snappy, std::optional<bool> index);
std::string frame_to_feather_bytes(const frame::DataFrame& frame);
std::string write_stata_bytes(const frame::DataFrame& frame, bool write_index);
// Always refused: no native ORC backend.
std::string write_orc_bytes(const frame::DataFrame& frame);

}  // namespace qv::io
