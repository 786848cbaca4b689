#include "frame/select/column_edit.h"

#include <fmt/format.h>

#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "index/index_build.h"
#include "index/multi_edit.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace column_edit_local {

FrameError missing_column(std::string_view name) {
  return FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
}

bool has_column(const DataFrame& frame, std::string_view name) { return column_lookup(frame.store, name) != nullptr; }

}  // namespace column_edit_local
}  // namespace

DataFrame frame_without_column(const DataFrame& frame, std::string_view name) {
  if (!column_edit_local::has_column(frame, name)) throw column_edit_local::missing_column(name);
  const std::string names[] = {std::string(name)};
  return frame_drop_columns(frame, names);
}

DataFrame frame_set_column_from_scalars(const DataFrame& frame, std::string name, std::vector<types::Scalar> values) {
  return frame_set_column(frame, std::move(name), columnar::column_from_scalars(std::move(values)));
}

DataFrame frame_insert_column(const DataFrame& frame, std::uint64_t loc, std::string name, Column column,
                              bool allow_duplicates) {
  const std::uint64_t rows = frame_row_count(frame);
  const std::uint64_t len = columnar::column_len(column);
  if (len != rows) throw FrameError::length_mismatch(rows, len);
  if (allow_duplicates && !frame.allows_duplicate_labels) {
    throw FrameError::compatibility_rejected(
        "Cannot specify 'allow_duplicates=True' when 'self.flags.allows_duplicate_labels' is False.");
  }
  if (!allow_duplicates && column_edit_local::has_column(frame, name)) {
    throw FrameError::compatibility_rejected(fmt::format("cannot insert {}, already exists", name));
  }
  const std::uint64_t width = column_labels_len(frame.columns);
  if (loc > width) {
    throw FrameError::compatibility_rejected(
        fmt::format("insert: loc {} out of bounds for DataFrame with {} columns", loc, width),
        ErrorCategory::IndexError);
  }
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(width + 1);
  NameList names;
  names.reserve(width + 1);
  for (std::uint64_t j = 0; j <= width; ++j) {
    if (j == loc) {
      names.push_back(name);
      pairs.emplace_back(name, std::move(column));
    }
    if (j == width) break;
    std::optional<std::string> at = column_name_at(frame, j);
    const Column* existing = at ? frame_column_at(frame, j) : nullptr;
    QV_CHECK(existing != nullptr, "column in bounds");
    names.push_back(*at);
    pairs.emplace_back(std::move(*at), columnar::column_clone(*existing));
  }
  OptMultiIndex column_mi;
  if (frame.column_multiindex) {
    // The new key: its name on the first level, "" below, as an appended column gets.
    index::RowTuple key;
    for (std::uint64_t level = 0; level < index::multiindex_nlevels(*frame.column_multiindex); ++level) {
      key.push_back(types::label_from_str(level == 0 ? std::string_view(name) : std::string_view{}));
    }
    column_mi = index::multiindex_insert(*frame.column_multiindex, loc, std::move(key));
  }
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::move(column_mi));
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  out = inherit_column_metadata(std::move(out), frame);
  return restore_column_range(std::move(out), frame);
}

}  // namespace qv::frame
