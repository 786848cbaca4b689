// Small routines behind Series methods: the plot file, the column builders of compare and
// the scalars of an iterable operand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Renders the Series' default chart and saves it in the format the path's extension names.
// Throws FrameError (raster formats, write failures) for the caller to raise.
void series_plot_to_file(const frame::Series& series, std::string_view path);

// A copy of the column at each position, in order; KeyError "compare column missing" when a
// position has no column.
std::vector<columnar::Column> columns_at_positions(const frame::DataFrame& frame,
                                                   const std::vector<std::uint64_t>& positions);

// One entry per (name, column) pair, the shorter side ending the pairing; repeated names
// keep every entry. `next_column` gives none at the end and throws to stop the build.
frame::ColumnStore column_store_from_names(const std::vector<std::string>& names,
                                           const std::function<std::optional<columnar::Column>()>& next_column);


}  // namespace qv::py
