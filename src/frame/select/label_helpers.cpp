#include "frame/select/label_helpers.h"

#include <algorithm>
#include <limits>

#include <absl/container/flat_hash_map.h>

#include "columnar/storage/column_build.h"
#include "frame/model/label_hash.h"

#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "frame/select/index_columns.h"
#include "frame/select/set_index.h"
#include "index/get_loc.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/scalar_convert.h"

namespace qv::frame {
namespace {
namespace label_helpers_local {

using types::IndexLabelKind;

index::LabelVec labels_of(const Index& index) {
  const auto values = index.labels().values();
  return index::LabelVec(values.begin(), values.end());
}

// Every key names exactly one column.
void check_column_keys(const DataFrame& frame, const std::vector<std::string>& keys) {
  const EagerParts store = column_store_into_eager(frame.store);
  for (const auto& key : keys) {
    const auto found = store.name_index->find(key);
    if (found == store.name_index->end()) {
      throw FrameError::compatibility_rejected("column '" + key + "' not found", ErrorCategory::KeyError);
    }
    if (found->second.size() >= 2) throw FrameError::compatibility_rejected("Index data must be 1-dimensional");
  }
}

struct LabelKeyHash {
  std::size_t operator()(const IndexLabel* label) const { return label_hash_value(*label); }
};
struct LabelKeyEq {
  bool operator()(const IndexLabel* a, const IndexLabel* b) const { return types::label_eq(*a, *b); }
};

}  // namespace label_helpers_local
}  // namespace

using namespace label_helpers_local;

std::optional<DroppedLabelPositions> drop_label_positions(const Index& index, std::span<const IndexLabel> labels) {
  if (index::index_has_duplicates(index)) return std::nullopt;
  if (!index.range_span() && labels.size() > 4) return std::nullopt;
  DroppedLabelPositions out;
  std::vector<std::uint64_t> dropped;
  for (const IndexLabel& label : labels) {
    if (auto at = index::index_get_loc(index, label)) {
      dropped.push_back(*at);
    } else {
      out.missing.push_back(label);
    }
  }
  std::sort(dropped.begin(), dropped.end());
  dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
  const std::uint64_t n = index::index_len(index);
  out.kept.reserve(n - dropped.size());
  auto next = dropped.begin();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (next != dropped.end() && *next == i) {
      ++next;
      continue;
    }
    out.kept.push_back(i);
  }
  return out;
}

Column categorical_column_from_index(const Index& index, const index::IndexCategories& categories) {
  const index::LabelVec& cats = categories.labels;
  if (cats.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw FrameError::compatibility_rejected("too many categories for categorical codes");
  }
  absl::flat_hash_map<const IndexLabel*, std::int32_t, LabelKeyHash, LabelKeyEq> position;
  position.reserve(cats.size());
  for (std::size_t i = 0; i < cats.size(); ++i) position.try_emplace(&cats[i], static_cast<std::int32_t>(i));
  const auto labels = index.labels().values();
  std::vector<std::int32_t> codes;
  codes.reserve(labels.size());
  for (const IndexLabel& label : labels) {
    const auto found = position.find(&label);
    codes.push_back(found == position.end() ? -1 : found->second);
  }
  const bool has_int = std::any_of(cats.begin(), cats.end(), [](const IndexLabel& l) { return l.is(types::IndexLabelKind::Int64); });
  const bool has_text = std::any_of(cats.begin(), cats.end(), [](const IndexLabel& l) { return l.is(types::IndexLabelKind::Utf8); });
  columnar::CategoricalMeta meta;
  meta.ordered = categories.ordered;
  meta.categories.reserve(cats.size());
  for (const IndexLabel& label : cats) {
    meta.categories.push_back(has_int && has_text ? types::Scalar::utf8(types::label_to_string(label)) : types::label_scalar(label));
  }
  return columnar::column_from_codes_and_categories(std::move(codes), std::move(meta));
}

DataFrame frame_set_index_append(const DataFrame& frame, const std::vector<std::string>& keys, bool drop,
                                 std::string_view sep) {
  check_column_keys(frame, keys);
  std::vector<index::LabelVec> levels;
  index::LevelNames names;
  if (frame.row_multiindex) {
    index::multiindex_check_levels(*frame.row_multiindex);
    for (std::uint64_t l = 0; l < index::multiindex_nlevels(*frame.row_multiindex); ++l) {
      levels.push_back(frame.row_multiindex->levels[l]);
      names.push_back(l < frame.row_multiindex->names.size() && frame.row_multiindex->names[l]
                          ? std::optional(index::label_name_clone(*frame.row_multiindex->names[l]))
                          : std::nullopt);
    }
  } else {
    levels.push_back(labels_of(frame.index));
    names.push_back(frame.index.name() ? std::optional(index::label_name_clone(*frame.index.name())) : std::nullopt);
  }
  const EagerParts store = column_store_into_eager(frame.store);
  for (const auto& key : keys) {
    levels.push_back(labels_of(index_from_column(*column_store_get(store, key))));
    names.emplace_back(column_label_name(frame, key));
  }
  MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(levels)), std::move(names));
  return frame_install_key_multiindex(frame, std::move(mi), keys, drop, sep);
}

}  // namespace qv::frame
