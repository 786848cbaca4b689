#include "frame/select/column_take.h"

#include <fmt/format.h>

#include <limits>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_store_access.h"

namespace qv::frame {

DataFrame frame_take_columns(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(positions.size());
  NameList names;
  names.reserve(positions.size());
  for (std::uint64_t p : positions) {
    const Column* column = p < width ? frame_column_at(frame, p) : nullptr;
    if (column == nullptr) {
      throw FrameError::compatibility_rejected(
          fmt::format("take: index {} out of bounds for axis 1 with size {}", p, width), ErrorCategory::IndexError);
    }
    std::optional<std::string> name = column_name_at(frame, p);
    QV_CHECK(name.has_value(), "column in bounds");
    names.push_back(*name);
    pairs.emplace_back(std::move(*name), columnar::column_clone(*column));
  }
  OptMultiIndex column_mi;
  if (frame.column_multiindex) column_mi = column_multiindex_take(*frame.column_multiindex, positions);
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::move(column_mi));
  // Integer column labels that still form a progression keep their range.
  return restore_column_range(finish_derived_frame(std::move(out), frame), frame);
}

DataFrame frame_reindex_columns(const DataFrame& frame, std::span<const std::string> names) {
  const EagerParts& source = frame_column_store(frame);
  if (column_store_iter(source).has_repeats()) {
    throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");
  }
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (const std::string& name : names) {
    if (const Column* column = column_store_get(source, name)) {
      pairs.emplace_back(name, columnar::column_clone(*column));
    } else {
      // One missing column per absent name; NaN is float64's missing value.
      pairs.emplace_back(name, columnar::column_from_f64_vec_flagged(
                                   std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()), rows > 0,
                                   rows == 0));
    }
  }
  EagerParts store = column_store_from_pairs(std::move(pairs));
  if (!frame.allows_duplicate_labels && column_store_iter(store).has_repeats()) {
    throw FrameError::compatibility_rejected("reindex_columns: duplicate labels are present");
  }
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex), std::move(store),
                                   NameList(names.begin(), names.end()), std::nullopt);
  return finish_derived_frame(std::move(out), frame);
}

}  // namespace qv::frame
