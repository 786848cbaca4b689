#include "frame/reductions/row_group_counts.h"

#include <algorithm>

#include "columnar/compare/factorize.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/select/row_keys.h"

namespace qv::frame {

RowGroupCounts frame_row_group_counts(const DataFrame& frame, std::span<const std::uint64_t> positions, bool dropna) {
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<std::int64_t> keys(rows, 0);
  std::vector<std::uint8_t> skip(rows, 0);
  for (std::uint64_t j : positions) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    // With the sentinel a missing value is -1; it still forms a group when counted.
    const std::vector<std::int64_t> codes = column_dense_codes(*column, /*missing_sentinel=*/true);
    QV_CHECK(codes.size() == rows, "codes, one per row");
    std::int64_t width = 1;
    for (std::int64_t c : codes) width = std::max(width, c + 2);
    for (std::uint64_t i = 0; i < rows; ++i) {
      const std::int64_t c = codes[i];
      if (c < 0 && dropna) skip[i] = 1;
      keys[i] = keys[i] * width + (c + 1);
    }
    keys = columnar::factorize_i64_values(keys, false).codes;
  }
  RowGroupCounts out;
  out.group_of_row.assign(rows, -1);
  std::vector<std::int64_t> group_of_key;  // dense key -> group number, -1 unseen
  group_of_key.assign(rows, -1);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (skip[i]) continue;
    const auto k = static_cast<std::uint64_t>(keys[i]);
    if (group_of_key[k] < 0) {
      group_of_key[k] = static_cast<std::int64_t>(out.first_rows.size());
      out.first_rows.push_back(i);
      out.counts.push_back(0);
    }
    out.group_of_row[i] = group_of_key[k];
    ++out.counts[static_cast<std::uint64_t>(group_of_key[k])];
    ++out.total;
  }
  return out;
}

}  // namespace qv::frame
