#include "python/operators/logical_operands.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_objects.h"
#include "python/module/type_objects.h"

namespace qv::py {

using frame::LogicalOperand;
using types::Scalar;
using types::ScalarTag;

LogicalScalarOperand classify_logical_operand(nb::handle operand) {
  LogicalScalarOperand out;
  out.type_name = py_type_name(operand);
  if (is_instance_of(operand, ClassId::NAType)) {
    out.is_na = true;
    return out;
  }
  if (operand.is_none()) return out;
  if (PyBool_Check(operand.ptr()) || out.type_name == "bool") {
    const int truth = PyObject_IsTrue(operand.ptr());
    if (truth < 0) throw nb::python_error();
    out.value.kind = LogicalOperand::Kind::Bool;
    out.value.bool_value = truth != 0;
    out.truth = truth != 0;
    return out;
  }
  if (std::optional<std::int64_t> i = try_index_int64(operand)) {
    out.value.kind = LogicalOperand::Kind::Int;
    out.value.int_value = *i;
  } else if (std::optional<double> f = try_float(operand)) {
    if (!std::isnan(*f)) {
      out.value.kind = LogicalOperand::Kind::Other;
      out.value.label = "float";
    }
  } else {
    out.value.kind = LogicalOperand::Kind::Other;
    out.value.label = PyUnicode_Check(operand.ptr()) ? "str" : "object";
  }
  const int truth = PyObject_IsTrue(operand.ptr());
  if (truth < 0) throw nb::python_error();
  out.truth = truth != 0;
  return out;
}

std::optional<bool> scalar_to_kleene_bool(const Scalar& value) {
  if (value.is_missing()) return std::nullopt;
  if (value.is(ScalarTag::Bool)) return value.as_bool();
  if (value.is(ScalarTag::Int64) && (value.as_int64() == 0 || value.as_int64() == 1)) return value.as_int64() == 1;
  raise_type_error("Need to pass bool-like values");
}

char column_kind_char(const columnar::Column& column) { return frame::column_numpy_kind(column); }

LogicalColumnOrder logical_column_plan(std::span<const std::string_view> left, frame::LogicalOp op,
                                       std::span<const std::string_view> right) {
  if (std::equal(left.begin(), left.end(), right.begin(), right.end())) return LogicalColumnOrder::SelfOrder;
  std::vector<std::string_view> a(left.begin(), left.end()), b(right.begin(), right.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const bool repeats = std::adjacent_find(a.begin(), a.end()) != a.end();
  if (repeats || a != b) raise_logical_labels_refused(op, "other column labels");
  return LogicalColumnOrder::Sorted;
}

void raise_missing_operand(std::uint64_t position) {
  raise_index_error(fmt::format("no operand for column position {}", position));
}

void raise_logical_labels_refused(frame::LogicalOp op, std::string_view what) {
  raise_not_implemented(fmt::format("DataFrame {} with {} is not supported", frame::logical_op_symbol(op), what));
}

}  // namespace qv::py
