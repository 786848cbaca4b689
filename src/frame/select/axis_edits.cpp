#include "frame/select/axis_edits.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_edit.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_keys.h"
#include "types/error.h"

namespace qv::frame {

DataFrame frame_set_axis(const DataFrame& frame, std::vector<types::IndexLabel> labels, std::int64_t axis) {
  if (axis != 0 && axis != 1) {
    throw FrameError::compatibility_rejected(fmt::format("set_axis: axis must be 0 or 1, got {}", axis));
  }
  if (axis == 0) {
    Index index = index_with_name(index::index_new(std::move(labels)), frame.index.name());
    return frame_set_row_index(frame, std::move(index));
  }
  NameList names;
  names.reserve(labels.size());
  for (const auto& label : labels) names.push_back(types::label_to_string(label));
  DataFrame out = frame_set_column_names(frame, names);
  if (!frame.allows_duplicate_labels) {
    absl::flat_hash_set<std::string_view> seen;
    for (const auto& n : names) {
      if (!seen.insert(n).second) throw FrameError::compatibility_rejected("set_axis: duplicate labels are present");
    }
  }
  rebuild_column_label_map(out.columns, std::move(labels));
  return out;
}

DataFrame frame_set_flags(const DataFrame& frame, std::optional<bool> allows_duplicate_labels) {
  const bool value = allows_duplicate_labels.value_or(frame.allows_duplicate_labels);
  if (!value) {
    bool repeated = index::index_has_duplicates(frame.index);
    if (!repeated && frame.row_multiindex) repeated = index::multiindex_has_duplicates(*frame.row_multiindex);
    if (!repeated && frame.column_multiindex) repeated = index::multiindex_has_duplicates(*frame.column_multiindex);
    if (!repeated) {
      const EagerParts& parts = frame_column_store(frame);
      repeated = parts.name_index->size() < parts.entries->size();
    }
    if (repeated) throw FrameError::compatibility_rejected("set_flags: duplicate labels are present");
  }
  DataFrame out = frame_clone(frame);
  out.allows_duplicate_labels = value;
  return out;
}

PoppedColumns frame_pop(const DataFrame& frame, std::string_view name) {
  const std::uint64_t count = column_store_name_count(frame.store, name);
  if (count == 0) {
    throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
  }
  DataFrame rest = frame_without_column(frame, name);
  if (count == 1) {
    const Column* column = column_lookup(frame.store, name);
    QV_CHECK(column != nullptr, "column in bounds");
    Series popped = series_new(index::label_name_from_label(column_label_by_name(frame.columns, name)),
                               frame_row_index(frame), columnar::column_clone(*column));
    return PoppedColumns{std::move(popped), std::move(rest)};
  }
  // Every namesake goes from the frame, so every one comes back.
  const std::string names[] = {std::string(name)};
  return PoppedColumns{select_columns(frame, names), std::move(rest)};
}

ColumnStoreIter::ColumnStoreIter(const ColumnStore& store) : parts_(&column_store_eager_view(store)) {
  name_ = parts_->name_index->begin();
}

std::optional<StoreEntry> column_store_iter_next(ColumnStoreIter& it) {
  const NameIndex& map = *it.parts_->name_index;
  while (it.name_ != map.end() && it.k_ >= it.name_->second.size()) {
    ++it.name_;
    it.k_ = 0;
  }
  if (it.name_ == map.end()) return std::nullopt;
  const std::uint64_t position = it.name_->second[it.k_++];
  const EntryList& entries = *it.parts_->entries;
  QV_CHECK(position < entries.size(), "column in bounds");
  return StoreEntry{it.name_->first, entries[position].column};
}

}  // namespace qv::frame
