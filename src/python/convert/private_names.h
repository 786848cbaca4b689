// Names of the private columns a combining operation adds for a while: each name is
// made unique against the table's own columns, so a user column is never replaced.
#pragma once

#include <string>

#include "frame/model/data_frame.h"

namespace qv::py {

// `name`, with "_" appended as long as the frame has a column of that name.
std::string untaken_column_name(const frame::DataFrame& frame, std::string name);
// `name`, with "_" appended as long as either frame has a column of that name.
std::string untaken_column_name_in_both(const frame::DataFrame& a, const frame::DataFrame& b, std::string name);

}  // namespace qv::py
