// `&`, `|` and `^` of DataFrame with Python operands.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "frame/binary/frame_arith.h"
#include "frame/binary/frame_logical.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "index/index_meta.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace frame_logical_operator_local {

using frame::DataFrame;
using frame::LogicalOp;
using frame::LogicalOperand;

[[noreturn]] void refuse_labels(LogicalOp op, std::string_view what) {
  raise_not_implemented(fmt::format("DataFrame {} with {} is not supported", frame::logical_op_symbol(op), what));
}

columnar::Column checked(frame::LogicalColumnResult r) {
  if (!r.column) raise_type_error(r.type_error);
  return std::move(*r.column);
}

std::vector<const columnar::Column*> columns_of(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  std::vector<const columnar::Column*> out;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c == nullptr) raise_index_error(fmt::format("column position {} is out of range", i));
    out.push_back(c);
  }
  return out;
}

// The element rule's view of one Python operand (classify_logical_operand).
LogicalOperand classify_operand(nb::handle obj) {
  LogicalOperand out;
  if (obj.is_none() || py_scalar_is_missing(obj)) return out;
  if (auto b = try_numpy_bool(obj)) {
    out.kind = LogicalOperand::Kind::Bool;
    out.bool_value = *b;
    return out;
  }
  if (auto i = try_index_int64(obj)) {
    out.kind = LogicalOperand::Kind::Int;
    out.int_value = *i;
    return out;
  }
  out.kind = LogicalOperand::Kind::Other;
  if (auto f = try_float(obj)) {
    if (std::isnan(*f)) return LogicalOperand{};
    out.label = "float";
  } else {
    out.label = PyUnicode_Check(obj.ptr()) ? "str" : "object";
  }
  return out;
}

// Column j of the frame with one operand per column.
DataFrame per_column(const DataFrame& frame, const std::vector<LogicalOperand>& operands, LogicalOp op) {
  const auto columns = columns_of(frame);
  std::vector<columnar::Column> out;
  out.reserve(columns.size());
  for (std::size_t j = 0; j < columns.size(); ++j) {
    if (j >= operands.size()) raise_index_error(fmt::format("no operand for column position {}", j));
    out.push_back(checked(frame::column_logical_scalar(*columns[j], operands[j], op)));
  }
  return frame::frame_with_columns(frame, std::move(out));
}

// Self's order when the names are equal; the names sorted when they are the same set
// without repeats; nothing otherwise.
enum class ColumnOrder : std::uint8_t { Self, Sorted };
std::optional<ColumnOrder> match_column_labels(const DataFrame& frame, const DataFrame& other) {
  const std::vector<std::string_view> mine = frame::frame_column_names(frame);
  const std::vector<std::string_view> theirs = frame::frame_column_names(other);
  if (mine == theirs) return ColumnOrder::Self;
  std::vector<std::string_view> a = mine, b = theirs;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (std::adjacent_find(a.begin(), a.end()) != a.end() || a != b) return std::nullopt;
  return ColumnOrder::Sorted;
}

DataFrame with_frame(const DataFrame& frame, const DataFrame& other, LogicalOp op) {
  if (!index::index_equals(frame.index, other.index)) refuse_labels(op, "a DataFrame with other row labels");
  const std::optional<ColumnOrder> order = match_column_labels(frame, other);
  if (!order) refuse_labels(op, "other column labels");
  const auto left = columns_of(frame);
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  std::vector<columnar::Column> out;
  out.reserve(left.size());
  for (std::size_t j = 0; j < left.size(); ++j) {
    // Equal name lists pair by position, so repeated names keep their own partners.
    const columnar::Column* partner =
        *order == ColumnOrder::Self ? frame::frame_column_at(other, j) : frame::frame_column(other, names[j]);
    if (partner == nullptr) refuse_labels(op, "other column labels");
    out.push_back(checked(frame::column_logical_pair(*left[j], *partner, op)));
  }
  DataFrame result = frame::frame_with_columns(frame, std::move(out));
  if (*order == ColumnOrder::Self) return result;
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return frame::select_columns(result, sorted);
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
    const auto labels = index::index_values_slice(ref->value.index);
    const auto values = columnar::column_values(ref->value.values);
    std::vector<LogicalOperand> operands;
    for (std::string_view name : frame::frame_column_names(frame)) {
      std::size_t k = 0;
      while (k < labels.size() && types::label_to_string(labels[k]) != name) ++k;
      if (k == labels.size()) refuse_labels(op, "other column labels");
      operands.push_back(frame::logical_operand_of(values[k]));
    }
    return per_column(frame, operands, op);
  }
  const bool array = is_ndarray(other);
  const std::int64_t ndim = array ? py_index(other.attr("ndim")) : -1;
  if (ndim == 2) {
    nb::tuple shape = nb::borrow<nb::tuple>(other.attr("shape"));
    const std::uint64_t r = py_count(shape[0]), c = py_count(shape[1]);
    if (r != rows || c != cols)
      raise_value_error(fmt::format("Unable to coerce to DataFrame, shape must be ({}, {}): given ({}, {})", rows, cols, r, c));
    nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
    const auto left = columns_of(frame);
    std::vector<columnar::Column> out;
    for (std::uint64_t j = 0; j < cols; ++j) {
      auto right = py_to_engine_column(other[nb::make_tuple(slice_all, j)]);
      if (!right) raise_type_error("Cannot convert value to DataFrame column");
      out.push_back(checked(frame::column_logical_pair(*left[j], *right, op)));
    }
    return frame::frame_with_columns(frame, std::move(out));
  }
  if (ndim == 1 || PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    const std::uint64_t n = nb::len(other);
    if (n != cols) raise_value_error(fmt::format("Unable to coerce to Series, length must be {}: given {}", cols, n));
    std::vector<LogicalOperand> operands;
    for (nb::handle item : other) operands.push_back(classify_operand(numpy_scalar_to_python(item)));
    return per_column(frame, operands, op);
  }
  const LogicalOperand operand = classify_operand(unwrap_zero_dim_array(other));
  return per_column(frame, std::vector<LogicalOperand>(cols, operand), op);
}

}  // namespace qv::py
