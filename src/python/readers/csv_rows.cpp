// Cutting CSV text into rows.
#include "python/readers/csv_rows.h"

#include "types/error.h"

namespace qv::py {

std::vector<std::string_view> split_csv_rows(std::string_view, char, char) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
