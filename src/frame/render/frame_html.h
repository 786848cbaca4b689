// HTML table texts: escaping, and the plain rendering of a frame (row or column
// MultiIndex included) that to_html falls back on.
#pragma once

#include <string>
#include <string_view>

#include "frame/model/data_frame.h"

namespace qv::frame {

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", and with `quotes` also "\"" -> "&quot;".
void html_escape_into(std::string& out, std::string_view text, bool quotes);
std::string html_escape(std::string_view text, bool quotes);

// The frame as one table under the tag `<table border="1" class="dataframe">`: one header
// row per column level, then one body row per frame row; with `index`, one label cell per
// row level, and a row of the row levels' names when any is named. Cell texts are escaped.
std::string engine_frame_html(const DataFrame& frame, bool index);

}  // namespace qv::frame
