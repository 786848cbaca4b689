// Header lists: several header rows become the levels of the column labels.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

std::vector<std::uint64_t> header_list_index_positions(nb::handle) { QV_PANIC("unbuilt reader step"); }
std::pair<std::string, HeaderLevels> split_header_rows(std::string_view, std::span<const std::uint64_t>, std::uint64_t, std::span<const std::uint64_t>, const io::CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
std::vector<std::vector<std::string>> split_row_fields(std::string_view, const io::CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame apply_header_levels(frame::DataFrame, const HeaderLevels&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
