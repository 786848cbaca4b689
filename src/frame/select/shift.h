// Shifting the values of a Series or of every frame column by a number of rows. The
// index stays where it is; the vacated rows take a fill value (the dtype's missing
// value unless one is given). Positive periods move values toward the end.
#pragma once

#include <cstdint>

#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

// Cells (columns x rows) from which a frame shift spreads its columns over workers.
inline constexpr std::uint64_t kShiftParallelCells = 131072;

// Fill: NaT for Timedelta64 and Datetime64, the plain missing value for Utf8, NaN
// otherwise; an Int64 or Float64 source with vacated rows becomes Float64.
Series series_shift(const Series& series, std::int64_t periods);
// The vacated rows hold `fill`; the dtype follows the values and the fill.
Series shift_with_fill(const Series& series, std::int64_t periods, const types::Scalar& fill);

// One frame column shifted (the per-column work of the frame shifts).
Column frame_shift_column(const DataFrame& frame, std::int64_t periods, std::uint64_t position);
Column frame_shift_column_with_fill(const DataFrame& frame, std::int64_t periods, const types::Scalar& fill,
                                    std::uint64_t position);

// Every column shifted; on workers from 2 columns and kShiftParallelCells cells.
DataFrame frame_shift(const DataFrame& frame, std::int64_t periods);
DataFrame frame_shift_with_fill(const DataFrame& frame, std::int64_t periods, const types::Scalar& fill);

// Bit i of the result is bit i - periods of `words` (`len` bits); vacated bits are clear.
columnar::WordVec shift_validity_bitmap(const columnar::WordVec& words, std::uint64_t len, std::int64_t periods);

// After a shift that vacated rows: a missing row turns an Int64 or Float64 source into
// Float64 and keeps a nullable source's dtype; anything else is left as it is.
Column fix_shifted_column_dtype(const types::DType& source, Column shifted, std::int64_t periods);

}  // namespace qv::frame
