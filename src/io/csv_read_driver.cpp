#include "io/csv_read_options.h"

#include "types/error.h"

namespace qv::io {

bool csv_fast_path_eligible(const CsvReadOptions&, bool) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame read_csv_frame(std::string_view, const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
