#include "python/reductions/rank_options.h"

#include <optional>
#include <string>
#include <vector>

#include "frame/reductions/rank_frame.h"
#include "frame/reductions/rank_series.h"
#include "frame/select/select_dtypes.h"
#include "python/args/arg_checks.h"
#include "python/args/arg_helpers.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace rank_options_local {

using types::DTypeKind;

bool series_numeric(const frame::Series& series) {
  const types::DType& d = series.values.dtype();
  if (d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64)) return true;
  return d.is(DTypeKind::Bool) && !columnar::column_has_nulls(series.values);
}

// Selector names of the Int64, Float64 and Bool columns; the narrow integer and float
// storages are Int64 and Float64 columns too, and nullable forms select as their plain
// kinds.
const std::vector<std::string>& numeric_selectors() {
  static const std::vector<std::string> names = {"int64", "float64", "bool",   "int8",   "int16",  "int32",
                                                 "uint8", "uint16",  "uint32", "uint64", "float32"};
  return names;
}

}  // namespace rank_options_local
}  // namespace

frame::Series series_rank_with_options(const frame::Series& series, const RankRequest& request) {
  using namespace rank_options_local;
  (void)parse_axis(request.axis, "Series");
  const RankOptions options = parse_rank_options(request.method, request.na_option);
  if (request.numeric_only && !series_numeric(series))
    raise_type_error("Series.rank does not allow numeric_only=True with non-numeric dtype.");
  return with_engine_errors([&] {
    return frame::series_rank(series, options.method, request.ascending, options.na_option, request.pct);
  });
}

frame::DataFrame frame_rank(const frame::DataFrame& frame, const RankRequest& request) {
  using namespace rank_options_local;
  const int axis = parse_axis(request.axis, "DataFrame").value_or(0);
  const RankOptions options = parse_rank_options(request.method, request.na_option);
  return with_engine_errors([&] {
    // Ranking builds a new frame, so the whole frame is read as it stands.
    std::optional<frame::DataFrame> selected;
    if (request.numeric_only) selected = frame::frame_select_dtypes(frame, numeric_selectors(), {});
    const frame::DataFrame& chosen = selected ? *selected : frame;
    return axis == 1
               ? frame::frame_rank_rows(chosen, options.method, request.ascending, options.na_option, request.pct)
               : frame::frame_rank_columns(chosen, options.method, request.ascending, options.na_option, request.pct);
  });
}

}  // namespace qv::py
