#include "python/reductions/moment_reductions.h"

#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reductions/empty_frames.h"
#include "python/reductions/engine_reduce.h"
#include "python/reductions/object_rows.h"
#include "python/reductions/per_column_series.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/row_count_rules.h"

namespace qv::py {

namespace {
namespace moment_reductions_local {

// A finished chain: an engine Series, or the scalar of the all-values reduction.
using Outcome = std::variant<frame::Series, nb::object>;

struct MomentCall {
  const frame::DataFrame& frame;
  std::string_view op;
  nb::handle axis_arg;  // invalid when absent
  bool skipna = true;
  std::uint64_t ddof = 1;
  bool numeric_only = false;
  nb::handle kwargs;
  int axis = 0;
  nb::dict series_kwargs;
  std::optional<frame::Series> engine_result;
};

// Each step raises, answers not handled (nullopt: the next step runs) or the result.
using Step = std::optional<Outcome> (*)(MomentCall&);

bool axis_is_none(const MomentCall& c) { return c.axis_arg.is_valid() && c.axis_arg.is_none(); }

std::optional<Outcome> unexpected_kwargs(MomentCall& c) {
  check_unexpected_kwargs(c.op, c.kwargs);
  return std::nullopt;
}

// std, var and sem still reduce along the columns for axis=None, after the warning.
std::optional<Outcome> axis_none_warns(MomentCall& c) {
  if (!axis_is_none(c)) return std::nullopt;
  warn_axis_none_deprecated(c.op, c.axis_arg);
  c.axis_arg = nb::handle();
  return std::nullopt;
}

std::optional<Outcome> axis_none_all_values(MomentCall& c) {
  if (!axis_is_none(c)) return std::nullopt;
  static const std::vector<std::string> kNumeric{"number", "bool"};
  std::optional<nb::object> out = reduce_all_values(c.frame, c.op, c.axis_arg, c.skipna,
                                                    c.numeric_only ? &kNumeric : nullptr);
  if (!out) return std::nullopt;
  return Outcome(std::move(*out));
}

std::optional<Outcome> parse_axis_step(MomentCall& c) {
  c.axis = parse_axis(c.axis_arg, "DataFrame").value_or(0);
  return std::nullopt;
}

std::optional<Outcome> temporal_check(MomentCall& c) {
  check_temporal_reductions(c.frame, c.op, c.axis, c.numeric_only);
  return std::nullopt;
}

std::optional<Outcome> empty_frame(MomentCall& c) {
  std::optional<frame::Series> out = reduce_empty_frame(c.frame, c.op, c.axis, c.numeric_only, 0);
  if (!out) return std::nullopt;
  return Outcome(std::move(*out));
}

std::optional<Outcome> kwargs_with_ddof(MomentCall& c) {
  c.series_kwargs = reduction_kwargs_dict(c.skipna, std::pair<std::string_view, std::uint64_t>{"ddof", c.ddof});
  return std::nullopt;
}

std::optional<Outcome> kwargs_plain(MomentCall& c) {
  c.series_kwargs = reduction_kwargs_dict(c.skipna, std::nullopt);
  return std::nullopt;
}

std::optional<Outcome> per_column_series(MomentCall& c) {
  std::optional<frame::Series> out = reduce_columns_via_series(c.frame, c.op, c.axis, c.numeric_only, c.series_kwargs);
  if (!out) return std::nullopt;
  return Outcome(std::move(*out));
}

std::optional<Outcome> masked_row_check(MomentCall& c) {
  check_masked_row_reduction(c.frame, c.op, c.axis, c.numeric_only);
  return std::nullopt;
}

std::optional<Outcome> object_rows_as_floats(MomentCall& c) {
  std::optional<frame::DataFrame> floats = rows_object_float_frame(c.frame, c.axis, c.numeric_only, c.skipna, c.op);
  if (!floats) return std::nullopt;
  frame::Series reduced = with_engine_errors([&] { return reduce_by_op_name(*floats, c.op, 1, c.skipna, c.ddof); });
  floats.reset();
  return Outcome(series_as_object(std::move(reduced)));
}

std::optional<Outcome> object_columns(MomentCall& c) {
  std::optional<frame::Series> out = columns_object_reduce(c.frame, c.axis, c.numeric_only, c.skipna, c.ddof, c.op);
  if (!out) return std::nullopt;
  return Outcome(std::move(*out));
}

std::optional<Outcome> engine_std_var_sem(MomentCall& c) {
  c.engine_result = with_engine_errors(
      [&] { return frame_std_var_sem(c.frame, c.op, c.axis, c.skipna, c.ddof, c.numeric_only); });
  return std::nullopt;
}

std::optional<Outcome> engine_skew_kurt(MomentCall& c) {
  c.engine_result = with_engine_errors([&] {
    frame::Series raw = c.op == "skew" ? engine_reduce_skew(c.frame, c.axis, c.numeric_only)
                                       : engine_reduce_kurt(c.frame, c.axis, c.numeric_only);
    return apply_skipna_rule(c.frame, std::move(raw), c.axis, c.numeric_only, c.skipna);
  });
  return std::nullopt;
}

std::optional<Outcome> restore_dtype(MomentCall& c) {
  if (!c.engine_result) return std::nullopt;
  return Outcome(with_engine_errors([&] {
    return restore_reduction_dtype(std::move(*c.engine_result), c.frame, c.op, c.axis, c.numeric_only);
  }));
}

constexpr Step kStdSteps[] = {unexpected_kwargs, axis_none_warns,   parse_axis_step,       empty_frame,
                              kwargs_with_ddof,  per_column_series, masked_row_check,      object_rows_as_floats,
                              object_columns,    engine_std_var_sem, restore_dtype};
constexpr Step kVarSteps[] = {unexpected_kwargs, axis_none_warns,   parse_axis_step,  temporal_check,
                              empty_frame,       kwargs_with_ddof,  per_column_series, masked_row_check,
                              object_rows_as_floats, object_columns, engine_std_var_sem, restore_dtype};
constexpr Step kSemSteps[] = {axis_none_warns,   parse_axis_step,       temporal_check,  empty_frame,
                              kwargs_with_ddof,  per_column_series,     masked_row_check, object_rows_as_floats,
                              object_columns,    engine_std_var_sem,    restore_dtype};
constexpr Step kSkewKurtSteps[] = {axis_none_all_values, parse_axis_step,       temporal_check, empty_frame,
                                   kwargs_plain,         per_column_series,     masked_row_check,
                                   object_rows_as_floats, object_columns,       engine_skew_kurt, restore_dtype};

Outcome run_chain(std::span<const Step> steps, MomentCall& call) {
  for (Step step : steps) {
    if (std::optional<Outcome> out = step(call)) return std::move(*out);
  }
  // The engine step always leaves a result for the last step to finish.
  QV_PANIC("moment reduction chain ended without a result");
}

frame::Series series_of(Outcome out) {
  if (auto* s = std::get_if<frame::Series>(&out)) return std::move(*s);
  QV_PANIC("moment reduction along an axis gave a scalar");
}

nb::object object_of(Outcome out) {
  if (auto* s = std::get_if<frame::Series>(&out)) return new_series_object(std::move(*s));
  return std::get<nb::object>(std::move(out));
}

}  // namespace moment_reductions_local
}  // namespace

frame::Series reduce_frame_std(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only, nb::handle kwargs) {
  using namespace moment_reductions_local;
  MomentCall call{frame, "std", axis, skipna, ddof.value_or(1), numeric_only, kwargs, 0, {}, std::nullopt};
  return series_of(run_chain(kStdSteps, call));
}

frame::Series reduce_frame_var(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only, nb::handle kwargs) {
  using namespace moment_reductions_local;
  MomentCall call{frame, "var", axis, skipna, ddof.value_or(1), numeric_only, kwargs, 0, {}, std::nullopt};
  return series_of(run_chain(kVarSteps, call));
}

frame::Series reduce_frame_sem(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only) {
  using namespace moment_reductions_local;
  MomentCall call{frame, "sem", axis, skipna, ddof.value_or(1), numeric_only, nb::handle(), 0, {}, std::nullopt};
  return series_of(run_chain(kSemSteps, call));
}

nb::object reduce_frame_skew(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only) {
  using namespace moment_reductions_local;
  MomentCall call{frame, "skew", axis, skipna, 1, numeric_only, nb::handle(), 0, {}, std::nullopt};
  return object_of(run_chain(kSkewKurtSteps, call));
}

nb::object reduce_frame_kurt(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only) {
  using namespace moment_reductions_local;
  MomentCall call{frame, "kurt", axis, skipna, 1, numeric_only, nb::handle(), 0, {}, std::nullopt};
  return object_of(run_chain(kSkewKurtSteps, call));
}

}  // namespace qv::py
