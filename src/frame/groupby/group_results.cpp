#include "frame/groupby/group_results.h"

#include <fmt/format.h>

#include <utility>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "frame/select/take_rows.h"
#include "index/index_build.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace group_results_local {

// The key column's value at each group's first row, in group order.
std::vector<types::Scalar> key_values_per_group(const FrameGrouping& grouping, const GroupKeys& groups,
                                                std::size_t k) {
  const auto values = columnar::column_values(column_store_column(grouping.df().store, grouping.keys[k]));
  std::vector<types::Scalar> out;
  out.reserve(groups.group_count());
  for (const KeyTuple& key : groups.keys) {
    const auto& rows = groups.rows_of(key);
    QV_CHECK(!rows.empty(), "index out of bounds: group without rows");
    QV_CHECK(rows.front() < values.size(), "index out of bounds");
    out.push_back(values[rows.front()]);
  }
  return out;
}

}  // namespace group_results_local
}  // namespace

DataFrame frame_of_named_columns(Index index, OptMultiIndex row_multiindex, NamedColumns columns) {
  NameList names;
  names.reserve(columns.size());
  for (const auto& c : columns) names.push_back(c.first);
  return frame_from_store(std::move(index), std::move(row_multiindex), column_store_from_pairs(std::move(columns)),
                          std::move(names), std::nullopt);
}

std::vector<types::IndexLabel> group_first_row_labels(const FrameGrouping& grouping, const GroupKeys& groups) {
  std::vector<types::IndexLabel> labels;
  labels.reserve(groups.group_count());
  for (const KeyTuple& key : groups.keys) labels.push_back(group_key_value(grouping, groups.rows_of(key).front()));
  return labels;
}

std::optional<MultiIndex> group_key_multiindex(const FrameGrouping& grouping, const GroupKeys& groups) {
  const std::size_t key_count = grouping.keys.size();
  if (key_count < 2) return std::nullopt;
  std::vector<index::LabelVec> levels(key_count);
  for (auto& level : levels) level.reserve(groups.group_count());
  for (std::size_t k = 0; k < key_count; ++k) {
    for (const types::Scalar& v : group_results_local::key_values_per_group(grouping, groups, k)) {
      levels[k].push_back(key_label_from_scalar(v));
    }
  }
  MultiIndex mi = index::multiindex_from_arrays(std::move(levels));
  index::LevelNames names(grouping.key_names.begin(), grouping.key_names.end());
  mi = index::multiindex_with_names(std::move(mi), std::move(names));
  // Keys kept with their missing parts mark the record.
  mi.aux_flag = !grouping.dropna;
  return mi;
}

DataFrame assemble_group_result(const FrameGrouping& grouping, NamedColumns columns,
                                std::vector<types::IndexLabel> labels, const GroupKeys& groups) {
  if (grouping.as_index) {
    std::optional<index::LabelName> name;
    if (grouping.keys.size() == 1) name = grouping.key_names.front();
    OptMultiIndex mi = group_key_multiindex(grouping, groups);
    Index row_index = index_with_name(index::index_new(std::move(labels)), name);
    return frame_of_named_columns(std::move(row_index), std::move(mi), std::move(columns));
  }
  NamedColumns all;
  all.reserve(grouping.keys.size() + columns.size());
  for (std::size_t k = 0; k < grouping.keys.size(); ++k) {
    all.emplace_back(grouping.keys[k],
                     columnar::column_from_scalars(group_results_local::key_values_per_group(grouping, groups, k)));
  }
  for (auto& c : columns) all.push_back(std::move(c));
  DataFrame out = frame_of_named_columns(
      index::default_range_index(static_cast<std::int64_t>(groups.group_count())), std::nullopt, std::move(all));
  out.allows_duplicate_labels = grouping.df().allows_duplicate_labels;
  return out;
}

GroupRowCodes group_row_labels(const FrameGrouping& grouping) {
  const GroupKeys groups = group_frame_by_keys(grouping);
  const std::uint64_t n = index::index_len(grouping.df().index);
  constexpr std::int64_t kNoGroup = -1;
  std::vector<std::int64_t> slots(n, kNoGroup);
  std::uint64_t filled = 0;
  index::LabelVec labels;
  labels.reserve(groups.group_count());
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    const auto& rows = groups.rows_of(groups.keys[g]);
    QV_CHECK(!rows.empty(), "index out of bounds: group without rows");
    labels.push_back(group_key_value(grouping, rows.front()));
    for (const std::uint64_t r : rows) {
      QV_CHECK(r < n, "index out of bounds");
      if (slots[r] == kNoGroup) ++filled;
      slots[r] = static_cast<std::int64_t>(g);
    }
  }
  Column codes = [&] {
    if (filled == n) return columnar::column_from_i64_values(std::move(slots));
    std::vector<types::Scalar> cells;
    cells.reserve(n);
    for (const std::int64_t s : slots) {
      cells.push_back(s == kNoGroup ? types::Scalar::null(types::NullKind::NaN) : types::Scalar::int64(s));
    }
    return columnar::column_from_scalars(std::move(cells));
  }();
  Index label_index = index::index_new(std::move(labels));
  if (auto mi = group_key_multiindex(grouping, groups)) {
    label_index = index::index_with_row_multiindex(std::move(label_index), std::move(*mi));
  }
  return GroupRowCodes{std::move(codes), std::move(label_index)};
}

DataFrame frame_take_rows_checked(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = index::index_len(frame.index);
  for (const std::uint64_t p : positions) {
    if (p >= n) {
      throw FrameError::compatibility_rejected(
          fmt::format("take: index {} out of bounds for axis 0 with size {}", p, n));
    }
  }
  return frame_take_rows(frame, positions);
}

}  // namespace qv::frame
