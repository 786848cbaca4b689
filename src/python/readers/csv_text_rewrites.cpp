// Rewrites of the input text for separators longer than one byte, kept blank rows and skipped rows.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

std::pair<std::string, char> rewrite_pattern_separator(std::string_view, std::string_view, char, nb::handle) { QV_PANIC("unbuilt reader step"); }
std::string keep_blank_rows(std::string_view, char, char) { QV_PANIC("unbuilt reader step"); }
std::string filter_skipped_rows(std::string_view, nb::handle, char, char) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
