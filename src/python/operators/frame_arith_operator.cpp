// Arithmetic operator bodies of DataFrame and Series with Python operands.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/frame_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace frame_arith_operator_local {

using frame::DataFrame;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_bool_dtype(const types::DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable); }

// What the Bool columns of a frame-with-number result become: int8 (0), int64 (1), or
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

DataFrame retype_bool_columns(DataFrame result, const DataFrame& source, int mode) {
  if (mode == 2) return result;
  const auto [rows, n] = frame::frame_shape(source);
  (void)rows;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* src = frame::frame_column_at(source, i);
    const columnar::Column* got = frame::frame_column_at(result, i);
    if (src == nullptr || got == nullptr || !is_bool_dtype(src->dtype())) continue;
    const bool nullable = types::dtype_is_nullable(got->dtype()) || columnar::column_has_nulls(*got);
    columnar::Column cast =
        mode == 0 ? columnar::column_cast_narrow(*got, types::NarrowWidth::Int8, nullable)
                  : columnar::column_astype(*got, types::DType(nullable ? DTypeKind::Int64Nullable : DTypeKind::Int64));
    result = frame::frame_isetitem(result, i, std::move(cast));
  }
  return result;
}

// Columns of Python objects and texts are computed value by value in Python by the full
// operator layer; until then they are refused rather than sent to numeric kernels.
void refuse_object_columns(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c != nullptr && (c->dtype().is(DTypeKind::Utf8) || c->dtype().is(DTypeKind::Null)))
      raise_not_supported("DataFrame arithmetic on object or text columns");
  }
}

bool any_narrow_column(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c != nullptr && c->narrow_width()) return true;
  }
  return false;
}

DataFrame with_number(const DataFrame& frame, nb::handle other, const Scalar& operand, ArithOp op, bool reflected) {
  if (op == ArithOp::pow && !reflected && operand.is(ScalarTag::Int64) &&
      (frame::frame_has_dense_int_column(frame) || frame::frame_has_bool_column(frame)))
    check_int_exponent(operand.as_int64());
  const int mode = bool_result_mode(frame, operand, op, reflected);
  DataFrame result = any_narrow_column(frame) ? frame_arith_column_step(frame, other, op, reflected)
                                               : frame::frame_scalar_arith(frame, operand, op, reflected);
  return retype_bool_columns(std::move(result), frame, mode);
}

// One scalar per column (a list, a tuple, a 1-D array or a Series along the columns).
DataFrame with_column_scalars(const DataFrame& frame, std::vector<Scalar> scalars, ArithOp op, bool reflected) {
  return frame::frame_columnwise_scalar_arith(frame, scalars, op, reflected);
}

std::vector<Scalar> listlike_scalars(const DataFrame& frame, nb::handle seq, std::string_view symbol) {
  const std::uint64_t cols = frame::frame_shape(frame).second;
  const std::uint64_t n = nb::len(seq);
  if (n != cols) raise_value_error(fmt::format("Unable to coerce to Series, length must be {}: given {}", cols, n));
  std::vector<Scalar> out;
  out.reserve(n);
  for (nb::handle item : seq) out.push_back(arith_operand_scalar(numpy_scalar_to_python(item), symbol));
  return out;
}

// A 2-D array of the frame's shape as a frame with the frame's labels.
DataFrame array_as_frame(const DataFrame& frame, nb::handle array) {
  const auto [rows, cols] = frame::frame_shape(frame);
  nb::tuple shape = nb::borrow<nb::tuple>(array.attr("shape"));
  const std::uint64_t r = py_count(shape[0]), c = py_count(shape[1]);
  if (r != rows || c != cols)
    raise_value_error(fmt::format("Unable to coerce to DataFrame, shape must be ({}, {}): given ({}, {})", rows, cols, r, c));
  std::vector<columnar::Column> columns;
  columns.reserve(cols);
  nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  for (std::uint64_t j = 0; j < cols; ++j) {
    nb::object column = array[nb::make_tuple(slice_all, j)];
    auto converted = py_to_engine_column(column);
    if (!converted) raise_type_error("Cannot convert value to DataFrame column");
    columns.push_back(std::move(*converted));
  }
  return frame::frame_with_columns(frame, std::move(columns));
}

DataFrame with_frame(const DataFrame& frame, const DataFrame& other, ArithOp op, bool reflected) {
  if (!frame::frames_share_labels(frame, other))
    raise_not_supported("DataFrame arithmetic with a DataFrame of other row or column labels");
  return reflected ? frame::frame_arith_same_labels(other, frame, op) : frame::frame_arith_same_labels(frame, other, op);
}

// The Series' values when its labels, as texts, are the frame's column names in order.
std::optional<std::vector<Scalar>> series_along_columns(const DataFrame& frame, const frame::Series& series) {
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  const auto labels = index::index_values_slice(series.index);
  if (labels.size() != names.size()) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (types::label_to_string(labels[i]) != names[i]) return std::nullopt;
  }
  const auto values = columnar::column_values(series.values);
  return std::vector<Scalar>(values.begin(), values.end());
}

}  // namespace frame_arith_operator_local
}  // namespace

bool check_int_exponent(std::int64_t exponent) {
  if (exponent < 0) raise_value_error("Integers to negative integer powers are not allowed.");
  return exponent != 2;
}

frame::DataFrame frame_arith_operator(const frame::DataFrame& frame, nb::handle other_in, ArithOp op, bool reflected,
                                      std::string_view symbol) {
  using namespace frame_arith_operator_local;
  nb::object other = numpy_scalar_to_python(other_in);
  refuse_object_columns(frame);
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, other);
    refuse_object_columns(ref->value);
    return with_frame(frame, ref->value, op, reflected);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, other);
    auto scalars = series_along_columns(frame, ref->value);
    if (!scalars) raise_not_supported("DataFrame arithmetic with a Series whose labels are not the column labels");
    return with_column_scalars(frame, std::move(*scalars), op, reflected);
  }
  if (is_ndarray(other)) {
    const auto ndim = py_index(other.attr("ndim"));
    if (ndim == 2) return with_frame(frame, array_as_frame(frame, other), op, reflected);
    if (ndim == 1) return with_column_scalars(frame, listlike_scalars(frame, other.attr("tolist")(), symbol), op, reflected);
  } else if (PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    return with_column_scalars(frame, listlike_scalars(frame, other, symbol), op, reflected);
  }
  nb::object value = unwrap_zero_dim_array(other);
  return with_number(frame, value, arith_operand_scalar(value, symbol), op, reflected);
}

frame::DataFrame frame_flex_arith(const frame::DataFrame& frame, std::string_view method, nb::handle other,
                                  nb::handle axis, nb::handle level, nb::handle fill_value, ArithOp op,
                                  bool reflected) {
  const std::string call = fmt::format("DataFrame.{}", method);
  reject_unsupported_kwargs(call, {{"axis", !axis.is_valid() || axis.is_none()},
                                   {"level", !level.is_valid() || level.is_none()},
                                   {"fill_value", !fill_value.is_valid() || fill_value.is_none()}});
  return frame_arith_operator(frame, other, op, reflected, method);
}

frame::DataFrame frame_arith_column_step(const frame::DataFrame& frame, nb::handle other, ArithOp op, bool reflected) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  std::vector<columnar::Column> columns;
  columns.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const frame::Series column = frame::frame_column_series_at(frame, i);
    columns.push_back(columnar::column_clone(series_operator_by_code(column, other, op, reflected).values));
  }
  return frame::frame_with_columns(frame, std::move(columns));
}

frame::Series series_operator_by_code(const frame::Series& series, nb::handle other_in, ArithOp op, bool reflected) {
  using namespace frame_arith_operator_local;
  static constexpr const char* kSymbols[] = {"+", "-", "*", "/", "%", "**", "//"};
  nb::object other = unwrap_zero_dim_array(numpy_scalar_to_python(other_in));
  if (downcast<PyDataFrame>(other) || downcast<PySeries>(other) || is_ndarray(other) || PyList_Check(other.ptr()) ||
      PyTuple_Check(other.ptr()))
    raise_not_supported(fmt::format("Series arithmetic with a {} operand", py_type_name(other)));
  if (series.values.dtype().is(DTypeKind::Utf8) || series.values.dtype().is(DTypeKind::Null))
    raise_not_supported("Series arithmetic on object or text values");
  const Scalar operand = arith_operand_scalar(other, kSymbols[static_cast<int>(op)]);
  if (op == ArithOp::pow && !reflected && operand.is(ScalarTag::Int64) &&
      (series.values.dtype().is(DTypeKind::Int64) || series.values.dtype().is(DTypeKind::Bool)))
    check_int_exponent(operand.as_int64());
  columnar::Column values = frame::column_with_scalar_arith(series.values, operand, op, reflected);
  return frame::series_from_parts(series.name, series.index, std::move(values));
}

}  // namespace qv::py
