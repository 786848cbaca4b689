// Building frames out of chosen rows: every row selection (positions, masks, slices,
// xs, sorting, duplicate removal) ends in frame_take_rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "frame/model/data_frame.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Rows at the positions, in that order (repeats allowed). Positions must be below the
// row count: callers check them, a stray one is a panic. Columns are gathered
// column-parallel from 2 columns and 16,384 cells.
DataFrame frame_take_rows(const DataFrame& frame, std::span<const std::uint64_t> positions);

// The one row-gather kernel behind every row take: the row index by its cheapest route,
// the row MultiIndex restricted, the columns gathered under the caller's fan-out gate.
DataFrame frame_take_rows_gated(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                const columnar::ColumnFanOut& gate);

// The positions are start + step * i when a hint is given; gathered as frame_take_rows.
struct RowRunHint {
  std::uint64_t start = 0;
  std::int64_t step = 1;
  std::uint64_t count = 0;
};
DataFrame frame_take_rows_with_hint(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                    std::optional<RowRunHint> hint);

// Every level at the positions; "row position {} out of bounds for MultiIndex height {}".
MultiIndex multiindex_meta_take(const MultiIndex& mi, std::span<const std::uint64_t> positions);

// DataFrame.take positions of one axis: negative ones count from the end.
std::vector<std::uint64_t> normalize_take_positions(std::span<const std::int64_t> positions, std::uint64_t length,
                                                    std::int64_t axis);

// frame_take_rows after checking every position against the row count.
DataFrame frame_take_rows_bounded(const DataFrame& frame, std::span<const std::uint64_t> positions);

// The rows labelled `key` (level 0 of a row MultiIndex, which is then dropped).
DataFrame frame_xs_rows(const DataFrame& frame, const types::IndexLabel& key);
// The rows whose label on `level` equals the key, that level dropped.
DataFrame frame_xs_multiindex_level(const DataFrame& frame, const types::IndexLabel& key, std::uint64_t level);

// One byte per row: 1 true, 0 false, 2 missing or not boolean. No column gives all 2;
// an absent position gives 2.
std::vector<std::uint8_t> column_take_bool_states(const Column* condition,
                                                  std::optional<std::span<const columnar::OptPosition>> positions,
                                                  std::uint64_t length);

// The new index carrying the source's order and uniqueness facts where the positions
// keep them (strictly increasing keeps them, strictly decreasing swaps the order).
index::Index index_keep_sortedness(index::Index taken, const index::Index& source,
                                   std::span<const std::uint64_t> positions);
// The same for the positions start + step * i (count of them).
index::Index index_keep_sortedness_run(index::Index taken, const index::Index& source, std::int64_t step,
                                       std::uint64_t count);

// False for label sources that cannot hold only Int64 labels (text buffers, datetime runs).
bool may_hold_only_int64(const index::Index& source);

// The frame assembled from columns in column order, finished like the source.
DataFrame assemble_taken_rows(const DataFrame& source, index::Index index, OptMultiIndex row_multiindex,
                              std::vector<Column> columns);

}  // namespace qv::frame
