// Fast paths of the records orient: the frame straight from the text, without a value tree,
// on worker threads for large arrays. Each returns a frame, throws IoError (Column or Frame),
// or declines (none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/numeric_accumulator.h"
#include "types/scalar.h"

namespace qv::io {

std::optional<frame::DataFrame> read_records_numeric_parallel(std::string_view text);
std::optional<frame::DataFrame> read_records_parallel(std::string_view text);
std::optional<frame::DataFrame> read_records_serial(std::string_view text);

// Lowers the record-count thresholds of the parallel paths for tests; 0 restores them.
void set_json_parallel_min_records_for_tests(std::uint64_t records);

// Records of one byte range: names in order of first appearance, one value list per name.
struct RecordsChunk {
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> columns;
  std::uint64_t rows = 0;
};

// Records of one byte range that all hold the same numeric members in the same order.
struct NumericRecordsChunk {
  std::vector<std::string> names;
  std::vector<NumericAccumulator> columns;
  std::uint64_t rows = 0;
};

// The records between byte offsets [start, end) of `text` (a comma-separated run of flat
// objects); none when anything there is outside the scanners' grammar.
std::optional<RecordsChunk> scan_records_chunk(std::string_view text, std::uint64_t start, std::uint64_t end);
std::optional<NumericRecordsChunk> scan_numeric_records_chunk(std::string_view text, std::uint64_t start,
                                                              std::uint64_t end);

// Records per chunk for `records` records and `workers` workers under the current
// thresholds; empty when the array is read serially.
std::vector<std::uint64_t> json_record_chunk_sizes(std::uint64_t records, std::uint64_t workers);

}  // namespace qv::io
