// Index names and index dates after a read.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

bool header_cell_is_empty(std::string_view, const io::CsvReadOptions&, std::string_view) { QV_PANIC("unbuilt reader step"); }
std::optional<index::Index> parse_index_dates(const frame::DataFrame&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
