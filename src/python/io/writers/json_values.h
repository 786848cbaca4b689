// Values prepared for the JSON writers: object columns of datetimes, date units and ISO
// texts, and hierarchical labels flattened to one label per row or column.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Table-orient checks, then datetime and timedelta columns converted to the unit (numbers)
// or to ISO text. Returns the table unchanged for the writers' own default (ms, epoch).
frame::DataFrame apply_json_date_unit(const frame::DataFrame& table, std::optional<std::string_view> orient,
                                      std::optional<std::string_view> date_format, std::string_view date_unit);
// Object values: datetimes become a datetime column, anything else goes through the
// per-value conversion. Index and name kept.
frame::Series convert_object_values_for_json(const frame::Series& series, bool iso);
// One object label per row: the Python tuple of the row's level values.
index::Index flatten_row_multiindex(const index::MultiIndex& mi);
// Column labels of a column MultiIndex as the str() of their level tuples.
frame::DataFrame flatten_column_multiindex(const frame::DataFrame& table);

}  // namespace qv::py
