#include "io/json_record_scanners.h"

#include "types/error.h"

namespace qv::io {

std::optional<frame::DataFrame> read_records_numeric_parallel(std::string_view) { QV_PANIC("unbuilt reader step"); }
std::optional<frame::DataFrame> read_records_parallel(std::string_view) { QV_PANIC("unbuilt reader step"); }
std::optional<frame::DataFrame> read_records_serial(std::string_view) { QV_PANIC("unbuilt reader step"); }
void set_json_parallel_min_records_for_tests(std::uint64_t) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
