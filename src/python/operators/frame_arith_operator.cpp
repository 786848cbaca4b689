// Arithmetic operator bodies of DataFrame with Python operands, and the flexible methods.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_arith.h"
#include "frame/binary/frame_arith_fill.h"
#include "frame/binary/frame_arith_ops.h"
#include "frame/binary/frame_maps.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_getitem.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/object_arith.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/series_arith_kernels.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {
namespace frame_arith_operator_local {

using frame::DataFrame;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

constexpr const char* kOpNames[] = {"add", "sub", "mul", "truediv", "mod", "pow", "floordiv"};

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

// What the boolean columns of a frame-with-number result become: int8 (0), int64 (1), or
// the engine's result unchanged (2).
int bool_result_mode(const DataFrame& frame, const Scalar& operand, ArithOp op, bool reflected) {
  if (!frame::frame_has_bool_column(frame)) return 2;
  if (op == ArithOp::pow && operand.is(ScalarTag::Int64)) {
    if (reflected) return 1;
    check_int_exponent(operand.as_int64());
    return operand.as_int64() == 2 ? 0 : 1;
  }
  if (op == ArithOp::mod && operand.is(ScalarTag::Bool)) return 0;
  return 2;
}

bool any_narrow_column(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c != nullptr && c->narrow_width()) return true;
  }
  return false;
}

// Columns computed in Python, value by value: Python objects, and text held as objects
// unless the operand is itself a text (the engine concatenates texts).
std::vector<std::uint64_t> object_column_positions(const DataFrame& frame, bool other_is_str) {
  std::vector<std::uint64_t> out;
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c == nullptr) continue;
    const bool object_dtype = (c->dtype().is(DTypeKind::Null) || c->dtype().is(DTypeKind::Utf8)) && !c->utf8_flag();
    if (column_is_object_like(*c) || (object_dtype && !other_is_str)) out.push_back(i);
  }
  return out;
}

bool is_array_like(nb::handle other) {
  return downcast<PyDataFrame>(other) != nullptr || downcast<PySeries>(other) != nullptr ||
         PyList_Check(other.ptr()) || PyTuple_Check(other.ptr()) || nb::hasattr(other, "tolist");
}

DataFrame with_frame(const DataFrame& frame, const DataFrame& other, ArithOp op, bool reflected, bool finish) {
  const DataFrame& left = reflected ? other : frame;
  const DataFrame& right = reflected ? frame : other;
  DataFrame result = with_engine_errors([&] { return frame::frame_arith(left, right, op); });
  if (!finish) return result;
  result = restore_frame_column_widths(std::move(result), left, right, op == ArithOp::div);
  if (op == ArithOp::mod && frame::frame_column_names_owned(frame) == frame::frame_column_names_owned(other))
    result = retype_bool_pair_columns(std::move(result), frame, other);
  return result;
}

DataFrame with_series(const DataFrame& frame, const frame::Series& series, ArithOp op, std::int64_t axis,
                      bool reflected) {
  return with_engine_errors([&] { return frame::frame_series_arith(frame, series, op, axis, reflected); });
}

DataFrame with_scalar(const DataFrame& frame, nb::handle original, ArithOp op, bool reflected, std::string_view name) {
  nb::object value = unwrap_zero_dim_array(original);
  if (std::optional<Scalar> number = py_number_to_scalar(value)) {
    // numpy refuses integers to negative integer powers.
    if (op == ArithOp::pow && !reflected && number->is(ScalarTag::Int64) && frame::frame_has_dense_int_column(frame))
      check_int_exponent(number->as_int64());
    const int mode = bool_result_mode(frame, *number, op, reflected);
    DataFrame result = with_engine_errors([&] { return frame::frame_scalar_arith(frame, *number, op, reflected); });
    return retype_bool_columns(std::move(result), mode, frame);
  }
  const Scalar scalar = arith_operand_scalar(original, name);
  return with_engine_errors([&] { return frame::frame_scalar_arith(frame, scalar, op, reflected); });
}

DataFrame object_columns_in_python(const DataFrame& frame, nb::handle other, const std::vector<std::uint64_t>& positions,
                                   ArithOp op, bool reflected, std::string_view name) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  DataFrame work = frame::frame_clone(frame);
  std::vector<columnar::Column> computed;
  computed.reserve(positions.size());
  for (std::uint64_t i : positions) {
    const frame::Series column = py_frame_column_at(frame, i);
    std::optional<frame::Series> result =
        series_object_arith(column, other, kOpNames[static_cast<int>(op)], reflected);
    if (!result) raise_value_error("object column");
    computed.push_back(columnar::column_clone(result->values));
    // By position, so that a repeated name replaces its own column only.
    columnar::Column placeholder = with_engine_errors([&] {
      return columnar::column_new(types::DType(DTypeKind::Float64),
                                  std::vector<Scalar>(rows, Scalar::float64(std::numeric_limits<double>::quiet_NaN())));
    });
    work = with_engine_errors([&] { return frame::frame_isetitem(work, i, std::move(placeholder)); });
  }
  DataFrame result = frame_arith_operator(work, other, op, reflected, name);
  for (std::size_t k = 0; k < positions.size(); ++k)
    result = with_engine_errors([&] { return frame::frame_isetitem(result, positions[k], std::move(computed[k])); });
  return result;
}

}  // namespace frame_arith_operator_local
}  // namespace

bool check_int_exponent(std::int64_t exponent) {
  if (exponent < 0) raise_value_error("Integers to negative integer powers are not allowed.");
  return exponent != 2;
}

frame::DataFrame frame_arith_operator(const frame::DataFrame& frame, nb::handle other_in, ArithOp op, bool reflected,
                                      std::string_view name) {
  using namespace frame_arith_operator_local;
  nb::object other = numpy_scalar_to_python(other_in);
  const bool array_like = is_array_like(other);
  const bool other_is_str = PyUnicode_Check(other.ptr());
  if (!array_like) {
    const std::vector<std::uint64_t> objects = object_column_positions(frame, other_is_str);
    if (!objects.empty()) return object_columns_in_python(frame, other, objects, op, reflected, name);
    if (any_narrow_column(frame)) {
      nb::object value = unwrap_zero_dim_array(other);
      if (py_number_to_scalar(value)) return frame_arith_column_step(frame, value, op, reflected);
    }
  }
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, other);
    return with_frame(frame, ref->value, op, reflected, true);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, other);
    return with_series(frame, ref->value, op, 1, reflected);
  }
  FrameOperand shaped = coerce_frame_operand(frame, other);
  if (auto* f = std::get_if<frame::DataFrame>(&shaped)) return with_frame(frame, *f, op, reflected, false);
  if (auto* s = std::get_if<frame::Series>(&shaped)) return with_series(frame, *s, op, 1, reflected);
  return with_scalar(frame, other, op, reflected, name);
}

frame::DataFrame frame_flex_arith(const frame::DataFrame& frame, std::string_view method, nb::handle other_in,
                                  nb::handle axis_in, nb::handle level, nb::handle fill_value, ArithOp op,
                                  bool reflected) {
  using namespace frame_arith_operator_local;
  const int axis = parse_axis(given(axis_in) ? axis_in : nb::handle(), "DataFrame").value_or(1);
  nb::object other = nb::borrow(other_in);
  if (given(level)) {
    if (std::optional<nb::object> moved = align_operand_to_level(frame, other, axis, level)) other = std::move(*moved);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    if (given(fill_value))
      raise_not_implemented(fmt::format("fill_value {} not supported.", nb::repr(fill_value).c_str()));
    SharedRef<PySeries> ref = borrow_shared(*s, other);
    return restore_row_multiindex(with_series(frame, ref->value, op, axis, reflected), frame);
  }
  if (!given(fill_value)) return frame_arith_operator(frame, other, op, reflected, method);

  const Scalar fill = py_to_engine_scalar(fill_value);
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    const bool number = !fill.is_missing() && (fill.is(ScalarTag::Bool) || fill.is(ScalarTag::Int64) ||
                                                (fill.is(ScalarTag::Float64) && !std::isnan(fill.as_f64())));
    if (!number)
      raise_not_implemented(fmt::format("DataFrame.{}(fill_value={}) that is not a number is not supported by quorvin yet",
                                        method, types::scalar_fmt(fill)));
    if (op == ArithOp::pow)
      raise_not_implemented(
          fmt::format("DataFrame.{}(fill_value=...) against a DataFrame is not supported by quorvin yet", method));
    const double x = fill.is(ScalarTag::Bool) ? (fill.as_bool() ? 1.0 : 0.0)
                     : fill.is(ScalarTag::Int64) ? static_cast<double>(fill.as_int64())
                                                 : fill.as_f64();
    SharedRef<PyDataFrame> ref = borrow_shared(*d, other);
    const DataFrame& left = reflected ? ref->value : frame;
    const DataFrame& right = reflected ? frame : ref->value;
    DataFrame result = with_engine_errors([&] {
      switch (op) {
        case ArithOp::add: return frame::frame_add_fill(left, right, x);
        case ArithOp::sub: return frame::frame_sub_fill(left, right, x);
        case ArithOp::mul: return frame::frame_mul_fill(left, right, x);
        case ArithOp::div: return frame::frame_div_fill(left, right, x);
        case ArithOp::mod: return frame::frame_mod_fill(left, right, x);
        default: return frame::frame_floordiv_fill(left, right, x);
      }
    });
    return restore_frame_column_widths(std::move(result), left, right, op == ArithOp::div);
  }
  const DataFrame filled = with_engine_errors([&] { return frame::frame_fillna_scalar_columns(frame, fill); });
  return frame_arith_operator(filled, other, op, reflected, method);
}

frame::DataFrame frame_arith_column_step(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  std::vector<columnar::Column> columns;
  columns.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const frame::Series column = py_frame_column_at(frame, i);
    columns.push_back(columnar::column_clone(series_op_kernel_dispatch(column, other, op, reflected).values));
  }
  return with_engine_errors([&] { return frame::frame_with_columns(frame, std::move(columns)); });
}

}  // namespace qv::py
