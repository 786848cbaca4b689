// The column names a selection key stands for, when it stands for columns at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The column-name texts that `key` names, or nothing: a tuple on a frame with a column
// MultiIndex gives its one flattened name; a list of such tuples one name per tuple; a list
// whose labels all name columns their names (another list nothing); a scalar label other
// than a str that names a column that column's name. A str, a Series and other list-likes
// give nothing.
std::optional<std::vector<std::string>> column_key_names(const frame::DataFrame& frame, nb::handle key);

}  // namespace qv::py
