#include "frame/binary/frame_align.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "frame/binary/alignment.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/window/reindex_column.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace frame_align_local {

using index::JoinHow;

// Equal length and label_eq at every position.
bool labels_equal_by_position(const Index& a, const Index& b) {
  if (index::index_len(a) != index::index_len(b)) return false;
  if (a.tz() == b.tz()) return index::index_equals(a, b);
  const auto x = index::index_values_slice(a), y = index::index_values_slice(b);
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!types::label_eq(x[i], y[i])) return false;
  return true;
}

bool repeats_a_label(const std::vector<std::string_view>& names) {
  absl::flat_hash_set<std::string_view> seen;
  seen.reserve(names.size());
  for (std::string_view n : names)
    if (!seen.insert(n).second) return true;
  return false;
}

// The result frame on the joint rows: no row or column MultiIndex.
DataFrame aligned_frame(Index index, const NameList& names, std::vector<Column> columns, ColumnLabels labels,
                        bool allows_duplicate_labels) {
  return DataFrame{std::move(index),
                   std::nullopt,
                   column_store_from_parts(column_store_from_iter(names, std::move(columns))),
                   std::move(labels),
                   std::nullopt,
                   allows_duplicate_labels};
}

// Union labels keep the typed label (an integer column label stays an integer) of the
// frame that has them, the left first.
ColumnLabels union_labels(const NameList& names, const DataFrame& left, const DataFrame& right) {
  std::vector<IndexLabel> typed;
  typed.reserve(names.size());
  for (const std::string& n : names) {
    const bool in_left = column_lookup(left.store, n) != nullptr;
    typed.push_back(column_label_by_name(in_left ? left.columns : right.columns, n));
  }
  ColumnLabels labels = column_labels_from_names(names);
  merge_column_label_map(labels, typed);
  return labels;
}

}  // namespace frame_align_local
}  // namespace

bool column_label_lists_equal(const DataFrame& left, const DataFrame& right) {
  return frame_column_names(left) == frame_column_names(right);
}

index::IndexAlignment frame_row_alignment(const Index& left, const Index& right, index::JoinHow how) {
  namespace L = frame_align_local;
  auto choose = [&]() -> index::IndexAlignment {
    if (index::index_has_duplicates(left) || index::index_has_duplicates(right)) {
      if (index::index_equals(left, right)) return identity_alignment(left, right);
      if (how == L::JoinHow::Outer) return align_with_duplicates(left, right);
      return index::index_align(left, right, how);
    }
    if (how == L::JoinHow::Outer && !L::labels_equal_by_position(left, right)) return align_outer_union(left, right);
    return index::index_align(left, right, how);
  };
  index::IndexAlignment alignment = choose();
  index::validate_alignment(alignment);
  return alignment;
}

std::pair<DataFrame, DataFrame> align_frame_rows(const DataFrame& left, const DataFrame& right, index::JoinHow how) {
  namespace L = frame_align_local;
  const std::vector<std::string_view> left_names = frame_column_names(left);
  const std::vector<std::string_view> right_names = frame_column_names(right);
  const bool same_columns = left_names == right_names;
  // A text-keyed union would give a repeated label one column for several: refuse it.
  if (!same_columns && (L::repeats_a_label(left_names) || L::repeats_a_label(right_names)))
    throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");

  const index::IndexAlignment alignment = frame_row_alignment(left.index, right.index, how);
  const std::uint64_t rows = index::index_len(alignment.joined);

  NameList names(left_names.begin(), left_names.end());
  std::vector<Column> left_columns, right_columns;
  if (same_columns) {
    // Column i of each frame is its own i-th column, repeated labels included.
    left_columns.reserve(names.size());
    right_columns.reserve(names.size());
    for (std::uint64_t i = 0; i < names.size(); ++i) {
      const Column* l = frame_column_at(left, i);
      const Column* r = frame_column_at(right, i);
      if (l == nullptr || r == nullptr) QV_PANIC("column in bounds");
      left_columns.push_back(reindex_column_by_positions(rows, l, alignment.left));
      right_columns.push_back(reindex_column_by_positions(rows, r, alignment.right));
    }
    ColumnLabels labels = column_labels_clone(left.columns);
    return {L::aligned_frame(index::index_clone(alignment.joined), names, std::move(left_columns), labels,
                             left.allows_duplicate_labels),
            L::aligned_frame(alignment.joined, names, std::move(right_columns), std::move(labels),
                             right.allows_duplicate_labels)};
  }

  for (std::string_view n : right_names)
    if (column_lookup(left.store, n) == nullptr) names.emplace_back(n);
  if (how == L::JoinHow::Outer && names.size() >= 2) std::stable_sort(names.begin(), names.end());

  left_columns.reserve(names.size());
  right_columns.reserve(names.size());
  for (const std::string& n : names) {
    left_columns.push_back(reindex_column_by_positions(rows, column_lookup(left.store, n), alignment.left));
    right_columns.push_back(reindex_column_by_positions(rows, column_lookup(right.store, n), alignment.right));
  }
  ColumnLabels labels = L::union_labels(names, left, right);
  return {L::aligned_frame(index::index_clone(alignment.joined), names, std::move(left_columns), labels,
                           left.allows_duplicate_labels),
          L::aligned_frame(alignment.joined, names, std::move(right_columns), std::move(labels),
                           right.allows_duplicate_labels)};
}

}  // namespace qv::frame
