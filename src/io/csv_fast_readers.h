// The fast CSV readers of default options. Each returns a frame, throws IoError, or declines
// (none) so that the caller takes its next road.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/numeric_accumulator.h"

namespace qv::io {

frame::DataFrame read_csv_default_dialect(std::string_view input);

std::optional<frame::DataFrame> read_csv_numeric(std::string_view input, const std::vector<std::string>& names);
std::optional<frame::DataFrame> read_csv_numeric_records(std::string_view input,
                                                         const std::vector<std::string>& names);
std::optional<frame::DataFrame> read_csv_parallel_inferred(std::string_view input,
                                                           const std::vector<std::string>& names);

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;
std::optional<std::vector<ByteRange>> split_even_ranges(std::string_view bytes, std::uint64_t length,
                                                        std::uint64_t count);
// False when the field is not a number for the numeric readers.
bool push_numeric_field(NumericAccumulator& acc, std::string_view field);
std::optional<std::int64_t> parse_i64_strict(std::string_view text);

// Lowers the fast readers' byte thresholds so that tests reach the parallel paths with small
// inputs; 0 restores the defaults.
void set_csv_parallel_min_bytes_for_tests(std::uint64_t bytes);
std::uint64_t csv_parallel_min_bytes();

}  // namespace qv::io
