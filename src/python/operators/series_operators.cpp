#include "python/operators/series_operators.h"

#include <Python.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/arith/column_arith.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/frame_logical.h"
#include "frame/model/frame_error.h"
#include "frame/model/column_labels.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"
#include "python/series/series_helpers.h"

namespace qv::py {

namespace {
namespace series_operators_local {

using columnar::Column;
using frame::Series;
using types::Scalar;
using types::ScalarTag;

bool same_labels(const index::Index& a, const index::Index& b) {
  const auto l = index::index_values_slice(a);
  const auto r = index::index_values_slice(b);
  if (l.size() != r.size()) return false;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!types::label_eq(l[i], r[i])) return false;
  }
  return true;
}

// The name of a result of two Series: kept when both names are equal, else none.
index::LabelName combined_name(const Series& a, const Series& b) {
  if (a.name.text == b.name.text && a.name.label.has_value() == b.name.label.has_value()) return a.name;
  return index::LabelName{};
}

bool is_list_like_operand(nb::handle other) {
  return is_ndarray(other) || PyList_Check(other.ptr()) || PyTuple_Check(other.ptr());
}

// A list, tuple or 1-D array as a column of the Series' length. Arrays of another length
// fail as numpy broadcasting does, other sequences with "Lengths must match".
Column operand_column(const Series& series, nb::handle other) {
  const std::uint64_t rows = index::index_len(series.index);
  if (is_ndarray(other)) {
    if (py_index(other.attr("ndim")) != 1) throw not_supported_error("Series operations with a multi-dimensional array");
    const std::uint64_t n = nb::len(other);
    if (n != rows)
      raise_value_error(fmt::format("operands could not be broadcast together with shapes ({},) ({},) ", rows, n));
  } else if (nb::len(other) != rows) {
    raise_value_error("Lengths must match");
  }
  if (!is_ndarray(other)) {
    std::vector<Scalar> values = scalars_from_iterable(other);
    try {
      return columnar::column_from_scalars(std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  std::optional<Column> column = py_to_engine_column(other);
  if (!column) raise_type_error("Cannot convert the array operand to a column");
  return std::move(*column);
}

bool is_bool_column(const Column& c) {
  return c.dtype().is(types::DTypeKind::Bool) || c.dtype().is(types::DTypeKind::BoolNullable);
}

Series arith_with_column(const Series& series, const Column& other, columnar::ArithOp op, bool reflected,
                         index::LabelName name) {
  try {
    // As for frames: two boolean operands have no power.
    if (op == columnar::ArithOp::pow && is_bool_column(series.values) && is_bool_column(other))
      throw frame::FrameError::compatibility_rejected("operator 'pow' not implemented for bool dtypes");
    Column values = reflected ? columnar::column_binary_arith(other, series.values, op)
                              : columnar::column_binary_arith(series.values, other, op);
    return frame::series_from_parts(name, series.index, std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

bool is_text_or_object(const Column& c) {
  return c.dtype().is(types::DTypeKind::Utf8) || c.dtype().is(types::DTypeKind::Null);
}


}  // namespace series_operators_local
}  // namespace

frame::Series series_arith_op(const frame::Series& series, nb::handle other_in, columnar::ArithOp op, bool reflected) {
  using namespace series_operators_local;
  nb::object other = unwrap_zero_dim_array(numpy_scalar_to_python(other_in));
  if (downcast<PyDataFrame>(other)) throw not_supported_error("Series arithmetic with a DataFrame operand");
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, other);
    if (!same_labels(series.index, ref->value.index))
      throw not_supported_error("Series arithmetic between Series of different labels");
    if (is_text_or_object(series.values) || is_text_or_object(ref->value.values))
      throw not_supported_error("Series arithmetic on object or text values");
    return arith_with_column(series, ref->value.values, op, reflected, combined_name(series, ref->value));
  }
  if (is_list_like_operand(other)) {
    if (is_text_or_object(series.values)) throw not_supported_error("Series arithmetic on object or text values");
    const Column column = operand_column(series, other);
    if (is_text_or_object(column)) throw not_supported_error("Series arithmetic with object or text operands");
    return arith_with_column(series, column, op, reflected, series.name);
  }
  return series_operator_by_code(series, other, op, reflected);
}


}  // namespace qv::py
