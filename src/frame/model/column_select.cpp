#include "frame/model/column_select.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <utility>

#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {

using Pairs = std::vector<std::pair<std::string, Column>>;

FrameError column_not_found(std::string_view name) {
  return FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
}

}  // namespace

MultiIndex column_multiindex_take(const MultiIndex& mi, std::span<const std::uint64_t> positions) {
  const std::uint64_t height = index::multiindex_height(mi);
  std::vector<index::LabelVec> arrays;
  arrays.reserve(index::multiindex_nlevels(mi));
  for (std::uint64_t level = 0; level < index::multiindex_nlevels(mi); ++level) {
    const Index flat = index::multiindex_level_index(mi, level);
    const auto labels = index::index_values_slice(flat);
    index::LabelVec out;
    out.reserve(positions.size());
    for (std::uint64_t p : positions) {
      if (p >= height || p >= labels.size()) {
        throw FrameError::compatibility_rejected(
            fmt::format("column position {} out of bounds for MultiIndex width {}", p, height));
      }
      out.push_back(labels[p]);
    }
    arrays.push_back(std::move(out));
  }
  MultiIndex taken = index::multiindex_from_arrays(std::move(arrays));
  return index::multiindex_with_names(std::move(taken), mi.names);
}

DataFrame select_columns(const DataFrame& frame, std::span<const std::string> names) {
  const EagerParts& parts = frame_column_store(frame);
  // Every name is checked before anything is copied.
  for (const auto& name : names) {
    auto it = parts.name_index->find(name);
    if (it == parts.name_index->end() || it->second.empty()) throw column_not_found(name);
  }
  Pairs pairs;
  NameList new_names;
  std::vector<std::uint64_t> positions;
  for (const auto& name : names) {
    for (std::uint64_t p : parts.name_index->find(name)->second) {
      QV_CHECK(p < parts.entries->size(), "selected column in bounds");
      pairs.emplace_back(name, columnar::column_clone((*parts.entries)[p].column));
      new_names.push_back(name);
      positions.push_back(p);
    }
  }
  OptMultiIndex column_mi;
  if (frame.column_multiindex) column_mi = column_multiindex_take(*frame.column_multiindex, positions);
  EagerParts store = column_store_from_pairs(std::move(pairs));
  if (!frame.allows_duplicate_labels && store.name_index->size() < store.entries->size()) {
    throw FrameError::compatibility_rejected("select_columns: duplicate labels are present");
  }
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex), std::move(store),
                                   std::move(new_names), std::move(column_mi));
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return inherit_column_metadata(std::move(out), frame);
}

DataFrame frame_drop_columns(const DataFrame& frame, std::span<const std::string> names) {
  const EagerParts& parts = frame_column_store(frame);
  for (const auto& name : names) {
    if (!parts.name_index->contains(name)) throw column_not_found(name);
  }
  const absl::flat_hash_set<std::string_view> dropped(names.begin(), names.end());
  const std::uint64_t n = column_store_len(frame.store);
  Pairs pairs;
  NameList kept_names;
  std::vector<std::uint64_t> kept;
  for (std::uint64_t j = 0; j < n; ++j) {
    std::optional<std::string> name = column_name_at(frame, j);
    QV_CHECK(name.has_value(), "column in bounds");
    if (dropped.contains(*name)) continue;
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    kept.push_back(j);
    kept_names.push_back(*name);
    pairs.emplace_back(std::move(*name), columnar::column_clone(*column));
  }
  EagerParts store = column_store_from_pairs(std::move(pairs));
  OptMultiIndex column_mi;
  if (frame.column_multiindex) column_mi = column_multiindex_take(*frame.column_multiindex, kept);
  DataFrame out = frame_from_store(index_clone(frame.index), copy_multiindex(frame.row_multiindex), std::move(store),
                                   std::move(kept_names), std::move(column_mi));
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  out = inherit_frame_metadata(std::move(out), frame);
  return restore_column_range(std::move(out), frame);
}

DataFrame frame_set_column_names(const DataFrame& frame, NameList names) {
  const std::uint64_t n = column_store_len(frame.store);
  if (names.size() != n) throw FrameError::length_mismatch(names.size(), n);
  EagerParts store = empty_eager_parts();
  std::uint64_t position = 0;
  for (const auto& name : names) {
    const Column* column = nullptr;
    while (position < n && (column = frame_column_at(frame, position)) == nullptr) ++position;
    if (column == nullptr) break;
    ++position;
    column_store_insert(store, name, columnar::column_clone(*column));
  }
  DataFrame out = frame_from_store(index_clone(frame.index), std::nullopt, std::move(store), std::move(names),
                                   std::nullopt);
  out.row_multiindex = copy_multiindex(frame.row_multiindex);
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return out;
}

DataFrame frame_with_columns(const DataFrame& frame, std::vector<Column> columns) {
  NameList names = frame_column_names_owned(frame);
  // A short list would leave labels without columns; refuse it rather than drop any.
  if (names.size() != columns.size()) throw FrameError::length_mismatch(names.size(), columns.size());
  return DataFrame{index_clone(frame.index),
                   copy_multiindex(frame.row_multiindex),
                   column_store_from_parts(column_store_from_iter(names, std::move(columns))),
                   column_labels_clone(frame.columns),
                   copy_multiindex(frame.column_multiindex),
                   frame.allows_duplicate_labels};
}

}  // namespace qv::frame
