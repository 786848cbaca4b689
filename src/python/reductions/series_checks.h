// Argument and dtype checks shared by the Series reductions, the cumulative methods and the
// truth reductions.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// None/absent, 0, "index", "rows" pass; anything else ValueError "No axis named … for object
// type Series".
void parse_series_axis(nb::handle axis);
// TypeError "Series.{name} does not allow numeric_only=True with non-numeric dtypes."
void check_series_numeric_only(const frame::Series& series, std::string_view name);
// Refuses reductions of the string dtype (min and max pass): NotImplementedError for "cum…"
// names, TypeError otherwise.
void check_string_dtype_reduction(const columnar::Column& values, std::string_view name);
// The dtype rules of the numeric reductions (string, temporal and non-numeric refusals).
void check_series_numeric_reduction(const frame::Series& series, std::string_view name);
// An object series of numbers and missing values rebuilt as a typed series; none otherwise.
std::optional<frame::Series> object_series_as_numeric(const frame::Series& series);

}  // namespace qv::py
