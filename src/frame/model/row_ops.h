// Row-axis operations of a frame and positional access to its cells, rows and columns.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// The frame over a new row index of the same length; the row MultiIndex is dropped.
DataFrame frame_set_row_index(const DataFrame& frame, Index index);
// Rows (axis 0) or columns (axis 1) at the positions; negative ones count from the end.
DataFrame frame_take(const DataFrame& frame, std::span<const std::int64_t> positions, std::int64_t axis);
DataFrame frame_take_rows(const DataFrame& frame, std::span<const std::uint64_t> positions);
// The positions with `size` added to each negative one; refuses those still outside.
std::vector<std::uint64_t> take_positions(std::span<const std::int64_t> positions, std::uint64_t size,
                                          std::int64_t axis);
// Row i as a Series indexed by the column labels and named after the row label.
Series frame_row_series(const DataFrame& frame, std::int64_t i);
// The row at a position below the row count.
Series frame_row_at(const DataFrame& frame, std::uint64_t position);
// Column p as a Series named by its typed label.
Series frame_column_series_at(const DataFrame& frame, std::uint64_t position);
types::Scalar frame_iat(const DataFrame& frame, std::int64_t i, std::int64_t j);
// A repeated column name reads its first column.
types::Scalar frame_at(const DataFrame& frame, const IndexLabel& label, std::string_view name);
inline bool row_index_is_empty(const DataFrame& frame) { return index::index_is_empty(frame.index); }
inline bool row_index_is_empty(const Series& series) { return index::index_is_empty(series.index); }
// Every copy shares the column buffers until written, whatever `deep` says.
DataFrame frame_copy(const DataFrame& frame, bool deep);

}  // namespace qv::frame
