#include "frame/select/frame_rename.h"

#include <absl/container/flat_hash_map.h>

#include <map>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "index/multi_edit.h"
#include "index/multi_flatten.h"

namespace qv::frame {

namespace {
namespace frame_rename_local {

FrameError duplicate_labels() {
  return FrameError::compatibility_rejected("rename: duplicate labels are present");
}

// The frame's store and column side over a new flat row index, without a row MultiIndex.
DataFrame with_flat_rows(const DataFrame& frame, Index index) {
  DataFrame out = frame_clone(frame);
  out.index = std::move(index);
  out.row_multiindex.reset();
  return out;
}

DataFrame over_rows(const DataFrame& frame, Index index, OptMultiIndex row_levels) {
  DataFrame base = frame_clone(frame);
  DataFrame out = frame_from_store_with_labels(std::move(index), std::move(row_levels), std::move(base.store),
                                               std::move(base.columns), std::move(base.column_multiindex));
  return finish_derived_frame(std::move(out), frame);
}

}  // namespace frame_rename_local
}  // namespace

DataFrame frame_rename_columns(const DataFrame& frame, std::span<const ColumnRename> mapping) {
  std::map<std::string_view, std::string_view, std::less<>> renames;
  for (const auto& [from, to] : mapping) renames.insert_or_assign(from, to);
  const std::uint64_t n = column_labels_len(frame.columns);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(n);
  NameList names;
  names.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    std::optional<std::string> name = column_name_at(frame, j);
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(name.has_value() && column != nullptr, "column in bounds");
    auto hit = renames.find(*name);
    std::string renamed = hit == renames.end() ? std::move(*name) : std::string(hit->second);
    names.push_back(renamed);
    pairs.emplace_back(std::move(renamed), columnar::column_clone(*column));
  }
  EagerParts store = column_store_from_pairs(std::move(pairs));
  if (!frame.allows_duplicate_labels && column_store_iter(store).has_repeats()) {
    throw frame_rename_local::duplicate_labels();
  }
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex), std::move(store),
                                   std::move(names), copy_multiindex(frame.column_multiindex));
  return finish_derived_frame(std::move(out), frame);
}

DataFrame frame_rename_rows(const DataFrame& frame, std::span<const RowRename> mapping) {
  absl::flat_hash_map<types::IndexLabel, types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq> renames;
  for (const auto& [from, to] : mapping) renames.insert_or_assign(from, to);
  const auto labels = index::index_values_slice(frame.index);
  index::LabelVec relabelled;
  relabelled.reserve(labels.size());
  for (const types::IndexLabel& label : labels) {
    auto hit = renames.find(label);
    relabelled.push_back(hit == renames.end() ? label : hit->second);
  }
  Index index = index::index_new(std::move(relabelled));
  index.set_name(frame.index.name());
  // A frame that refuses duplicate labels must not gain them through a rename.
  if (!frame.allows_duplicate_labels && index::index_has_duplicates(index)) {
    throw frame_rename_local::duplicate_labels();
  }
  return frame_rename_local::with_flat_rows(frame, std::move(index));
}

DataFrame frame_droplevel_rows(const DataFrame& frame, std::uint64_t level) {
  const MultiIndex* levels = frame_row_multiindex(frame);
  if (levels == nullptr) {
    const auto rows = static_cast<std::int64_t>(frame_row_count(frame));
    return frame_rename_local::with_flat_rows(frame, index::default_range_index(rows));
  }
  index::LevelsAfterDrop left = index::multiindex_droplevel(*levels, level);
  if (left.is_flat()) {
    return frame_rename_local::over_rows(frame, std::get<Index>(std::move(left.value)), std::nullopt);
  }
  return frame_with_row_levels(frame, std::get<MultiIndex>(std::move(left.value)));
}

DataFrame frame_with_row_levels(const DataFrame& frame, MultiIndex levels) {
  Index flat = flat_index_from_levels(levels, "|");
  return frame_rename_local::over_rows(frame, std::move(flat), std::move(levels));
}

Index flat_index_from_levels(const MultiIndex& levels, std::string_view sep) {
  std::string joined;
  bool first = true;
  for (const auto& name : levels.names) {
    if (!name) continue;
    if (!first) joined.append(sep);
    joined.append(name->text);
    first = false;
  }
  Index flat = index::multiindex_to_flat_index(levels, sep);
  if (!joined.empty()) flat.set_name(index::label_name_from_str(joined));
  return flat;
}

}  // namespace qv::frame
