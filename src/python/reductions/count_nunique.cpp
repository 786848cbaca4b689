#include "python/reductions/count_nunique.h"

#include <optional>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/nunique.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/row_count_rules.h"

namespace qv::py {

namespace {
namespace count_nunique_local {

// The unnamed empty answer when the reduced axis has nothing to count; none otherwise.
std::optional<frame::Series> empty_answer(const frame::DataFrame& frame, int axis, types::DTypeKind dtype) {
  std::optional<index::Index> labels;
  if (axis == 0) {
    if (frame::frame_shape(frame).second == 0 && !frame.column_multiindex) labels = frame_columns_as_index(frame);
  } else if (index::index_is_empty(frame.index) && !frame.row_multiindex && !frame.index.row_multiindex()) {
    labels = index::index_clone(frame.index);
  }
  if (!labels) return std::nullopt;
  columnar::Column values = dtype == types::DTypeKind::Int64 ? columnar::column_from_i64_vec({})
                                                            : columnar::column_new(types::DTypeKind::Float64, {});
  return with_engine_errors([&] { return frame::series_new_named_str("", std::move(*labels), std::move(values)); });
}

}  // namespace count_nunique_local
}  // namespace

using namespace count_nunique_local;

nb::object frame_count(const frame::DataFrame& frame, nb::handle axis, bool numeric_only) {
  const int parsed = parse_axis(axis, "DataFrame").value_or(0);
  if (auto empty = empty_answer(frame, parsed, types::DTypeKind::Int64)) return new_series_object(std::move(*empty));
  return new_series_object(with_engine_errors([&] { return reduction_counts(frame, parsed, numeric_only); }));
}

nb::object frame_nunique_py(const frame::DataFrame& frame, nb::handle axis, bool dropna) {
  const int parsed = parse_axis(axis, "DataFrame").value_or(0);
  if (auto empty = empty_answer(frame, parsed, types::DTypeKind::Float64)) return new_series_object(std::move(*empty));
  return new_series_object(
      with_engine_errors([&] { return frame::frame_nunique(frame, static_cast<std::uint64_t>(parsed), dropna); }));
}

}  // namespace qv::py
