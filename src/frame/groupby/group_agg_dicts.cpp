// Aggregation by dict, list and named aggregation. The dict forms first offer their
// pairs to the pair aggregation; the general paths reduce every (group, column) by
// name over Scalars. Output columns travel by position, so namesakes never merge.
#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace group_agg_dicts_local {

using types::IndexLabel;
using types::Scalar;

bool is_key_column(const FrameGrouping& gb, std::string_view column) {
  for (const std::string& key : gb.keys) {
    if (key == column) return true;
  }
  return false;
}

// The groups and their labels, shared by the general paths.
struct GroupValues {
  GroupKeys groups;
  std::vector<IndexLabel> labels;
};

GroupValues group_values(const FrameGrouping& gb) {
  GroupValues out{group_frame_by_keys(gb), {}};
  out.labels.reserve(out.groups.group_count());
  for (const KeyTuple& key : out.groups.keys) {
    const std::vector<std::uint64_t>& rows = out.groups.rows_of(key);
    QV_CHECK(!rows.empty(), "index out of bounds: the len is 0 but the index is 0");
    out.labels.push_back(group_key_value(gb, rows.front()));
  }
  return out;
}

// One Scalar per group: the column's values at the group's rows reduced by name.
std::vector<Scalar> reduce_groups(std::string_view name, const Column& column, const GroupKeys& groups) {
  const types::DType dtype = column.dtype();
  return reduce_group_scalars(column, groups,
                              [&](std::span<const Scalar> values) { return aggregate_group_values(name, values, dtype); });
}

// The pair aggregation's columns renamed to the plain column names, when it answered
// every pair under column_name in pair order; none sends the caller to its general path.
std::optional<DataFrame> relabel_pair_result(const DataFrame& r, const std::vector<AggPair>& pairs) {
  const auto names = frame_column_names(r);
  if (names.size() != pairs.size()) return std::nullopt;
  NamedColumns columns;
  NameList order;
  columns.reserve(pairs.size());
  for (std::uint64_t i = 0; i < pairs.size(); ++i) {
    if (names[i] != pairs[i].column + "_" + pairs[i].name) return std::nullopt;
    const Column* c = frame_column_at(r, i);
    QV_CHECK(c != nullptr, "column position in range");
    columns.emplace_back(pairs[i].column, columnar::column_clone(*c));
    order.push_back(pairs[i].column);
  }
  return frame_from_store(index::index_clone(r.index), copy_multiindex(r.row_multiindex),
                          column_store_from_pairs(std::move(columns)), std::move(order), std::nullopt);
}

// The pairs of a dict of single names whose dense try may run, in frame column order;
// none when the dict names a column the frame lacks or a pair does not qualify.
using SingleEntries = std::vector<std::pair<std::string, std::string>>;
std::optional<std::vector<AggPair>> dense_single_pairs(const FrameGrouping& gb, const SingleEntries& entries) {
  const DataFrame& frame = gb.df();
  const auto names = frame_column_names(frame);
  std::vector<AggPair> pairs;
  std::uint64_t matched_entries = 0;
  for (const auto& entry : entries) {
    if (frame_column(frame, entry.first) != nullptr) ++matched_entries;
  }
  if (matched_entries < entries.size()) return std::nullopt;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    for (const auto& entry : entries) {
      if (entry.first != names[i]) continue;
      if (is_key_column(gb, names[i]) || !is_fast_path_agg_name(entry.second)) return std::nullopt;
      const Column* c = frame_column_at(frame, i);
      const bool typed =
          c != nullptr && (columnar::column_f64_with_validity(*c).has_value() ||
                           (columnar::column_i64_slice(*c).has_value() && !columnar::column_has_nulls(*c)));
      if (!typed) return std::nullopt;
      pairs.push_back({std::string(names[i]), entry.second});
      break;
    }
  }
  return pairs;
}

}  // namespace group_agg_dicts_local
}  // namespace

DataFrame attach_agg_pair_levels(DataFrame result, const std::vector<AggPair>& pairs) {
  const std::uint64_t built = frame_column_names(result).size();
  if (built != pairs.size()) {
    throw FrameError::compatibility_rejected(fmt::format(
        "agg_dict_list: built {} columns for {} requested (column, func) pairs", built, pairs.size()));
  }
  std::vector<index::LabelVec> levels(2);
  for (auto& level : levels) level.reserve(pairs.size());
  for (const AggPair& pair : pairs) {
    levels[0].push_back(IndexLabel::utf8(pair.column));
    levels[1].push_back(IndexLabel::utf8(pair.name));
  }
  result.column_multiindex = index::multiindex_from_arrays(std::move(levels));
  return result;
}

DataFrame agg_dict_list(const FrameGrouping& gb, const std::vector<AggDictEntry>& entries) {
  using namespace group_agg_dicts_local;
  const DataFrame& frame = gb.df();
  std::vector<AggPair> pairs;
  for (const AggDictEntry& entry : entries) {
    if (entry.names.empty()) {
      throw FrameError::compatibility_rejected(
          fmt::format("agg_dict_list: function list for column '{}' must be non-empty", entry.column));
    }
    if (is_key_column(gb, entry.column)) {
      throw FrameError::compatibility_rejected(
          fmt::format("cannot aggregate group-by key column: '{}'", entry.column));
    }
    if (frame_column(frame, entry.column) == nullptr) continue;
    for (const std::string& name : entry.names) {
      for (const AggPair& p : pairs) {
        if (p.column == entry.column && p.name == name) {
          throw FrameError::compatibility_rejected(fmt::format(
              "agg_dict_list: duplicate aggregation '{}' for column '{}' would need a duplicate output column label",
              name, entry.column));
        }
      }
      pairs.push_back({entry.column, name});
    }
  }

  bool all_fast = !pairs.empty();
  for (const AggPair& p : pairs) all_fast = all_fast && is_fast_path_agg_name(p.name);
  if (gb.as_index && all_fast) return attach_agg_pair_levels(groupby_aggregate_pairs(gb, pairs), pairs);

  // Text columns meet the same refusals as on the pair aggregation's road.
  for (const AggPair& p : pairs) reject_numeric_agg_on_strings(p.name, *frame_column(frame, p.column));
  const GroupValues gv = group_values(gb);
  NamedColumns columns;
  columns.reserve(pairs.size());
  for (const AggPair& p : pairs) {
    const Column& column = *frame_column(frame, p.column);
    columns.emplace_back(p.column + "_" + p.name,
                         columnar::column_from_scalars(reduce_groups(p.name, column, gv.groups)));
  }
  DataFrame result = assemble_group_result(gb, std::move(columns), gv.labels, gv.groups);
  if (gb.as_index) return attach_agg_pair_levels(std::move(result), pairs);
  // The leading key columns take (key, "") in the column levels.
  std::vector<AggPair> labelled;
  labelled.reserve(gb.keys.size() + pairs.size());
  for (const std::string& key : gb.keys) labelled.push_back({key, ""});
  labelled.insert(labelled.end(), pairs.begin(), pairs.end());
  return attach_agg_pair_levels(std::move(result), labelled);
}

DataFrame agg_dict_single(const FrameGrouping& gb, const std::vector<std::pair<std::string, std::string>>& entries) {
  using namespace group_agg_dicts_local;
  const DataFrame& frame = gb.df();
  if (gb.as_index && !entries.empty()) {
    if (const auto pairs = dense_single_pairs(gb, entries)) {
      if (!pairs->empty()) {
        if (auto relabelled = relabel_pair_result(groupby_aggregate_pairs(gb, *pairs), *pairs)) {
          return std::move(*relabelled);
        }
      }
    }
  }

  const GroupValues gv = group_values(gb);
  const auto names = frame_column_names(frame);
  NamedColumns columns;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    for (const auto& entry : entries) {
      if (entry.first != names[i]) continue;
      if (is_key_column(gb, names[i])) {
        throw FrameError::compatibility_rejected(
            fmt::format("cannot aggregate group-by key column: '{}'", names[i]));
      }
      const Column* column = frame_column_at(frame, i);
      QV_CHECK(column != nullptr, "column position in range");
      reject_numeric_agg_on_strings(entry.second, *column);
      columns.emplace_back(std::string(names[i]),
                           column_from_group_scalars(entry.second, *column,
                                                     reduce_groups(entry.second, *column, gv.groups)));
      break;
    }
  }
  return assemble_group_result(gb, std::move(columns), gv.labels, gv.groups);
}

DataFrame agg_named(const FrameGrouping& gb, const std::vector<NamedAgg>& outputs) {
  using namespace group_agg_dicts_local;
  const DataFrame& frame = gb.df();
  const GroupValues gv = group_values(gb);
  NamedColumns columns;
  columns.reserve(outputs.size());
  for (const NamedAgg& out : outputs) {
    for (const auto& taken : columns) {
      if (taken.first == out.output) {
        throw FrameError::compatibility_rejected(fmt::format("agg_named: duplicate output name '{}'", out.output));
      }
    }
    if (is_key_column(gb, out.column)) {
      throw FrameError::compatibility_rejected(
          fmt::format("agg_named: cannot aggregate group-by key column '{}'", out.column));
    }
    const Column* column = frame_column(frame, out.column);
    if (column == nullptr) {
      // A missing column is a KeyError, as its words say.
      throw FrameError::compatibility_rejected(fmt::format("agg_named: column '{}' not found", out.column),
                                               ErrorCategory::KeyError);
    }
    // The same text gate as the dict forms: a numeric aggregation of texts is refused, not reduced to NaN.
    reject_numeric_agg_on_strings(out.name, *column);
    columns.emplace_back(out.output, column_from_group_scalars(out.name, *column,
                                                                reduce_groups(out.name, *column, gv.groups)));
  }
  return assemble_group_result(gb, std::move(columns), gv.labels, gv.groups);
}

}  // namespace qv::frame
