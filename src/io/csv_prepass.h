// Byte passes run before the CSV records are split: the skipinitialspace and comment
// rewrites and the unterminated-quote scan. All three follow the same quoting state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/csv_read_options.h"

namespace qv::io {

// The text with spaces at field starts dropped; the unchanged input when the result would
// not be valid UTF-8.
std::string csv_drop_initial_spaces(std::string_view input, const CsvReadOptions& options);
// The text with comments dropped (a line that is only a comment disappears with its end).
std::string csv_drop_comments(std::string_view input, const CsvReadOptions& options);
// True when the input ends inside a quoted field.
bool scan_unterminated_quote(std::string_view input, char delimiter, char quote, bool doublequote,
                             std::optional<char> escape);

}  // namespace qv::io
