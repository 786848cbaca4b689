// Column bodies of the cumulative operations of a frame (cummax, cummin, cumsum and
// cumprod down each column): one column through the Series operation, every column in
// order on the calling thread, and the loop of a worker that claims columns from a
// shared counter. Also the float views that the row-wise cumulative operations read.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// A Series cumulative operation (running maximum, minimum, sum or product) with its
// skipna flag; it throws FrameError for values it does not support and must not touch
// Python objects, since workers run it.
using SeriesCumOp = Series (*)(const Series& source, bool skipna);

// Column `position` as a Series (the frame's row index, named by its label) through
// `op`; a copy of the result's values. Errors pass up unchanged.
columnar::Column frame_cum_column(const DataFrame& frame, bool skipna, std::uint64_t position, SeriesCumOp op);

// Every column in order; the first error in column order ends the loop and no column
// built before it survives.
std::vector<columnar::Column> frame_cum_columns_serial(const DataFrame& frame, bool skipna, SeriesCumOp op);

// The columns this worker claims one at a time from `counter` until it reaches
// `columns`, with their positions. On an error the worker's own columns are dropped and
// the error thrown; the other workers finish the columns they hold.
std::vector<std::pair<std::uint64_t, columnar::Column>> frame_cum_column_worker(const DataFrame& frame, bool skipna,
                                                                              std::atomic<std::uint64_t>& counter,
                                                                              std::uint64_t columns, SeriesCumOp op);

// The result columns in column order by the column-parallel gate: workers (each running
// frame_cum_column_worker over one shared counter) for at least 2 columns, 16,384 cells
// and 2 workers of the pool, else frame_cum_columns_serial. A worker's engine error is
// thrown unchanged, any other worker failure is CompatibilityRejected "column mapping
// worker thread panicked".
std::vector<columnar::Column> frame_cum_columns(const DataFrame& frame, bool skipna, SeriesCumOp op);

// Views of columns [first, end) into out[slot], ...; returns how many it wrote. A column
// flagged in `converted_int` (indexed by position) takes the next vector of `converted`
// (one per flagged column of the range, in order); any other must be a Float64 column
// without missing rows and lends its own values. The caller has checked the columns; a
// column that breaks this, a missing vector or an output too short is a panic.
std::uint64_t dense_column_views(const DataFrame& frame, std::uint64_t first, std::uint64_t end,
                                 std::span<const std::uint8_t> converted_int,
                                 std::span<const std::vector<double>> converted,
                                 std::span<std::span<const double>> out, std::uint64_t slot);

}  // namespace qv::frame
