// Steps of the numeric CSV reader, open to its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/numeric_accumulator.h"

namespace qv::io {

struct NumericChunk {
  std::vector<NumericAccumulator> columns;
  std::uint64_t rows = 0;
};

// Scans one newline-aligned range of data lines into n accumulators; none declines.
std::optional<NumericChunk> parse_numeric_chunk(std::string_view range, std::size_t n);
// Column `column` of every chunk, in chunk order; none (nothing taken) when an integer merge
// meets a float chunk. Otherwise the chunks' lists of that column are emptied.
std::optional<NumericAccumulator> merge_numeric_column(std::vector<NumericChunk>& chunks, std::size_t column,
                                                       bool any_float, std::uint64_t rows);
// Throws IoError of kind Frame.
frame::DataFrame build_numeric_frame(const std::vector<std::string>& names, std::vector<NumericAccumulator> columns,
                                     std::uint64_t rows);

}  // namespace qv::io
