#include "frame/window/reindex_column.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::frame {

Column reindex_column_by_positions(std::uint64_t rows, const Column* column, std::span<const std::int64_t> positions) {
  if (positions.size() != rows) [[unlikely]]
    QV_PANIC(fmt::format("reindex_column_by_positions: {} positions for {} rows", positions.size(), rows));
  if (column == nullptr) {
    return columnar::column_from_f64_vec_with_validity(std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()),
                                                       columnar::validity_new_all_invalid(rows));
  }
  const std::uint64_t len = columnar::column_len(*column);
  bool identity = len == rows;
  std::vector<columnar::OptPosition> picks;
  picks.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::int64_t p = positions[i];
    // -1 and 0 .. len - 1 pass; anything else wraps past len.
    if (static_cast<std::uint64_t>(p) + 1 > len) [[unlikely]]
      QV_PANIC(fmt::format("reindex_column_by_positions: position {} at row {} is outside the {} rows of the column",
                           p, i, len));
    identity = identity && p == static_cast<std::int64_t>(i);
    picks.push_back(p < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(p)));
  }
  // Rows that already line up keep the column as it is (buffers shared).
  if (identity) return *column;
  return columnar::column_take_or_null(*column, picks);
}

}  // namespace qv::frame
