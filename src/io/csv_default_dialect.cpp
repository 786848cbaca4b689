#include "io/csv_fast_readers.h"

#include "types/error.h"

namespace qv::io {

frame::DataFrame read_csv_default_dialect(std::string_view) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
