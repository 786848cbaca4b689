// `&`, `|` and `^` of DataFrame with Python operands.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "frame/binary/frame_logical.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "index/index.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"
#include "python/operators/frame_operators.h"
#include "python/operators/logical_columns.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/scalar_column.h"
#include "python/series/series_helpers.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace frame_logical_operator_local {

using columnar::Column;
using frame::DataFrame;
using frame::LogicalOp;

// One right-hand vector per column of self, with the kind letter of its values.
struct Vector {
  Column values;
  char kind;
};

const Column& column_at(const DataFrame& frame, std::uint64_t j) {
  const Column* c = frame::frame_column_at(frame, j);
  if (c == nullptr) raise_index_error(fmt::format("column position {} is out of range", j));
  return *c;
}

bool same_row_labels(const DataFrame& a, const DataFrame& b) {
  const auto l = index::index_values_slice(a.index);
  const auto r = index::index_values_slice(b.index);
  if (l.size() != r.size()) return false;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (!types::label_eq(l[i], r[i])) return false;
  return true;
}

Column repeated(const types::Scalar& value, std::uint64_t rows) {
  try {
    return broadcast_scalar_column(value, rows);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// Self's columns replaced by their results, in sorted name order when the plan says so.
DataFrame finish(const DataFrame& frame, std::vector<Column> columns, LogicalColumnOrder order) {
  try {
    DataFrame result = frame::frame_with_columns(frame, std::move(columns));
    if (order == LogicalColumnOrder::SelfOrder) return result;
    const std::vector<std::string_view> names = frame::frame_column_names(frame);
    std::vector<std::string> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return frame::select_columns(result, sorted);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

DataFrame with_vectors(const DataFrame& frame, const std::vector<Vector>& vectors, LogicalOp op,
                       LogicalColumnOrder order) {
  const std::uint64_t cols = frame::frame_shape(frame).second;
  std::vector<Column> out;
  out.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    if (j >= vectors.size()) raise_missing_operand(j);
    out.push_back(logical_op_column_values(column_at(frame, j), vectors[j].values, vectors[j].kind, op));
  }
  return finish(frame, std::move(out), order);
}

// Position of each of self's names among `names`: equal lists pair by position, so that
// repeated names keep their own partners; otherwise by name.
std::vector<std::uint64_t> partner_positions(std::span<const std::string_view> mine,
                                             std::span<const std::string_view> names, LogicalColumnOrder order,
                                             LogicalOp op) {
  std::vector<std::uint64_t> out;
  out.reserve(mine.size());
  for (std::size_t j = 0; j < mine.size(); ++j) {
    if (order == LogicalColumnOrder::SelfOrder) {
      out.push_back(j);
      continue;
    }
    const auto it = std::find(names.begin(), names.end(), mine[j]);
    if (it == names.end()) raise_logical_labels_refused(op, "other column labels");
    out.push_back(static_cast<std::uint64_t>(it - names.begin()));
  }
  return out;
}

DataFrame with_frame(const DataFrame& frame, const DataFrame& other, LogicalOp op) {
  if (!same_row_labels(frame, other)) raise_logical_labels_refused(op, "a DataFrame with other row labels");
  const std::vector<std::string_view> mine = frame::frame_column_names(frame);
  const std::vector<std::string_view> theirs = frame::frame_column_names(other);
  const LogicalColumnOrder order = logical_column_plan(mine, op, theirs);
  std::vector<Vector> vectors;
  for (std::uint64_t k : partner_positions(mine, theirs, order, op)) {
    const Column& c = column_at(other, k);
    vectors.push_back(Vector{c, column_kind_char(c)});
  }
  return with_vectors(frame, vectors, op, order);
}

DataFrame with_series(const DataFrame& frame, const frame::Series& series, LogicalOp op) {
  const std::vector<std::string_view> mine = frame::frame_column_names(frame);
  const auto labels = index::index_values_slice(series.index);
  std::vector<std::string> texts;
  texts.reserve(labels.size());
  for (const auto& label : labels) texts.push_back(types::label_to_string(label));
  const std::vector<std::string_view> theirs(texts.begin(), texts.end());
  const LogicalColumnOrder order = logical_column_plan(mine, op, theirs);
  const auto values = columnar::column_values(series.values);
  const char kind = column_kind_char(series.values);
  const std::uint64_t rows = frame::frame_shape(frame).first;
  std::vector<Vector> vectors;
  for (std::uint64_t k : partner_positions(mine, theirs, order, op)) vectors.push_back(Vector{repeated(values[k], rows), kind});
  return with_vectors(frame, vectors, op, order);
}

Column array_column(nb::handle array) {
  std::optional<Column> column = py_to_engine_column(array);
  if (!column) raise_type_error(fmt::format("Cannot convert an operand of type {} to a DataFrame column", py_type_name(array)));
  return std::move(*column);
}

}  // namespace frame_logical_operator_local
}  // namespace

frame::DataFrame frame_logical_operator(const frame::DataFrame& frame, nb::handle other, frame::LogicalOp op) {
  using namespace frame_logical_operator_local;
  const auto [rows, cols] = frame::frame_shape(frame);
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
    return with_frame(frame, ref->value, op);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    return with_series(frame, ref->value, op);
  }
  const bool array = is_ndarray(other);
  const std::int64_t ndim = array ? py_index(other.attr("ndim")) : -1;
  if (ndim == 2) {
    nb::tuple shape = nb::borrow<nb::tuple>(other.attr("shape"));
    const std::uint64_t r = py_count(shape[0]), c = py_count(shape[1]);
    if (r != rows || c != cols)
      raise_value_error(
          fmt::format("Unable to coerce to DataFrame, shape must be ({}, {}): given ({}, {})", rows, cols, r, c));
    nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
    std::vector<Vector> vectors;
    for (std::uint64_t j = 0; j < cols; ++j) {
      Column column = array_column(other[nb::make_tuple(slice_all, j)]);
      const char kind = column_kind_char(column);
      vectors.push_back(Vector{std::move(column), kind});
    }
    return with_vectors(frame, vectors, op, LogicalColumnOrder::SelfOrder);
  }
  if (ndim == 1 || PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    const std::uint64_t n = nb::len(other);
    if (n != cols) raise_value_error(fmt::format("Unable to coerce to Series, length must be {}: given {}", cols, n));
    const Column sequence = array ? array_column(other) : [&] {
      try {
        return columnar::column_from_scalars(py_iter_to_scalars(other));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    const auto values = columnar::column_values(sequence);
    const char kind = column_kind_char(sequence);
    std::vector<Vector> vectors;
    for (std::uint64_t j = 0; j < cols; ++j) vectors.push_back(Vector{repeated(values[j], rows), kind});
    return with_vectors(frame, vectors, op, LogicalColumnOrder::SelfOrder);
  }
  const LogicalScalarOperand operand = classify_logical_operand(unwrap_zero_dim_array(other));
  std::vector<Column> out;
  out.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) out.push_back(logical_op_column_scalar(column_at(frame, j), operand, op));
  return finish(frame, std::move(out), LogicalColumnOrder::SelfOrder);
}

}  // namespace qv::py
