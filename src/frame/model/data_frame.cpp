#include "frame/model/data_frame.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {

DataFrame construct(Index index, OptMultiIndex row_mi, EagerParts store, ColumnLabels labels, OptMultiIndex col_mi) {
  NameList texts = column_names_into_vec(
      ColumnLabels{labels.names, std::nullopt, std::nullopt, std::nullopt, nullptr});
  validate_column_lengths(index, store);
  const std::uint64_t n = index::index_len(index);
  if (row_mi) {
    const std::uint64_t h = index::multiindex_height(*row_mi);
    if (h != n)
      throw FrameError::compatibility_rejected(
          fmt::format("row MultiIndex height {} does not match index length {}", h, n));
  }
  NameList final_names = validate_column_names(store, std::move(texts));
  column_store_in_order(store, final_names);
  if (col_mi) {
    const std::uint64_t h = index::multiindex_height(*col_mi);
    if (h != final_names.size())
      throw FrameError::compatibility_rejected(
          fmt::format("column MultiIndex width {} does not match column count {}", h, final_names.size()));
  }
  ColumnLabels columns;
  columns.names = make_text_names(std::move(final_names));
  columns.range = labels.range;
  columns.name = std::move(labels.name);
  columns.tz = std::move(labels.tz);
  columns.label_map = std::move(labels.label_map);
  return DataFrame{std::move(index), std::move(row_mi), ColumnStore{std::move(store)}, std::move(columns),
                   std::move(col_mi), true};
}

}  // namespace

void validate_column_lengths(const Index& index, const EagerParts& store) {
  const std::uint64_t n = index::index_len(index);
  const EntryList& entries = *store.entries;
  for (const auto& [name, positions] : *store.name_index) {
    for (std::uint64_t p : positions) {
      QV_CHECK(p < entries.size(), "column store position out of bounds");
      const std::uint64_t len = columnar::column_len(entries[p].column);
      if (len != n) throw FrameError::length_mismatch(n, len);
    }
  }
}

NameList validate_column_names(const EagerParts& store, NameList names) {
  const EntryList& entries = *store.entries;
  if (names.empty()) {
    NameList out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }
  for (const auto& name : names) {
    if (!store.name_index->contains(name))
      throw FrameError::compatibility_rejected(fmt::format("column '{}' not found in data", name),
                                               ErrorCategory::KeyError);
  }
  absl::flat_hash_map<std::string, std::uint64_t> wanted;
  for (const auto& name : names) ++wanted[name];
  for (const auto& e : entries) {
    auto it = wanted.find(e.name);
    if (it != wanted.end() && it->second > 0) --it->second;
    else names.push_back(e.name);
  }
  return names;
}

DataFrame frame_from_store(Index index, OptMultiIndex row_mi, EagerParts store, NameList names,
                           OptMultiIndex col_mi) {
  return construct(std::move(index), std::move(row_mi), std::move(store), column_labels_from_names(std::move(names)),
                   std::move(col_mi));
}

DataFrame frame_from_store_with_labels(Index index, OptMultiIndex row_mi, ColumnStore store, ColumnLabels labels,
                                       OptMultiIndex col_mi) {
  EagerParts parts = std::move(column_store_materialize(store));
  return construct(std::move(index), std::move(row_mi), std::move(parts), std::move(labels), std::move(col_mi));
}

DataFrame frame_new(Index index, OptMultiIndex row_mi, ColumnMap columns, NameList names, OptMultiIndex col_mi) {
  EagerParts parts = *column_store_from_map(std::move(columns)).eager();
  return frame_from_store(std::move(index), std::move(row_mi), std::move(parts), std::move(names), std::move(col_mi));
}

DataFrame frame_new_with_labels(Index index, OptMultiIndex row_mi, ColumnMap columns, ColumnLabels labels,
                                OptMultiIndex col_mi) {
  EagerParts parts = *column_store_from_map(std::move(columns)).eager();
  return construct(std::move(index), std::move(row_mi), std::move(parts), std::move(labels), std::move(col_mi));
}

DataFrame frame_from_column_map(Index index, ColumnMap columns) {
  NameList names;
  names.reserve(columns.size());
  for (const auto& kv : columns) names.push_back(kv.first);
  return frame_new(std::move(index), std::nullopt, std::move(columns), std::move(names), std::nullopt);
}

DataFrame frame_new_plain(Index index, ColumnMap columns, NameList names) {
  return frame_new(std::move(index), std::nullopt, std::move(columns), std::move(names), std::nullopt);
}

DataFrame frame_with_index(const DataFrame& frame, Index index, ColumnMap columns) {
  return frame_new_with_labels(std::move(index), std::nullopt, std::move(columns),
                               column_labels_clone(frame.columns), frame.column_multiindex);
}

DataFrame empty_frame() {
  try {
    return frame_from_column_map(index::index_new({}), {});
  } catch (const qv::Error& e) {
    QV_PANIC("called `Result::unwrap()` on an `Err` value: " + frame_error_debug(e));
  }
}

EagerParts column_store_from_pairs(std::vector<std::pair<std::string, Column>> pairs) {
  EagerParts parts = empty_eager_parts();
  parts.entries->reserve(pairs.size());
  for (auto& [name, column] : pairs) column_store_insert(parts, std::move(name), std::move(column));
  return parts;
}

EagerParts column_store_from_iter(const NameList& names, std::vector<Column> columns) {
  EagerParts parts = empty_eager_parts();
  const std::uint64_t n = std::min(names.size(), columns.size());
  for (std::uint64_t i = 0; i < n; ++i) column_store_insert(parts, names[i], std::move(columns[i]));
  return parts;
}

DataFrame frame_clone(const DataFrame& frame) {
  return DataFrame{index::index_clone(frame.index), frame.row_multiindex, column_store_clone(frame.store),
                   column_labels_clone(frame.columns), frame.column_multiindex, frame.allows_duplicate_labels};
}

}  // namespace qv::frame
