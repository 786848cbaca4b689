#include "io/csv_prepass.h"

#include "types/error.h"

namespace qv::io {

std::string csv_drop_initial_spaces(std::string_view, const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
std::string csv_drop_comments(std::string_view, const CsvReadOptions&) { QV_PANIC("unbuilt reader step"); }
bool scan_unterminated_quote(std::string_view, char, char, bool, std::optional<char>) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::io
