// The first or last n rows of a frame or series, cut as one contiguous range: nothing
// is gathered but a row MultiIndex.
#pragma once

#include <cstdint>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// The range taken from h rows. Head: n >= 0 the first min(n, h) rows, n < 0 all but the
// last |n|. Tail: n >= 0 the last min(n, h) rows, n < 0 all but the first |n|.
struct RowWindow {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};
RowWindow head_window(std::int64_t n, std::uint64_t rows);
RowWindow tail_window(std::int64_t n, std::uint64_t rows);

// Rows start .. start + count - 1 (clipped to the rows) taken by column position: columns
// and the row index share the source's buffers, a row MultiIndex keeps those rows, the
// column side (repeated names, column MultiIndex, flag) is kept.
DataFrame frame_rows_window(const DataFrame& frame, RowWindow window);

// Every column and the row index cut to the window (a range index stays a range, its name
// kept); a row MultiIndex keeps the window's rows; repeated column names are kept.
DataFrame frame_head(const DataFrame& frame, std::int64_t n);
DataFrame frame_tail(const DataFrame& frame, std::int64_t n);

// The values and index cut to the window; name and categorical metadata kept.
Series series_head(const Series& series, std::int64_t n);
Series series_tail(const Series& series, std::int64_t n);

}  // namespace qv::frame
