// Aggregations given as (column, aggregation) pairs, and the dense attempt of one moment
// over every numeric value column. Namesake columns are matched by occurrence: the k-th
// request of a name takes the k-th column bearing it.
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/node_hash_map.h>
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace aggregate_pairs_local {

bool is_key(const FrameGrouping& gb, std::string_view name) {
  for (const std::string& k : gb.keys)
    if (k == name) return true;
  return false;
}

// Finds the k-th column bearing a name in one frame, counting the requests per frame.
class NamesakeCursor {
 public:
  explicit NamesakeCursor(const DataFrame& frame) : store_(frame_column_store(frame)) {}

  const Column* next(const std::string& name) {
    const auto it = store_.name_index->find(name);
    if (it == store_.name_index->end() || it->second.empty()) return nullptr;
    std::size_t& k = taken_[name];
    const auto& positions = it->second;
    const std::uint64_t p = positions[k < positions.size() ? k : 0];
    ++k;
    QV_CHECK(p < store_.entries->size(), "index out of bounds: column position");
    return &(*store_.entries)[p].column;
  }

 private:
  const EagerParts& store_;
  absl::flat_hash_map<std::string, std::size_t> taken_;
};

// The grouped frame cut down to the keys and the named value columns, in frame order.
DataFrame sub_frame(const FrameGrouping& gb, const std::vector<AggPair>& pairs, std::string_view name) {
  absl::flat_hash_set<std::string_view> asked(gb.keys.begin(), gb.keys.end());
  for (const AggPair& p : pairs)
    if (p.name == name) asked.insert(p.column);
  std::vector<std::string> names;
  absl::flat_hash_set<std::string_view> taken;
  for (const std::string_view column : frame_column_names(gb.df())) {
    // select_columns brings every namesake of a name at once.
    if (asked.contains(column) && taken.insert(column).second) names.emplace_back(column);
  }
  return select_columns(gb.df(), names);
}

DataFrame aggregate_one_name(const FrameGrouping& sub, std::string_view name) {
  if (name == "min" || name == "max") {
    if (auto fast = groupby_text_min_max_fast(sub, name == "max")) return std::move(*fast);
  } else if (name == "first" || name == "last") {
    if (auto fast = groupby_first_last_fast(sub, name == "first")) return std::move(*fast);
  } else if (name == "count") {
    return groupby_count(sub);
  }
  return groupby_aggregate_by_name(sub, name);
}

}  // namespace aggregate_pairs_local
}  // namespace

DataFrame groupby_aggregate_pairs(const FrameGrouping& gb, const std::vector<AggPair>& pairs) {
  if (auto dense = groupby_dense_aggregate(gb, pairs)) return std::move(*dense);

  // Each distinct name once, over the keys and the columns asked of it.
  std::vector<std::pair<std::string, DataFrame>> results;
  const auto result_of = [&](std::string_view name) -> const DataFrame* {
    for (const auto& r : results)
      if (r.first == name) return &r.second;
    return nullptr;
  };
  for (const AggPair& p : pairs) {
    if (result_of(p.name)) continue;
    const DataFrame frame = aggregate_pairs_local::sub_frame(gb, pairs, p.name);
    FrameGrouping sub = gb;
    sub.frame = &frame;
    results.emplace_back(p.name, aggregate_pairs_local::aggregate_one_name(sub, p.name));
  }

  QV_CHECK(!pairs.empty(), "index out of bounds: no aggregation pair");
  absl::node_hash_map<std::string, aggregate_pairs_local::NamesakeCursor> cursors;
  NamedColumns columns;
  columns.reserve(pairs.size());
  for (const AggPair& p : pairs) {
    const DataFrame* result = result_of(p.name);
    auto cursor = cursors.try_emplace(p.name, *result).first;
    const Column* column = cursor->second.next(p.column);
    if (column == nullptr) {
      throw FrameError::compatibility_rejected(
          fmt::format("agg: typed reducer for '{}' dropped column '{}'", p.name, p.column));
    }
    columns.emplace_back(p.column + "_" + p.name, *column);
  }
  const DataFrame& head = *result_of(pairs.front().name);
  DataFrame out =
      frame_of_named_columns(index_clone(head.index), copy_multiindex(head.row_multiindex), std::move(columns));
  out.allows_duplicate_labels = true;
  return out;
}

std::optional<DataFrame> groupby_dense_moment(const FrameGrouping& gb, std::string_view name) {
  const DataFrame& frame = gb.df();
  const EagerParts& store = frame_column_store(frame);
  std::vector<std::string> value_columns;
  bool timedelta = false;
  for (const StoreEntry& e : *store.entries) {
    if (aggregate_pairs_local::is_key(gb, e.name)) continue;
    const types::DType& dtype = e.column.dtype();
    timedelta |= dtype.is(types::DTypeKind::Timedelta64);
    if (dtype.is(types::DTypeKind::Int64) || dtype.is(types::DTypeKind::Float64)) value_columns.push_back(e.name);
  }
  if (value_columns.empty() || timedelta) return std::nullopt;

  std::vector<AggPair> pairs;
  pairs.reserve(value_columns.size());
  for (const std::string& c : value_columns) pairs.push_back(AggPair{c, std::string(name)});
  // The moment bodies keep the keys in the row index whatever as_index says; without
  // it the dense result would carry them as columns, dropped below with a range index.
  FrameGrouping keyed = gb;
  keyed.as_index = true;
  const std::optional<DataFrame> dense = groupby_dense_aggregate(keyed, pairs);
  if (!dense) return std::nullopt;

  aggregate_pairs_local::NamesakeCursor cursor(*dense);
  NamedColumns columns;
  columns.reserve(value_columns.size());
  for (const std::string& c : value_columns) {
    const Column* column = cursor.next(c + "_" + std::string(name));
    if (column == nullptr) return std::nullopt;
    columns.emplace_back(c, *column);
  }
  DataFrame out = frame_from_store(index_clone(dense->index), std::nullopt, column_store_from_pairs(std::move(columns)),
                                   std::move(value_columns), std::nullopt);
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return out;
}

}  // namespace qv::frame
