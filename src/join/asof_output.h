// The output frame of an as-of merge: the left frame's columns and rows as they are, then
// the right columns (without the key and `by` columns) taken through the match vector,
// under the left frame's row index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "join/join_keys.h"

namespace qv::join {

// Left and right columns of the output this many rows and up are built on workers.
inline constexpr std::uint64_t kAsofParallelRows = 262'144;

enum class AsofSide : std::uint8_t { Left, Right };

struct AsofPlanEntry {
  std::string name;  // output name, suffixed when it overlaps
  AsofSide side = AsofSide::Left;
  const columnar::Column* source = nullptr;  // borrowed from its frame
};

// A left column is copied; a right column is gathered by the matches, absent and
// out-of-range entries giving missing rows.
columnar::Column build_asof_column(const AsofPlanEntry& entry, const MatchVector& matches,
                                   std::uint64_t right_rows);

// Columns built, one slot per entry, by contiguous chunks of `chunk` entries per worker.
// A column's engine error is kept in its slot, so the earliest failing column wins.
using AsofSlot = std::optional<columnar::Fallible<columnar::Column>>;
void build_asof_columns_parallel(std::span<const AsofPlanEntry> plan, std::span<AsofSlot> slots,
                                 std::uint64_t chunk, const MatchVector& matches, std::uint64_t right_rows);

// The slots in plan order; the first error is thrown.
std::vector<columnar::Column> collect_asof_columns(std::vector<AsofSlot> slots);

frame::DataFrame assemble_asof_output(const frame::DataFrame& left, const frame::DataFrame& right,
                                      std::string_view key, std::span<const std::string> by,
                                      const MatchVector& matches);

}  // namespace qv::join
