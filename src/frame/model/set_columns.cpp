#include "frame/model/set_columns.h"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <vector>

#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/multi_index.h"

namespace qv::frame {

namespace {

void check_length(const DataFrame& frame, const Column& column) {
  const std::uint64_t rows = frame_row_count(frame);
  const std::uint64_t len = columnar::column_len(column);
  if (len != rows) throw FrameError::length_mismatch(rows, len);
}

// One more key at the end: the name on the first level, "" on the others.
MultiIndex extend_column_multiindex(const MultiIndex& mi, std::string_view name) {
  std::vector<index::LabelVec> arrays;
  arrays.reserve(mi.levels.size());
  for (std::size_t i = 0; i < mi.levels.size(); ++i) {
    index::LabelVec level = mi.levels[i];
    level.push_back(types::label_from_str(i == 0 ? name : std::string_view{}));
    arrays.push_back(std::move(level));
  }
  return index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), mi.names);
}

}  // namespace

DataFrame frame_set_column(const DataFrame& frame, std::string name, Column column) {
  check_length(frame, column);
  const bool present = column_lookup(frame.store, name) != nullptr;

  ColumnStore store = column_store_clone(frame.store);
  column_store_set_all(column_store_materialize(store), name, std::move(column));

  ColumnLabels labels = column_labels_clone(frame.columns);
  OptMultiIndex column_mi = frame.column_multiindex;
  if (!present) {
    if (column_mi) column_mi = extend_column_multiindex(*column_mi, name);
    column_names_mut(labels).push_back(std::move(name));
  }

  DataFrame out = frame_from_store_with_labels(index_clone(frame.index), frame.row_multiindex, std::move(store),
                                               std::move(labels), std::move(column_mi));
  out = inherit_frame_metadata(std::move(out), frame);
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return out;
}

DataFrame frame_set_column_str(const DataFrame& frame, std::string_view name, Column column) {
  return frame_set_column(frame, std::string(name), std::move(column));
}

std::optional<std::uint64_t> frame_store_entry_at(const DataFrame& frame, const EagerParts& parts,
                                                  std::uint64_t position) {
  std::optional<std::string> name = column_name_at(frame, position);
  if (!name) return std::nullopt;
  const EntryList& entries = *parts.entries;
  if (position < entries.size() && entries[position].name == *name) return position;
  // Namesakes before the position pick which of the name's entries it is.
  std::uint64_t k = 0;
  for (std::uint64_t p = 0; p < position; ++p) {
    std::optional<std::string> other = column_name_at(frame, p);
    if (other && *other == *name) ++k;
  }
  auto it = parts.name_index->find(*name);
  if (it == parts.name_index->end() || k >= it->second.size()) return std::nullopt;
  return it->second[k];
}

DataFrame frame_isetitem(const DataFrame& frame, std::uint64_t position, Column column) {
  const std::uint64_t width = column_labels_len(frame.columns);
  if (position >= width)
    throw FrameError::compatibility_rejected(
        fmt::format("isetitem loc {} out of bounds for width {}", position, width), ErrorCategory::IndexError);
  check_length(frame, column);

  const std::optional<std::uint64_t> entry = frame_store_entry_at(frame, frame_column_store(frame), position);
  if (!entry) throw FrameError::compatibility_rejected(fmt::format("isetitem loc {} has no stored column", position));

  ColumnStore store = column_store_clone(frame.store);
  EntryList& entries = column_store_entries_mut(column_store_materialize(store));
  QV_CHECK(*entry < entries.size(), "isetitem entry in bounds");
  entries[*entry].column = std::move(column);

  return DataFrame{index_clone(frame.index),      frame.row_multiindex,          std::move(store),
                   column_labels_clone(frame.columns), frame.column_multiindex, frame.allows_duplicate_labels};
}

}  // namespace qv::frame
