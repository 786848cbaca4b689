// The moment, counting, boolean and ohlc reductions of DataFrameGroupBy, as inner
// operations on the state (the Python bodies and `agg` call them).
#include "python/groupby/grouped_ops.h"
#include "python/groupby/grouped_statistics.h"

#include <string>

#include <fmt/format.h>

#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_state.h"
#include "python/reductions/corr_errors.h"

namespace qv::py {

// ---- moments ----

frame::DataFrame grouped_var(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine,
                             bool numeric_only) {
  refuse_numba_engine("DataFrameGroupBy.var", engine);
  const std::uint64_t n = check_groupby_ddof("DataFrameGroupBy.var", ddof);
  return finish_frame_reduction(s, "var", [&] {
    return reduce_grouped(s, numeric_only, [&](const frame::FrameGrouping& g) { return frame::groupby_var(g, n); });
  });
}

frame::DataFrame grouped_std(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine,
                             bool numeric_only) {
  refuse_numba_engine("DataFrameGroupBy.std", engine);
  const std::uint64_t n = check_groupby_ddof("DataFrameGroupBy.std", ddof);
  frame::DataFrame result = with_groupby_errors([&] {
    return reduce_grouped(s, numeric_only, [&](const frame::FrameGrouping& g) { return frame::groupby_std(g, n); });
  });
  return finish_group_frame(s, fill_unused_categories(std::move(result), s, "std"));
}

frame::DataFrame grouped_sem(const PyDataFrameGroupBy& s, std::int64_t ddof, bool numeric_only) {
  const std::uint64_t n = check_groupby_ddof("DataFrameGroupBy.sem", ddof);
  frame::DataFrame result = with_groupby_errors([&] {
    return reduce_grouped(s, numeric_only, [&](const frame::FrameGrouping& g) { return frame::groupby_sem(g, n); });
  });
  return finish_group_frame(s, fill_unused_categories(std::move(result), s, "sem"));
}

frame::DataFrame grouped_skew(const PyDataFrameGroupBy& s, bool skipna, bool numeric_only) {
  refuse_unused_categories(s, "skew");
  frame::DataFrame result = with_groupby_errors([&] {
    return reduce_grouped(s, numeric_only,
                          [&](const frame::FrameGrouping& g) { return frame::groupby_skew(g, skipna); });
  });
  return finish_grouped_result(s, std::move(result));
}

frame::DataFrame grouped_kurt(const PyDataFrameGroupBy& s) {
  refuse_unused_categories(s, "kurt");
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(s);
    return frame::groupby_kurt(g);
  });
  return finish_grouped_result(s, std::move(result));
}

// ---- counting and boolean reductions ----

frame::DataFrame grouped_count(const PyDataFrameGroupBy& s) {
  frame::DataFrame result = [&] {
    try {
      const frame::FrameGrouping g = py_frame_groupby(s);
      return frame::groupby_count(g);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  result = fill_unused_categories(std::move(result), s, "count");
  result = empty_result_dtypes(std::move(result), s, "count");
  return finish_group_frame(s, std::move(result));
}

frame::DataFrame grouped_nunique(const PyDataFrameGroupBy& s, bool dropna) {
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(s);
    return frame::groupby_nunique(g, dropna);
  });
  result = fill_unused_categories(std::move(result), s, "nunique");
  result = empty_result_dtypes(std::move(result), s, "nunique");
  return finish_group_frame(s, std::move(result));
}

frame::DataFrame bool_reduce(const PyDataFrameGroupBy& s, bool all, bool skipna) {
  const std::string_view label = all ? "all" : "any";
  if (!skipna) {
    // The masked answer would be <NA> for groups holding one; refuse rather than guess.
    for (const std::string& name : groupby_value_columns(s)) {
      const frame::Column* col = frame::frame_column(s.frame, name);
      if (col != nullptr && types::dtype_is_nullable(col->dtype())) {
        raise_not_supported(
            fmt::format("DataFrameGroupBy.{}(skipna=False) over a nullable column (dizuro answers <NA>)", label));
      }
    }
  }
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(s);
    return frame::groupby_any_all(g, all, skipna);
  });
  return finish_group_frame(s, fill_unused_categories(std::move(result), s, label));
}

frame::DataFrame grouped_ohlc(const PyDataFrameGroupBy& s) {
  refuse_unused_categories(s, "ohlc");
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(s);
    return frame::groupby_ohlc(g);
  });
  return finish_group_frame(s, std::move(result));
}

}  // namespace qv::py
