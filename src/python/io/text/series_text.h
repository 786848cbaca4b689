// The plain text of Series.__repr__ and Series.to_string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "python/io/text/display_format.h"

namespace qv::py {

// length_mode: 0 never, 1 always, 2 when rows are cut. `styled`: one text per selected row.
std::string series_repr_text(const frame::Series& series, const ReprDisplayOptions& options, bool show_index,
                             bool show_name_line, bool with_name, bool with_dtype, int length_mode,
                             const std::optional<std::vector<std::string>>& styled);

// Series.__repr__ under the display options.
std::string series_display_text(const frame::Series& series);

}  // namespace qv::py
