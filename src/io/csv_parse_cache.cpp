#include "io/csv_parse_cache.h"

#include "types/error.h"

namespace qv::io {

std::optional<frame::DataFrame> csv_parse_cache_get(std::uint8_t, std::string_view) { QV_PANIC("unbuilt reader step"); }
void csv_parse_cache_put(std::uint8_t, std::string_view, const frame::DataFrame&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
