#include "python/reductions/frame_chain.h"

#include <array>
#include <string>
#include <vector>

#include "frame/reductions/dense_sum_mean.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reductions/empty_frames.h"
#include "python/reductions/engine_reduce.h"
#include "python/reductions/object_cells.h"
#include "python/reductions/object_rows.h"
#include "python/reductions/per_column_series.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/row_count_rules.h"

namespace qv::py {

namespace {
namespace frame_chain_local {

using Answer = std::optional<nb::object>;

Answer series_answer(std::optional<frame::Series> s) {
  if (!s) return std::nullopt;
  return new_series_object(std::move(*s));
}

bool axis_is_none(const FrameChainCall& c) { return c.axis_arg.is_valid() && c.axis_arg.is_none(); }

// ---- checks and early answers ----

Answer warn_axis_none(FrameChainCall& c) {
  warn_axis_none_deprecated(c.op, c.axis_arg);
  return std::nullopt;
}

Answer all_values(FrameChainCall& c) {
  static const std::vector<std::string> kNumeric{"number", "bool"};
  return reduce_all_values(c.frame, c.op, c.axis_arg, c.skipna, c.numeric_only ? &kNumeric : nullptr);
}

Answer read_axis(FrameChainCall& c) {
  c.axis = axis_is_none(c) ? 0 : parse_axis(c.axis_arg, "DataFrame").value_or(0);
  return std::nullopt;
}

Answer dense_block(FrameChainCall& c) {
  if (!c.skipna) return std::nullopt;
  const std::uint8_t code = c.op == "mean" ? 1 : 0;
  return series_answer(c.axis == 1 ? frame::frame_dense_row_reduce(c.frame, code, c.min_count)
                                   : frame::frame_dense_column_reduce(c.frame, code, c.min_count));
}

Answer temporal_check(FrameChainCall& c) {
  check_temporal_reductions(c.frame, c.op, c.axis, c.numeric_only);
  return std::nullopt;
}

Answer empty_frame(FrameChainCall& c) {
  return series_answer(reduce_empty_frame(c.frame, c.op, c.axis, c.numeric_only, c.min_count));
}

Answer series_kwargs(FrameChainCall& c) {
  c.series_kwargs = reduction_kwargs_dict(
      c.skipna, c.takes_min_count ? std::optional(std::pair<std::string_view, std::uint64_t>("min_count", c.min_count))
                                  : std::nullopt);
  return std::nullopt;
}

Answer via_series(FrameChainCall& c) {
  return series_answer(reduce_columns_via_series(c.frame, c.op, c.axis, c.numeric_only, c.series_kwargs));
}

Answer masked_rows(FrameChainCall& c) {
  check_masked_row_reduction(c.frame, c.op, c.axis, c.numeric_only);
  return std::nullopt;
}

Answer empty_object_rows(FrameChainCall& c) {
  return series_answer(empty_object_row_result(c.frame, c.axis, c.numeric_only));
}

Answer median_mix_check(FrameChainCall& c) {
  rows_bool_mix_median_check(c.frame, c.axis, c.numeric_only);
  return std::nullopt;
}

Answer bool_mix_rows(FrameChainCall& c) {
  return series_answer(rows_bool_mix_reduce(c.frame, c.axis, c.numeric_only, c.skipna, c.min_count, c.op));
}

// ---- object columns through Python's operators ----

Answer rows_fold_add(FrameChainCall& c) {
  return series_answer(rows_fold_by_operator(c.frame, c.axis, c.numeric_only, c.skipna, c.min_count, "add"));
}
Answer rows_fold_mul(FrameChainCall& c) {
  return series_answer(rows_fold_by_operator(c.frame, c.axis, c.numeric_only, c.skipna, c.min_count, "mul"));
}
Answer rows_mean(FrameChainCall& c) {
  return series_answer(rows_mean_by_operator(c.frame, c.axis, c.numeric_only, c.skipna));
}
Answer rows_extreme(FrameChainCall& c) {
  return series_answer(rows_extreme_by_operator(c.frame, c.axis, c.numeric_only, c.skipna, c.op));
}
Answer rows_median(FrameChainCall& c) {
  std::optional<frame::DataFrame> floats = rows_object_float_frame(c.frame, c.axis, c.numeric_only, c.skipna, c.op);
  if (!floats) return std::nullopt;
  return series_answer(series_as_object(engine_reduce_median(*floats, 1, c.skipna, false)));
}
Answer columns_object(FrameChainCall& c) {
  return series_answer(columns_object_reduce(c.frame, c.axis, c.numeric_only, c.skipna, 1, c.op));
}

// ---- the engine and the finishing steps ----

Answer engine(FrameChainCall& c) {
  using Reduce = frame::Series (*)(const frame::DataFrame&, int, bool, bool);
  static constexpr std::array<std::pair<std::string_view, Reduce>, 6> kEngines{{
      {"sum", &engine_reduce_sum},
      {"prod", &engine_reduce_prod},
      {"mean", &engine_reduce_mean},
      {"median", &engine_reduce_median},
      {"min", &engine_reduce_min},
      {"max", &engine_reduce_max},
  }};
  for (const auto& [name, reduce] : kEngines) {
    if (name == c.op) {
      c.result = reduce(c.frame, c.axis, c.skipna, c.numeric_only);
      return std::nullopt;
    }
  }
  raise_runtime_error("no engine reduction for this operation");
}

Answer min_count_rule(FrameChainCall& c) {
  c.result = apply_min_count_rule(c.frame, std::move(*c.result), c.axis, c.numeric_only, c.min_count);
  return std::nullopt;
}

Answer restore_dtype(FrameChainCall& c) {
  c.result = restore_reduction_dtype(std::move(*c.result), c.frame, c.op, c.axis, c.numeric_only);
  return std::nullopt;
}

Answer patch_empty_objects(FrameChainCall& c) {
  c.result = patch_empty_object_totals(c.frame, c.op, c.numeric_only, c.min_count, std::move(*c.result));
  return std::nullopt;
}

Answer object_totals(FrameChainCall& c) {
  c.result = object_cell_totals(c.frame, std::move(*c.result), c.axis, c.numeric_only, c.skipna, c.min_count, "add");
  return std::nullopt;
}

constexpr FrameChainStep kSumChain[] = {warn_axis_none, read_axis,       dense_block,   temporal_check,
                                   empty_frame,    series_kwargs,   via_series,    masked_rows,
                                   empty_object_rows, bool_mix_rows, rows_fold_add, engine,
                                   min_count_rule, restore_dtype,   patch_empty_objects, object_totals};
constexpr FrameChainStep kProdChain[] = {warn_axis_none, read_axis,         temporal_check, empty_frame,
                                    series_kwargs,  via_series,        masked_rows,    empty_object_rows,
                                    bool_mix_rows,  rows_fold_mul,     engine,         min_count_rule,
                                    restore_dtype,  patch_empty_objects};
constexpr FrameChainStep kMeanChain[] = {all_values, read_axis, dense_block,    empty_frame,    series_kwargs, via_series,
                                    masked_rows, bool_mix_rows, rows_mean, columns_object, engine,        restore_dtype};
constexpr FrameChainStep kMedianChain[] = {all_values,  read_axis,        empty_frame, series_kwargs,  via_series, masked_rows,
                                      median_mix_check, rows_median, columns_object, engine,     restore_dtype};
constexpr FrameChainStep kExtremeChain[] = {all_values,    read_axis,    empty_frame,    series_kwargs, via_series, masked_rows,
                                       bool_mix_rows, rows_extreme, columns_object, engine,        restore_dtype};

nb::object run(std::span<const FrameChainStep> steps, const frame::DataFrame& frame, std::string_view op,
               nb::handle axis, bool skipna, bool numeric_only, std::uint64_t min_count, bool takes_min_count,
               nb::handle kwargs) {
  FrameChainCall call{frame, op, axis, skipna, numeric_only, min_count, takes_min_count, kwargs};
  return run_frame_chain(steps, call);
}

}  // namespace frame_chain_local
}  // namespace

nb::object run_frame_chain(std::span<const FrameChainStep> steps, FrameChainCall& call) {
  check_unexpected_kwargs(call.op, call.kwargs);
  try {
    for (FrameChainStep step : steps) {
      if (std::optional<nb::object> answer = step(call)) return std::move(*answer);
    }
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  if (!call.result) raise_runtime_error("the reduction produced no result");
  return new_series_object(std::move(*call.result));
}

nb::object reduce_frame_sum(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            std::uint64_t min_count, nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kSumChain, frame, "sum", axis, skipna, numeric_only, min_count, true, kwargs);
}
nb::object reduce_frame_prod(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                             std::uint64_t min_count, nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kProdChain, frame, "prod", axis, skipna, numeric_only, min_count, true, kwargs);
}
nb::object reduce_frame_mean(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kMeanChain, frame, "mean", axis, skipna, numeric_only, 0, false, kwargs);
}
nb::object reduce_frame_median(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                               nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kMedianChain, frame, "median", axis, skipna, numeric_only, 0, false, kwargs);
}
nb::object reduce_frame_min(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kExtremeChain, frame, "min", axis, skipna, numeric_only, 0, false, kwargs);
}
nb::object reduce_frame_max(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only,
                            nb::handle kwargs) {
  return frame_chain_local::run(frame_chain_local::kExtremeChain, frame, "max", axis, skipna, numeric_only, 0, false, kwargs);
}

}  // namespace qv::py
