// DataFrame comparisons with Python operands: operand shaping, the level spread of the
// flexible methods, and the engine's frame comparisons.
#include "python/operators/frame_compare_dispatch.h"

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/constant_columns.h"
#include "frame/binary/frame_compare.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_helpers.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/operand_shapes.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_compare_dispatch_local {

using columnar::CompareOp;
using frame::DataFrame;
using frame::Series;

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

std::optional<Series> series_operand(nb::handle other) {
  const PySeries* s = downcast<PySeries>(other);
  if (s == nullptr) return std::nullopt;
  SharedRef<PySeries> ref = borrow_shared(*s);
  return frame::series_clone(ref->value);
}

std::optional<DataFrame> frame_operand(nb::handle other) {
  const PyDataFrame* d = downcast<PyDataFrame>(other);
  if (d == nullptr) return std::nullopt;
  SharedRef<PyDataFrame> ref = borrow_shared(*d);
  return frame::frame_clone(ref->value);
}

DataFrame with_series(const DataFrame& self, const Series& series, CompareOp op, int axis) {
  return with_engine_errors([&] { return frame::frame_compare_series(self, series, op, axis); });
}

}  // namespace frame_compare_dispatch_local
}  // namespace

namespace fcd = frame_compare_dispatch_local;

frame::DataFrame frame_compare_frame_by_op(const frame::DataFrame& left, const frame::DataFrame& right,
                                           columnar::CompareOp op) {
  return with_engine_errors([&] {
    switch (op) {
      case columnar::CompareOp::Gt: return frame::frame_gt(left, right);
      case columnar::CompareOp::Lt: return frame::frame_lt(left, right);
      case columnar::CompareOp::Eq: return frame::frame_eq(left, right);
      case columnar::CompareOp::Ne: return frame::frame_ne(left, right);
      case columnar::CompareOp::Ge: return frame::frame_ge(left, right);
      case columnar::CompareOp::Le: return frame::frame_le(left, right);
    }
    QV_PANIC("invalid compareop");
  });
}

frame::DataFrame frame_compare_dispatch(const frame::DataFrame& self, nb::handle other, columnar::CompareOp op) {
  using namespace fcd;
  if (std::optional<Series> s = series_operand(other)) return with_series(self, *s, op, 1);
  if (std::optional<DataFrame> d = frame_operand(other)) return frame_compare_frame_by_op(self, *d, op);
  FrameOperand coerced = coerce_frame_operand(self, other);
  if (Series* s = std::get_if<Series>(&coerced)) return with_series(self, *s, op, 1);
  if (DataFrame* d = std::get_if<DataFrame>(&coerced)) return frame_compare_frame_by_op(self, *d, op);
  const types::Scalar value = py_to_engine_scalar(unwrap_zero_dim_array(other));
  return with_engine_errors([&] { return frame::frame_compare_scalar(self, value, op); });
}

frame::DataFrame frame_flex_compare(const frame::DataFrame& self, nb::handle other, nb::handle axis, nb::handle level,
                                    columnar::CompareOp op) {
  using namespace fcd;
  const int ax = parse_axis(given(axis) ? axis : nb::handle(), "DataFrame").value_or(1);
  nb::object operand = nb::borrow(other);
  if (given(level)) {
    if (std::optional<nb::object> moved = align_operand_to_level(self, other, ax, level)) operand = std::move(*moved);
  }
  if (std::optional<Series> series = series_operand(operand))
    return restore_row_multiindex(with_series(self, *series, op, ax), self);
  if (std::optional<DataFrame> frame_other = frame_operand(operand)) return frame_compare_frame_by_op(self, *frame_other, op);
  return frame_compare_dispatch(self, operand, op);
}

}  // namespace qv::py
