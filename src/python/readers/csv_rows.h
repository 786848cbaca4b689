// Cutting CSV text into rows without parsing it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qv::py {

// Rows as consecutive pieces of the text, each with its own line feed (the last may lack
// one); a line feed inside a quoted field does not end a row. `terminator` replaces the line
// feed for a read with another line terminator. With an `escape` byte the byte after it is
// taken as it is, inside quotes and out, as the reader takes it.
std::vector<std::string_view> split_csv_rows(std::string_view text, char sep, char quote, char terminator = '\n',
                                             std::optional<char> escape = std::nullopt);

}  // namespace qv::py
