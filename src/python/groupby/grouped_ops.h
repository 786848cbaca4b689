// The inner operations of the DataFrameGroupBy methods: each works on the state alone and
// gives an engine DataFrame (or raises). `agg` and `transform` reuse them by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "frame/model/data_frame.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// Reductions by name.
frame::DataFrame grouped_sum(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine);
frame::DataFrame grouped_prod(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count);
frame::DataFrame grouped_mean(const PyDataFrameGroupBy& s, bool numeric_only, std::optional<std::string_view> engine);
frame::DataFrame grouped_median(const PyDataFrameGroupBy& s, bool numeric_only);
frame::DataFrame grouped_min(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine);
frame::DataFrame grouped_max(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count,
                             std::optional<std::string_view> engine);
frame::DataFrame grouped_first(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna);
frame::DataFrame grouped_last(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna);

// Moments.
frame::DataFrame grouped_var(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine,
                             bool numeric_only);
frame::DataFrame grouped_std(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine,
                             bool numeric_only);
frame::DataFrame grouped_sem(const PyDataFrameGroupBy& s, std::int64_t ddof, bool numeric_only);
frame::DataFrame grouped_kurt(const PyDataFrameGroupBy& s);

// Counting, boolean and positional reductions.
frame::DataFrame grouped_count(const PyDataFrameGroupBy& s);
frame::DataFrame grouped_nunique(const PyDataFrameGroupBy& s, bool dropna);
frame::DataFrame bool_reduce(const PyDataFrameGroupBy& s, bool all, bool skipna);
frame::DataFrame groupby_arg_extreme(const PyDataFrameGroupBy& s, std::string_view name,
                                     std::optional<std::uint64_t> axis, std::optional<bool> skipna,
                                     std::optional<bool> numeric_only);
frame::DataFrame grouped_ohlc(const PyDataFrameGroupBy& s);

// Row-preserving transforms (`axis`: invalid handle when not given).
frame::DataFrame grouped_cumsum(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only);
frame::DataFrame grouped_cumprod(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only);
frame::DataFrame grouped_cummin(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only);
frame::DataFrame grouped_cummax(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only);
frame::DataFrame grouped_diff(const PyDataFrameGroupBy& s, std::uint64_t periods, nb::handle axis);
frame::DataFrame grouped_ffill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit);
frame::DataFrame grouped_bfill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit);
// Grouped shift, fillna and rank (`fill_value`, `value`, `axis`, `downcast`: invalid handles
// when not given).
frame::DataFrame grouped_shift(const PyDataFrameGroupBy& s, std::optional<std::int64_t> periods,
                               std::optional<std::string_view> freq, std::optional<std::uint64_t> axis,
                               nb::handle fill_value, std::optional<std::string_view> suffix);
frame::DataFrame grouped_fillna(const PyDataFrameGroupBy& s, nb::handle value, std::optional<std::string_view> method,
                                nb::handle axis, bool inplace, std::optional<std::uint64_t> limit,
                                nb::handle downcast);
frame::DataFrame grouped_rank(const PyDataFrameGroupBy& s, std::optional<std::string_view> method, bool ascending,
                              std::optional<std::string_view> na_option, bool pct, nb::handle axis);
// DataFrame.fillna(**kwargs) over `frame`; the result must be a DataFrame.
frame::DataFrame call_frame_fillna(const frame::DataFrame& frame, nb::handle kwargs);
// The GroupbyWindow record of `kind` ("rolling", "expanding", "ewm", "resample"); the
// ungrouped window is built once from the arguments so that they are checked at once.
// `kwargs`: invalid or empty when none were given.
PyGroupedWindow make_grouped_window(const PyDataFrameGroupBy& s, std::string_view kind, nb::handle args,
                                    nb::handle kwargs);
// `fill_method`, `limit`, `freq`, `axis`: invalid handles when not given.
frame::DataFrame grouped_pct_change(const PyDataFrameGroupBy& s, std::int64_t periods, nb::handle fill_method,
                                    nb::handle limit, nb::handle freq, nb::handle axis);

// ---- aggregation by description (agg, aggregate, describe) ----

// The (label text, function) pairs of a non-empty list of 2-tuples with text first items.
std::optional<std::vector<std::pair<std::string, nb::object>>> parse_relabel_pairs(nb::handle func);
// Gives dict-aggregated columns back their source's text marking and narrow dtype where
// the aggregation keeps the source's values.
frame::DataFrame finish_dict_agg_columns(const std::vector<std::pair<std::string, std::string>>& entries,
                                         frame::DataFrame result, const PyDataFrameGroupBy& state);
// Aggregation column by column through each column's SeriesGroupBy (`func`, `kwargs`:
// invalid handles when absent).
nb::object groupby_agg_fallback(const PyDataFrameGroupBy& state, nb::handle func, nb::handle args, nb::handle kwargs);
// The module's concat of `objects` along the columns, keyed by `labels`.
nb::object call_module_concat(nb::handle objects, const std::vector<std::string>& labels);
// A callable's aggregation name ("sum" for numpy's sum and nansum, ...), or none.
std::optional<std::string> normalize_agg_func_name(nb::handle callable);
// Whether the object is callable or holds one in dict values or list and tuple items.
bool contains_callable(nb::handle obj);
// The description with every named callable replaced by its name (after the alias
// warning); none when some callable has no name.
std::optional<nb::object> translate_agg_callables(nb::handle obj, std::string_view class_name);
// The given ones of percentiles, include and exclude (invalid handles: not given).
nb::dict describe_kwargs(nb::handle percentiles, nb::handle include, nb::handle exclude);
// One row per group (labelled by `groups`), one column per statistic in first-seen order;
// a group without a description gets missing values.
frame::DataFrame unstacked_stats(const std::vector<std::optional<frame::Series>>& described, const index::Index& groups);

}  // namespace qv::py
