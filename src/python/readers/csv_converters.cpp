// read_csv converters and the rule that names a column by label or position.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

std::string resolve_column_key(const frame::DataFrame&, nb::handle) { QV_PANIC("unbuilt reader step"); }
frame::DataFrame apply_converters(frame::DataFrame, std::string_view, const io::CsvReadOptions&, nb::handle) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
