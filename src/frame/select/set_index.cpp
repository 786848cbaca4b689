#include "frame/select/set_index.h"

#include <fmt/format.h>

#include <absl/container/flat_hash_set.h>

#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "frame/select/index_columns.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "index/multi_flatten.h"

namespace qv::frame {
namespace {
namespace set_index_local {

// The frame without the named columns (names no column bears are passed over), carrying
// the new row labels; the constructor checks the row MultiIndex height.
DataFrame relabelled(const DataFrame& frame, Index index, OptMultiIndex row_mi, std::span<const std::string> dropped) {
  if (dropped.empty()) {
    return frame_from_store_with_labels(std::move(index), std::move(row_mi), column_store_clone(frame.store),
                                        column_labels_clone(frame.columns), copy_multiindex(frame.column_multiindex));
  }
  const DataFrame kept = frame_drop_columns(frame, dropped);
  return frame_from_store_with_labels(std::move(index), std::move(row_mi), column_store_clone(kept.store),
                                      column_labels_clone(kept.columns), copy_multiindex(kept.column_multiindex));
}

}  // namespace set_index_local
}  // namespace

using namespace set_index_local;

DataFrame set_index_columns(const DataFrame& frame, std::string_view key, bool drop, bool verify_integrity) {
  const EagerParts store = column_store_into_eager(frame.store);
  const auto found = store.name_index->find(key);
  if (found != store.name_index->end() && found->second.size() >= 2) {
    throw FrameError::compatibility_rejected("Index data must be 1-dimensional");
  }
  const Column* column = column_store_get(store, key);
  if (column == nullptr) {
    throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", key), ErrorCategory::KeyError);
  }
  Index index = index_from_column(*column);
  index.set_name(column_label_name(frame, key));
  if (verify_integrity && index::index_has_duplicates(index)) {
    throw FrameError::compatibility_rejected("Index has duplicate keys");
  }
  std::vector<std::string> dropped;
  if (drop) dropped.emplace_back(key);
  return finish_derived_frame(relabelled(frame, std::move(index), std::nullopt, dropped), frame);
}

DataFrame frame_install_key_multiindex(const DataFrame& frame, MultiIndex keys, const std::vector<std::string>& key_names,
                                       bool drop, std::string_view sep) {
  // Checked against the frame's rows, not only its columns: a frame without columns would
  // otherwise take the keys' height as its row count.
  const std::uint64_t rows = index::index_len(frame.index);
  if (index::multiindex_height(keys) != rows) {
    throw FrameError::compatibility_rejected(
        fmt::format("row MultiIndex height {} does not match index length {}", index::multiindex_height(keys), rows));
  }
  Index flat = index::multiindex_to_flat_index(keys, sep);
  std::string joined;
  bool first = true;
  for (const auto& name : keys.names) {
    if (!name) continue;
    if (!first) joined += sep;
    joined += name->text;
    first = false;
  }
  flat.set_name(index::label_name_from_string(joined));
  std::vector<std::string> dropped;
  if (drop) {
    const EagerParts store = column_store_into_eager(frame.store);
    absl::flat_hash_set<std::string_view> seen;
    for (const auto& name : key_names) {
      if (store.name_index->contains(name) && seen.insert(name).second) dropped.push_back(name);
    }
  }
  return finish_derived_frame(relabelled(frame, std::move(flat), std::move(keys), dropped), frame);
}

}  // namespace qv::frame
