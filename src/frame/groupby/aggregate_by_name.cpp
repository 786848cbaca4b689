// The aggregation by name: routed names, the text gate, the typed fast paths in order of
// cost, then the general path that serves every grouping and every supported name.
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace aggregate_by_name_local {

using types::DTypeKind;

constexpr std::array<std::string_view, 11> kFastPathAggNames = {"sum",  "min",  "max",   "var",   "std",   "mean",
                                                                "last", "prod", "count", "first", "median"};

constexpr std::array<std::string_view, 7> kPendingNames = {"cumsum", "cumprod", "cummax", "cummin",
                                                           "diff",   "pct_change", "rank"};

// Each value column resolved by position: the k-th request of a name takes the k-th
// column of that name, so namesakes stay apart.
std::vector<const Column*> value_columns_in_place(const DataFrame& frame, const std::vector<std::string>& names) {
  const EagerParts& store = frame_column_store(frame);
  absl::flat_hash_map<std::string_view, std::size_t> seen;
  std::vector<const Column*> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    auto it = store.name_index->find(name);
    if (it == store.name_index->end() || it->second.empty()) QV_PANIC("no entry found for key");
    std::size_t& k = seen[name];
    const auto& positions = it->second;
    out.push_back(&(*store.entries)[positions[k < positions.size() ? k : 0]].column);
    ++k;
  }
  return out;
}

// Float64 or Int64 in a typed store, missing rows allowed.
bool numeric_value_columns(const std::vector<const Column*>& columns) {
  for (const Column* c : columns) {
    if (!columnar::column_f64_with_validity(*c) && !columnar::column_i64_with_validity(*c)) return false;
  }
  return true;
}

// Float64 or Int64 without missing rows.
bool complete_numeric_value_columns(const std::vector<const Column*>& columns) {
  for (const Column* c : columns) {
    if (!columnar::column_f64_slice(*c) && !columnar::column_i64_slice(*c)) return false;
  }
  return true;
}

bool complete_float64_value_columns(const std::vector<const Column*>& columns) {
  for (const Column* c : columns) {
    if (!columnar::column_f64_slice(*c)) return false;
  }
  return true;
}

bool is_text_key_column(const Column& key) {
  return key.dtype().is(DTypeKind::Utf8) && columnar::validity_all_valid(key.validity()) &&
         !columnar::column_utf8_has_non_text(key);
}

// One contiguous buffer of an all-text key column.
struct TextBuffer {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets;
};
TextBuffer text_key_buffer(const Column& key) {
  TextBuffer out;
  const auto cells = columnar::column_values(key);
  out.offsets.reserve(cells.size() + 1);
  out.offsets.push_back(0);
  for (const types::Scalar& v : cells) {
    const std::string& s = v.as_utf8();
    out.bytes.insert(out.bytes.end(), s.begin(), s.end());
    out.offsets.push_back(out.bytes.size());
  }
  return out;
}

// The 64-bit payloads of a Datetime64 or Timedelta64 key without NaT.
std::optional<std::span<const std::int64_t>> time_key_values(const Column& key) {
  if (!columnar::validity_all_valid(key.validity())) return std::nullopt;
  std::optional<std::span<const std::int64_t>> values;
  if (key.dtype().is(DTypeKind::Datetime64)) {
    values = columnar::column_datetime_i64_slice(key);
  } else if (key.dtype().is(DTypeKind::Timedelta64)) {
    values = columnar::column_timedelta_i64_slice(key);
  }
  if (!values || values->size() != columnar::column_len(key)) return std::nullopt;
  for (const std::int64_t v : *values) {
    if (v == types::kNaT) return std::nullopt;
  }
  return values;
}

// The dense result renamed back to the value columns: c + "_" + name becomes c.
DataFrame renamed_dense_result(const DataFrame& dense, const std::vector<std::string>& value_columns,
                               std::string_view name) {
  const EagerParts& store = frame_column_store(dense);
  absl::flat_hash_map<std::string, std::size_t> seen;
  NamedColumns pairs;
  NameList names;
  for (const std::string& c : value_columns) {
    std::string produced = fmt::format("{}_{}", c, name);
    auto it = store.name_index->find(produced);
    if (it == store.name_index->end() || it->second.empty()) continue;
    std::size_t& k = seen[produced];
    const auto& positions = it->second;
    pairs.emplace_back(c, (*store.entries)[positions[k < positions.size() ? k : 0]].column);
    names.push_back(c);
    ++k;
  }
  DataFrame out = frame_from_store(dense.index, copy_multiindex(dense.row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  out.allows_duplicate_labels = dense.allows_duplicate_labels;
  return out;
}

std::optional<DataFrame> single_key_fast_paths(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                               const std::vector<const Column*>& columns, std::string_view name) {
  const Column& key = grouping_key_column(gb, 0);
  const bool numeric = numeric_value_columns(columns);
  if (gb.as_index && numeric) {
    if (auto view = columnar::column_utf8_view(key)) {
      return aggregate_by_text_key(gb, value_columns, view->bytes, view->offsets, name);
    }
    if (is_text_key_column(key)) {
      const TextBuffer buffer = text_key_buffer(key);
      return aggregate_by_text_key(gb, value_columns, buffer.bytes, buffer.offsets, name);
    }
  }
  const auto int_keys = columnar::column_i64_slice(key);
  if (numeric && int_keys && !int_keys->empty()) {
    if (auto min_span = i64_key_min_span(*int_keys, dense_span_limit(int_keys->size()))) {
      return aggregate_dense_int_key(gb, value_columns, *int_keys, min_span->first, min_span->second, name);
    }
  }
  if (!gb.as_index) return std::nullopt;
  if (numeric && int_keys) return aggregate_int_key(gb, value_columns, *int_keys, name);
  if (complete_numeric_value_columns(columns)) {
    if (auto times = time_key_values(key)) {
      return aggregate_datetime_key(gb, value_columns, *times, key.dtype().is(DTypeKind::Datetime64), name);
    }
  }
  if (numeric && key.dtype().is(DTypeKind::Categorical)) return aggregate_category_key(gb, value_columns, name);
  return std::nullopt;
}

std::optional<DataFrame> multi_key_fast_paths(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                              const std::vector<const Column*>& columns, std::string_view name) {
  if (!gb.as_index || value_columns.empty()) return std::nullopt;
  const bool dense_name = name == "sum" || name == "var" || name == "std" || name == "mean" || name == "count";
  if (dense_name && complete_float64_value_columns(columns)) {
    std::vector<AggPair> pairs;
    pairs.reserve(value_columns.size());
    for (const std::string& c : value_columns) pairs.push_back(AggPair{c, std::string(name)});
    if (auto dense = groupby_dense_aggregate(gb, pairs)) return renamed_dense_result(*dense, value_columns, name);
  }
  if (numeric_value_columns(columns)) return aggregate_multi_key(gb, value_columns, name);
  return std::nullopt;
}

}  // namespace aggregate_by_name_local
}  // namespace

using namespace aggregate_by_name_local;

bool is_fast_path_agg_name(std::string_view name) {
  for (std::string_view n : kFastPathAggNames) {
    if (n == name) return true;
  }
  return false;
}

std::vector<std::string> value_column_names(const FrameGrouping& gb) {
  std::vector<std::string> out;
  for (std::string& name : frame_column_names_owned(gb.df())) {
    bool is_key = false;
    for (const std::string& k : gb.keys) is_key = is_key || k == name;
    if (!is_key) out.push_back(std::move(name));
  }
  return out;
}

std::optional<SelectedGrouping> select_fast_grouping(const FrameGrouping& gb) {
  if (gb.keys.size() == 1) {
    const Column& key = column_store_column(gb.df().store, gb.keys[0]);
    std::optional<FastGrouping> fast;
    if (const auto values = columnar::column_i64_slice(key)) {
      if (values->empty()) return std::nullopt;
      const auto min_span = i64_key_min_span(*values, dense_span_limit(values->size()));
      if (!min_span) return std::nullopt;
      fast = dense_key_grouping(gb, *values, min_span->first, min_span->second);
    } else if (is_text_key_column(key)) {
      fast = text_key_grouping(gb, key);
    } else {
      return std::nullopt;
    }
    QV_CHECK(fast->index.has_value(), "a single-key coding carries its key index");
    Index index = std::move(*fast->index);
    return SelectedGrouping{DenseGroupIds{std::move(fast->ids), fast->group_count, std::move(fast->order)},
                            std::move(index), std::nullopt};
  }
  std::optional<FastGrouping> fast = dense_multi_key_grouping(gb);
  std::optional<std::pair<Index, MultiIndex>> index;
  if (fast) {
    index = dense_multi_key_index(gb, *fast);
  } else {
    fast = encoded_multi_key_grouping(gb);
    if (!fast) return std::nullopt;
    index = encoded_multi_key_index(gb, *fast);
  }
  return SelectedGrouping{DenseGroupIds{std::move(fast->ids), fast->group_count, std::move(fast->order)},
                          std::move(index->first), std::move(index->second)};
}

std::optional<DataFrame> route_non_reduction_name(const FrameGrouping& gb, std::string_view name) {
  if (name == "cov") return groupby_cov(gb);
  if (name == "corr") return groupby_corr(gb);
  if (name == "ohlc") return groupby_ohlc(gb);
  if (name == "head") return frame_groupby_head(gb, 5);
  if (name == "tail") return frame_groupby_tail(gb, 5);
  for (std::string_view pending : kPendingNames) {
    if (pending == name) {
      throw FrameError::compatibility_rejected(
          fmt::format("groupby aggregation '{}' is not available yet", name), ErrorCategory::NotImplementedError);
    }
  }
  return std::nullopt;
}

DataFrame groupby_aggregate_by_name(const FrameGrouping& gb, std::string_view name) {
  if (auto routed = route_non_reduction_name(gb, name)) return std::move(*routed);
  // The name is checked before anything else, so a frame without value columns
  // refuses an unknown name too.
  require_supported_agg_name(name);
  const std::vector<std::string> value_columns = value_column_names(gb);
  reject_text_value_columns(gb, name);
  if (is_fast_path_agg_name(name)) {
    const std::vector<const Column*> columns = value_columns_in_place(gb.df(), value_columns);
    std::optional<DataFrame> fast = gb.keys.size() == 1 ? single_key_fast_paths(gb, value_columns, columns, name)
                                                        : multi_key_fast_paths(gb, value_columns, columns, name);
    if (fast) return std::move(*fast);
  }
  return aggregate_by_name_general(gb, value_columns, name);
}

DataFrame groupby_sum(const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, "sum"); }
DataFrame groupby_mean(const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, "mean"); }
DataFrame groupby_prod(const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, "prod"); }
DataFrame groupby_median(const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, "median"); }

}  // namespace qv::frame
