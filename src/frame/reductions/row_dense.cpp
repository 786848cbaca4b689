#include "frame/reductions/row_dense.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

std::optional<DenseF64Columns> dense_row_views(const DataFrame& frame) {
  const std::vector<const Column*> listed = frame_numeric_columns(frame);
  return classify_dense_f64_columns(listed);
}

std::optional<Series> reduce_rows_dense(const DataFrame& frame, const RowStatistic& statistic) {
  auto dense = dense_row_views(frame);
  if (!dense) return std::nullopt;
  const std::uint64_t nrows = index::index_len(frame.index);
  const auto& views = dense->views;
  for (const auto& v : views)
    if (v.size() < nrows) QV_PANIC("row index in bounds of the column");
  std::vector<double> row(views.size(), 0.0);
  std::vector<double> out;
  out.reserve(nrows);
  for (std::uint64_t r = 0; r < nrows; ++r) {
    for (std::size_t c = 0; c < views.size(); ++c) row[c] = views[c][r];
    out.push_back(statistic(std::span<const double>(row)));
  }
  return row_result_series(frame, columnar::column_from_f64_vec(std::move(out)));
}

}  // namespace qv::frame
