// The gate of the dense reducer: which requests it may serve, the dense coding of the
// groups (fast key codings first, the full grouping otherwise) and the result frame.
#include <absl/container/flat_hash_set.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/column_queries.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/fast_key_codes.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace dense_aggregate_gate_local {

constexpr std::array<std::string_view, 14> kDenseAggNames = {"sum",  "var",  "std",   "sem",   "min",
                                                             "max",  "mean", "skew",  "kurt",  "last",
                                                             "prod", "count", "first", "kurtosis"};
constexpr std::array<std::string_view, 7> kDenseMomentNames = {"mean", "var", "std", "sem", "skew", "kurt", "kurtosis"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Float64 without a missing (or NaN) row, or, for moments only, Int64 without a missing row.
bool admitted_value_column(const Column& column, bool moments_only) {
  if (columnar::column_f64_slice(column)) return !columnar::column_any_missing(column);
  return moments_only && columnar::column_i64_slice(column).has_value();
}

// The distinct value column names of the pairs, or none when a pair is not admitted.
std::optional<std::vector<std::string>> gated_value_columns(const FrameGrouping& gb, const std::vector<AggPair>& pairs) {
  bool moments_only = true;
  for (const AggPair& p : pairs) {
    if (!listed(kDenseAggNames, p.name)) return std::nullopt;
    moments_only &= listed(kDenseMomentNames, p.name);
  }
  const EagerParts& store = frame_column_store(gb.df());
  const std::vector<std::uint64_t> positions = dense_pair_positions(gb.df(), pairs);
  std::vector<std::string> names;
  absl::flat_hash_set<std::string_view> seen;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (positions[i] == kNoDenseColumn) return std::nullopt;
    QV_CHECK(positions[i] < store.entries->size(), "index out of bounds: value column position");
    if (!admitted_value_column((*store.entries)[positions[i]].column, moments_only)) return std::nullopt;
    if (seen.insert(pairs[i].column).second) names.push_back(pairs[i].column);
  }
  return names;
}

DenseGroupIds ids_of(FastGrouping& fast) {
  return DenseGroupIds{std::move(fast.ids), fast.group_count, std::move(fast.order)};
}

NamedColumns reduce_and_select(const FrameGrouping& gb, const std::vector<AggPair>& pairs,
                               const std::vector<std::string>& columns, const DenseGroupIds& groups) {
  return dense_reduce_select(pairs, dense_group_reduce(gb.df(), pairs, columns, groups));
}

// The routes that keep the keys as the row index.
std::optional<DataFrame> fast_routes(const FrameGrouping& gb, const std::vector<AggPair>& pairs,
                                     const std::vector<std::string>& columns) {
  const std::uint64_t rows = grouping_rows(gb);
  if (gb.keys.size() == 1) {
    const Column& key = grouping_key_column(gb, 0);
    if (const auto ints = columnar::column_i64_slice(key); ints && ints->size() == rows && rows > 0) {
      const auto min_span = i64_key_min_span(*ints, dense_span_limit(rows));
      if (!min_span) return std::nullopt;
      FastGrouping fast = dense_key_grouping(gb, *ints, min_span->first, min_span->second);
      Index index = std::move(*fast.index);
      const DenseGroupIds groups = ids_of(fast);
      return frame_of_named_columns(std::move(index), std::nullopt, reduce_and_select(gb, pairs, columns, groups));
    }
    if (all_text_views(key, rows)) {
      FastGrouping fast = text_key_grouping(gb, key);
      Index index = std::move(*fast.index);
      const DenseGroupIds groups = ids_of(fast);
      return frame_of_named_columns(std::move(index), std::nullopt, reduce_and_select(gb, pairs, columns, groups));
    }
    return std::nullopt;
  }
  // Int64 keys: the codes are the group ids, and the index is built over the groups only.
  if (auto coding = int_tuple_coding(gb)) {
    const dense::DenseIdsView ids{{}, coding->ids, {}};
    NamedColumns reduced =
        dense_reduce_select(pairs, dense_group_reduce_over(gb.df(), pairs, columns, ids, coding->slots, coding->order));
    auto [index, mi] = int_tuple_index(gb, *coding);
    return frame_of_named_columns(std::move(index), std::move(mi), std::move(reduced));
  }
  if (auto fast = dense_multi_key_grouping(gb)) {
    auto [index, mi] = dense_multi_key_index(gb, *fast);
    const DenseGroupIds groups = ids_of(*fast);
    return frame_of_named_columns(std::move(index), std::move(mi), reduce_and_select(gb, pairs, columns, groups));
  }
  if (auto fast = encoded_multi_key_grouping(gb)) {
    auto [index, mi] = encoded_multi_key_index(gb, *fast);
    const DenseGroupIds groups = ids_of(*fast);
    return frame_of_named_columns(std::move(index), std::move(mi), reduce_and_select(gb, pairs, columns, groups));
  }
  return std::nullopt;
}

// Every key Int64 without missing rows or text-only, coded into one mixed-radix table
// (first key most significant); ids follow the first appearance of each combination.
std::optional<MultiKeyCoding> general_coding(const FrameGrouping& gb) {
  if (auto ints_only = multi_key_coding(gb, false)) return ints_only;
  return multi_key_coding(gb, true);
}

std::optional<DataFrame> general_route(const FrameGrouping& gb, const std::vector<AggPair>& pairs,
                                       const std::vector<std::string>& columns) {
  std::optional<MultiKeyCoding> coding = general_coding(gb);
  if (!coding) return std::nullopt;
  const GroupKeys keys = group_frame_by_keys(gb);
  DenseGroupIds groups;
  groups.slots = coding->parts.size();
  groups.ids = std::move(coding->ids);
  groups.order.reserve(keys.group_count());
  std::vector<types::IndexLabel> labels;
  labels.reserve(keys.group_count());
  for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
    // Every key is complete, so a group's key tuple is the key of its first row.
    const std::uint64_t row = keys.first_row(g);
    QV_CHECK(row < groups.ids.size(), "index out of bounds: group row");
    groups.order.push_back(groups.ids[row]);
    labels.push_back(group_key_value(gb, row));
  }
  return assemble_group_result(gb, reduce_and_select(gb, pairs, columns, groups), std::move(labels), keys);
}

}  // namespace dense_aggregate_gate_local
}  // namespace

std::optional<DataFrame> groupby_dense_aggregate(const FrameGrouping& gb, const std::vector<AggPair>& pairs) {
  const std::optional<std::vector<std::string>> columns = dense_aggregate_gate_local::gated_value_columns(gb, pairs);
  if (!columns || gb.keys.empty()) return std::nullopt;
  if (gb.as_index) {
    if (auto out = dense_aggregate_gate_local::fast_routes(gb, pairs, *columns)) return out;
  }
  return dense_aggregate_gate_local::general_route(gb, pairs, *columns);
}

}  // namespace qv::frame
