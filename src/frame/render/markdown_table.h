// A frame as a GitHub-flavoured Markdown table.
#pragma once

#include <string>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Header row, alignment row and one row per frame row; number columns align right, others
// left; missing values print as "nan" (floats) or the value's own text. With `index` the row
// labels come first under an empty header.
std::string to_markdown_impl(const DataFrame& frame, bool index);

}  // namespace qv::frame
