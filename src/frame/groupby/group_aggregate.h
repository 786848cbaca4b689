// Grouped aggregations of a DataFrame: by name (typed fast paths, then the general
// path), the specialised entries of every DataFrameGroupBy reduction, the aggregation
// by dict, list and named aggregation, and the pairwise statistics of groups.
//
// Fast paths answer a frame, an error (thrown), or std::nullopt ("does not apply");
// only the last lets the caller go on, and it leaves nothing behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "frame/groupby/group_results.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

// One requested output: the value column and the aggregation name.
struct AggPair {
  std::string column;
  std::string name;
};

// A group id per row (every id below `slots`) and the slots in output order.
struct DenseGroupIds {
  std::vector<std::uint64_t> ids;
  std::uint64_t slots = 0;
  std::vector<std::uint64_t> order;
};

// A dense coding of the groups with the key index (and, for several keys, the row
// MultiIndex of the key columns).
struct SelectedGrouping {
  DenseGroupIds groups;
  Index index;
  std::optional<MultiIndex> row_multiindex;
};

// ---- value columns and fast grouping selection ----
// "sum", "min", "max", "var", "std", "mean", "last", "prod", "count", "first", "median".
bool is_fast_path_agg_name(std::string_view name);
std::vector<std::string> value_column_names(const FrameGrouping& gb);
// The dense coding of one Int64 or text key, or of several Int64/text keys; none when
// the keys allow none.
std::optional<SelectedGrouping> select_fast_grouping(const FrameGrouping& gb);

// ---- aggregation by name ----
DataFrame groupby_aggregate_by_name(const FrameGrouping& gb, std::string_view name);
DataFrame groupby_sum(const FrameGrouping& gb);
DataFrame groupby_mean(const FrameGrouping& gb);
DataFrame groupby_prod(const FrameGrouping& gb);
DataFrame groupby_median(const FrameGrouping& gb);
// The routed non-reduction names (cov, corr, head, tail, ohlc, ...); none for a reduction.
std::optional<DataFrame> route_non_reduction_name(const FrameGrouping& gb, std::string_view name);
DataFrame aggregate_by_name_general(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                    std::string_view name);
// One group's values reduced by name.
types::Scalar aggregate_group_values(std::string_view name, std::span<const types::Scalar> values,
                                     const types::DType& dtype);
types::Scalar scalar_group_sum(const types::DType& dtype, std::span<const types::Scalar> values);

// ---- column fan-out and dense paths ----
void reject_text_value_columns(const FrameGrouping& gb, std::string_view name);
DataFrame aggregate_columns_by_codes(const DataFrame& frame, const std::vector<std::string>& value_columns,
                                     const DenseGroupIds& groups, std::string_view name, Index index);
DataFrame aggregate_dense_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                  std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span,
                                  std::string_view name);
DataFrame aggregate_int_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                            std::span<const std::int64_t> keys, std::string_view name);
DataFrame aggregate_datetime_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                 std::span<const std::int64_t> keys, bool is_datetime, std::string_view name);
std::optional<DataFrame> aggregate_multi_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                             std::string_view name);
// The categorical-key path; none when the key carries no matching codes or a code is -1.
std::optional<DataFrame> aggregate_category_key(const FrameGrouping& gb,
                                                const std::vector<std::string>& value_columns,
                                                std::string_view name);
DataFrame aggregate_by_text_key(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                std::span<const char> bytes, std::span<const std::uint64_t> offsets,
                                std::string_view name);
// One Float64/Int64 value column (typed store, missing rows allowed) reduced over dense
// ids: one row per output group in output order.
Column dense_column_kernel(const DataFrame& frame, std::string_view name, const DenseGroupIds& groups,
                           std::string_view column);

// ---- dense reducer, gate, pairs and moments ----
// Results keyed by (frame column position, aggregation), so namesake columns stay
// apart; a later insert under one key replaces. `pair_positions` holds, per pair, the
// column it read (kNoDenseColumn when it read none).
struct DenseReduceEntry {
  std::uint64_t position = 0;
  AggPair key;
  Column column;
};
struct DenseReduceResults {
  std::vector<DenseReduceEntry> entries;
  std::vector<std::uint64_t> pair_positions;
};
inline constexpr std::uint64_t kNoDenseColumn = ~std::uint64_t{0};
// The column of each pair: the k-th pair of one (column, aggregation) reads the k-th
// column bearing the name (the first when fewer bear it); kNoDenseColumn when none does.
std::vector<std::uint64_t> dense_pair_positions(const DataFrame& frame, const std::vector<AggPair>& pairs);
DenseReduceResults dense_group_reduce(const DataFrame& frame, const std::vector<AggPair>& pairs,
                                      const std::vector<std::string>& columns, const DenseGroupIds& groups);
NamedColumns dense_reduce_select(const std::vector<AggPair>& pairs, const DenseReduceResults& results);
std::optional<DataFrame> groupby_dense_aggregate(const FrameGrouping& gb, const std::vector<AggPair>& pairs);
DataFrame groupby_aggregate_pairs(const FrameGrouping& gb, const std::vector<AggPair>& pairs);
std::optional<DataFrame> groupby_dense_moment(const FrameGrouping& gb, std::string_view name);
DataFrame groupby_apply_min_count(const FrameGrouping& gb, const DataFrame& result, std::uint64_t min_count,
                                  bool text_flag);

// ---- counts, nunique, any/all, first/last, min/max ----
DataFrame groupby_count(const FrameGrouping& gb);
Series groupby_size(const FrameGrouping& gb);
DataFrame groupby_nunique(const FrameGrouping& gb, bool dropna);
DataFrame groupby_nunique_fast(const FrameGrouping& gb);
DataFrame groupby_any_all(const FrameGrouping& gb, bool is_all, bool skipna);
std::optional<DataFrame> groupby_any_all_fast(const FrameGrouping& gb, bool is_all);
std::optional<DataFrame> groupby_first_last_fast(const FrameGrouping& gb, bool first);
std::optional<DataFrame> groupby_text_min_max_fast(const FrameGrouping& gb, bool max);
DataFrame groupby_max(const FrameGrouping& gb);
DataFrame groupby_min(const FrameGrouping& gb);
DataFrame groupby_first(const FrameGrouping& gb, bool skipna);
DataFrame groupby_last(const FrameGrouping& gb, bool skipna);

// ---- moments, quantile, idxmax/idxmin, ohlc ----
DataFrame groupby_idxmax(const FrameGrouping& gb);
DataFrame groupby_idxmin(const FrameGrouping& gb);
std::optional<DataFrame> groupby_arg_extreme_fast(const FrameGrouping& gb, bool max);
DataFrame groupby_std(const FrameGrouping& gb, std::uint64_t ddof);
DataFrame groupby_var(const FrameGrouping& gb, std::uint64_t ddof);
DataFrame groupby_sem(const FrameGrouping& gb, std::uint64_t ddof);
DataFrame groupby_moment_sem(const FrameGrouping& gb);
DataFrame groupby_moment_skew(const FrameGrouping& gb);
DataFrame groupby_moment_kurt(const FrameGrouping& gb);
DataFrame groupby_skew(const FrameGrouping& gb, bool skipna);
DataFrame groupby_kurt(const FrameGrouping& gb);
DataFrame groupby_quantile(const FrameGrouping& gb, double q);
DataFrame groupby_ohlc(const FrameGrouping& gb);
std::vector<std::string> ohlc_value_column_names(const FrameGrouping& gb);
MultiIndex ohlc_column_multiindex(const FrameGrouping& gb);

// ---- pairwise statistics, dict/list/named aggregation ----
DataFrame groupby_cov(const FrameGrouping& gb);
DataFrame groupby_corr(const FrameGrouping& gb);
DataFrame groupby_cov_options(const FrameGrouping& gb, std::optional<std::uint64_t> min_periods,
                              std::optional<std::int64_t> ddof, bool numeric_only);
DataFrame groupby_corr_options(const FrameGrouping& gb, std::string_view method,
                               std::optional<std::uint64_t> min_periods, bool numeric_only);
DataFrame groupby_corrwith(const FrameGrouping& gb, const DataFrame& other);
Series frame_corrwith(const DataFrame& frame, const DataFrame& other);
DataFrame group_sub_frame(const FrameGrouping& gb, std::span<const std::uint64_t> positions);

struct AggDictEntry {
  std::string column;
  std::vector<std::string> names;
};
struct NamedAgg {
  std::string output;
  std::string column;
  std::string name;
};
DataFrame agg_dict_list(const FrameGrouping& gb, const std::vector<AggDictEntry>& entries);
DataFrame agg_dict_single(const FrameGrouping& gb, const std::vector<std::pair<std::string, std::string>>& entries);
DataFrame agg_named(const FrameGrouping& gb, const std::vector<NamedAgg>& outputs);
DataFrame attach_agg_pair_levels(DataFrame result, const std::vector<AggPair>& pairs);

}  // namespace qv::frame
