#include "frame/select/head_tail.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/series_utils.h"
#include "frame/select/take_rows.h"
#include "frame/select/row_slices.h"
#include "index/index_meta.h"
#include "index/index_slice.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace head_tail_local {

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace head_tail_local
}  // namespace

DataFrame frame_rows_window(const DataFrame& frame, RowWindow window) {
  const std::uint64_t rows = frame_row_count(frame);
  window.start = std::min(window.start, rows);
  window.count = std::min(window.count, rows - window.start);
  std::vector<Column> columns = frame_columns_sliced(frame, window.start, window.count);
  OptMultiIndex row_mi;
  if (frame.row_multiindex) {
    std::vector<std::uint64_t> positions(window.count);
    for (std::uint64_t i = 0; i < window.count; ++i) positions[i] = window.start + i;
    row_mi = multiindex_meta_take(*frame.row_multiindex, positions);
  }
  return assemble_taken_rows(frame, index::index_position_slice(frame.index, window.start, window.count),
                             std::move(row_mi), std::move(columns));
}

namespace {
namespace head_tail_local {

Series series_window(const Series& series, RowWindow window) {
  return series_with_index_and_values(series, index::index_position_slice(series.index, window.start, window.count),
                                      columnar::column_slice_range(series.values, window.start, window.count));
}

}  // namespace head_tail_local
}  // namespace

RowWindow head_window(std::int64_t n, std::uint64_t rows) {
  if (n >= 0) return {0, std::min(static_cast<std::uint64_t>(n), rows)};
  const std::uint64_t drop = head_tail_local::magnitude(n);
  return {0, drop >= rows ? 0 : rows - drop};
}

RowWindow tail_window(std::int64_t n, std::uint64_t rows) {
  if (n >= 0) {
    const std::uint64_t count = std::min(static_cast<std::uint64_t>(n), rows);
    return {rows - count, count};
  }
  const std::uint64_t start = std::min(head_tail_local::magnitude(n), rows);
  return {start, rows - start};
}

DataFrame frame_head(const DataFrame& frame, std::int64_t n) {
  return frame_rows_window(frame, head_window(n, frame_row_count(frame)));
}

DataFrame frame_tail(const DataFrame& frame, std::int64_t n) {
  return frame_rows_window(frame, tail_window(n, frame_row_count(frame)));
}

Series series_head(const Series& series, std::int64_t n) {
  return head_tail_local::series_window(series, head_window(n, index::index_len(series.index)));
}

Series series_tail(const Series& series, std::int64_t n) {
  return head_tail_local::series_window(series, tail_window(n, index::index_len(series.index)));
}

}  // namespace qv::frame
