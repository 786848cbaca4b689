#include "io/other_formats.h"

#include "io/io_error.h"

namespace qv::io {

std::string write_parquet_bytes(const frame::DataFrame&, bool, std::optional<bool>) {
  throw IoError::refused("Parquet output needs the pyarrow backend, which this build does not include");
}

std::string frame_to_feather_bytes(const frame::DataFrame&) {
  throw IoError::refused("Feather output needs the pyarrow backend, which this build does not include");
}

std::string write_stata_bytes(const frame::DataFrame&, bool) {
  throw IoError::refused("Stata output needs the ReadStat backend, which this build does not include");
}

std::string write_orc_bytes(const frame::DataFrame&) {
  throw IoError::refused("ORC input and output are disabled until a native ORC backend is available");
}

}  // namespace qv::io
