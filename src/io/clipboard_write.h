// The system clipboard, reached through an external copy command.
#pragma once

#include <string>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::io {

// Header line and one line per row, fields separated by tabs, the row labels first; a field
// holding a tab, a line break or a quote is quoted with doubled quotes; missing values are
// empty.
std::string clipboard_table_text(const frame::DataFrame& frame);

// Hands `text` to the first copy command found on PATH ("wl-copy", "xclip", "xsel",
// "pbcopy"). The command runs with a fixed argument list and no shell and reads the text on
// its standard input. Throws IoError when no command is found, when the text could not be
// written in full (even if the command then exits 0), or when the command fails.
void write_clipboard_text(std::string_view text);

void write_clipboard_table(const frame::DataFrame& frame);
void write_clipboard_table(const frame::Series& series);

}  // namespace qv::io
