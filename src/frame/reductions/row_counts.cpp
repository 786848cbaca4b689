#include "frame/reductions/row_counts.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/reductions/row_reduce.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace row_counts_local {

// A Float64, Int64 or Bool column without missing rows: every cell counts.
bool dense_without_missing(const Column& c) {
  return columnar::column_f64_slice(c) || columnar::column_i64_slice(c) || columnar::column_bool_slice(c);
}

}  // namespace row_counts_local
}  // namespace

Series frame_row_valid_counts(const DataFrame& frame) {
  using namespace row_counts_local;
  const std::uint64_t nrows = index::index_len(frame.index);
  const std::uint64_t ncols = column_store_len(frame.store);
  std::vector<const Column*> cols;
  cols.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c != nullptr) cols.push_back(c);
  }
  bool all_dense = !cols.empty();
  for (const Column* c : cols) all_dense = all_dense && dense_without_missing(*c);
  if (all_dense) {
    std::vector<std::int64_t> counts(nrows, static_cast<std::int64_t>(cols.size()));
    return row_result_series(frame, columnar::column_from_i64_vec(std::move(counts)));
  }
  // Column by column, so each column's cells are read in order.
  std::vector<std::int64_t> counts(nrows, 0);
  for (const Column* c : cols) {
    if (dense_without_missing(*c)) {
      for (auto& n : counts) ++n;
      continue;
    }
    // Masked numbers: the NaN-aware mask's words, no Scalars.
    if (const auto view = columnar::column_f64_with_validity_widened(*c)) {
      const columnar::WordVec words = columnar::validity_to_bitmap(view->validity);
      const std::uint64_t n = std::min({nrows, view->validity.len(), static_cast<std::uint64_t>(words.size()) * 64});
      for (std::uint64_t r = 0; r < n; ++r) counts[r] += static_cast<std::int64_t>((words[r >> 6] >> (r & 63)) & 1U);
      continue;
    }
    const auto values = columnar::column_values(*c);
    if (values.size() < nrows) QV_PANIC("row index in bounds of the column");
    for (std::uint64_t r = 0; r < nrows; ++r) counts[r] += values[r].is_missing() ? 0 : 1;
  }
  return row_result_series(frame, columnar::column_from_i64_vec(std::move(counts)));
}

}  // namespace qv::frame
