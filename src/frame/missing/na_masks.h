// Boolean masks of the missing (or present) values of a Series and of every column of a
// frame: the work behind isna / notna and their isnull / notnull aliases.
#pragma once

#include <cstdint>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// One flag (0 or 1) per row read from the mask alone: 1 where the row is valid when
// `want_valid`, 1 where it is missing otherwise. Never longer than the mask's words cover.
std::vector<std::uint8_t> validity_to_flags(const columnar::ValidityMask& mask, std::uint64_t rows, bool want_valid);

// The flags of one column. A row is missing when its validity bit is clear, and also when
// the bit is set over a value that is missing by itself (a NaN float, a NaT instant,
// duration or period, a missing category code or a missing object value): some builders
// keep such values behind a set bit.
std::vector<std::uint8_t> column_na_flags(const Column& column, bool want_valid);

// A Bool Series (every row valid) over a copy of the index and name: true where missing
// (isna) or present (notna).
Series series_isna(const Series& series);
Series series_notna(const Series& series);

// One Bool column per column, under the same row index, column labels, column order,
// hierarchical labels of both axes and duplicate-label flag.
DataFrame frame_isna(const DataFrame& frame);
DataFrame frame_notna(const DataFrame& frame);

}  // namespace qv::frame
