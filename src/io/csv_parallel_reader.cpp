#include "io/csv_fast_readers.h"

#include "types/error.h"

namespace qv::io {

std::optional<frame::DataFrame> read_csv_parallel_inferred(std::string_view, const std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }
std::optional<std::vector<ByteRange>> split_even_ranges(std::string_view, std::uint64_t, std::uint64_t) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
