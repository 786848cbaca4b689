// Steps of the parallel inference reader, open to its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "io/csv_inference.h"

namespace qv::io {

// One range's typed states, field texts and row count, per column.
struct TextChunk {
  std::vector<ColumnInference> states;
  std::vector<ColumnTexts> texts;
  std::uint64_t rows = 0;
};

// Splits one range's lines at "\n" and ","; none declines (a blank line, too many fields).
std::optional<TextChunk> parse_text_chunk(std::string_view range, std::size_t n);

}  // namespace qv::io
