#include "python/operators/series_logical_matmul.h"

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
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"
#include "python/series/series_helpers.h"

namespace qv::py {

namespace {
namespace series_logical_matmul_local {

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

// One scalar operand as the logical rule sees it.
frame::LogicalOperand logical_operand(nb::handle obj) {
  if (obj.is_none()) return frame::LogicalOperand{};
  if (std::optional<Scalar> s = py_to_engine_scalar_or_none(obj)) return frame::logical_operand_of(*s);
  frame::LogicalOperand out;
  out.kind = frame::LogicalOperand::Kind::Other;
  out.label = "object";
  return out;
}

Series logical_result(const Series& series, frame::LogicalColumnResult r, index::LabelName name) {
  if (!r.column) raise_type_error(r.type_error);
  try {
    return frame::series_from_parts(name, series.index, std::move(*r.column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The numbers of a column for the dot product: Int64 flag, values as doubles and as
// integers, and whether some value is missing.
struct DotValues {
  bool all_int = true;
  bool any_missing = false;
  std::vector<double> f;
  std::vector<std::int64_t> i;
};

DotValues dot_values(const Column& column) {
  DotValues out;
  const auto values = columnar::column_values(column);
  out.f.reserve(values.size());
  out.i.reserve(values.size());
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Int64:
        out.f.push_back(static_cast<double>(v.as_int64()));
        out.i.push_back(v.as_int64());
        break;
      case ScalarTag::Bool:
        out.f.push_back(v.as_bool() ? 1.0 : 0.0);
        out.i.push_back(v.as_bool() ? 1 : 0);
        break;
      case ScalarTag::Float64:
        out.all_int = false;
        out.f.push_back(v.as_f64());
        out.i.push_back(0);
        break;
      case ScalarTag::Null:
        out.all_int = false;
        out.any_missing = true;
        out.f.push_back(std::nan(""));
        out.i.push_back(0);
        break;
      default: throw not_supported_error("Series matrix product of non-numeric values");
    }
  }
  return out;
}

// int64 when both sides are integers (wrapping as numpy does), else float64.
Scalar dot_of(const DotValues& a, const DotValues& b) {
  if (a.all_int && b.all_int) {
    std::uint64_t acc = 0;
    for (std::size_t k = 0; k < a.i.size(); ++k)
      acc += static_cast<std::uint64_t>(a.i[k]) * static_cast<std::uint64_t>(b.i[k]);
    return Scalar::int64(static_cast<std::int64_t>(acc));
  }
  double acc = 0.0;
  for (std::size_t k = 0; k < a.f.size(); ++k) acc += a.f[k] * b.f[k];
  return Scalar::float64(acc);
}

}  // namespace series_logical_matmul_local
}  // namespace

nb::object series_logical_op(const frame::Series& series, nb::handle other_in, std::uint8_t code) {
  using namespace series_logical_matmul_local;
  const auto op = static_cast<frame::LogicalOp>(code);
  if (downcast<PyDataFrame>(other_in)) return nb::borrow(Py_NotImplemented);
  nb::object other = unwrap_zero_dim_array(other_in);
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, other);
    if (!same_labels(series.index, ref->value.index))
      throw not_supported_error("Series logical operations between Series of different labels");
    return new_series_object(logical_result(series, frame::column_logical_pair(series.values, ref->value.values, op),
                                            combined_name(series, ref->value)));
  }
  if (is_list_like_operand(other)) {
    const Column column = operand_column(series, other);
    return new_series_object(logical_result(series, frame::column_logical_pair(series.values, column, op), series.name));
  }
  return new_series_object(
      logical_result(series, frame::column_logical_scalar(series.values, logical_operand(other), op), series.name));
}

nb::object series_matmul(const frame::Series& series, nb::handle other) {
  using namespace series_logical_matmul_local;
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    if (!same_labels(series.index, ref->value.index)) raise_value_error("matrices are not aligned");
    return numpy_scalar_of(dot_of(dot_values(series.values), dot_values(ref->value.values)));
  }
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
    const frame::DataFrame& df = ref->value;
    if (!same_labels(series.index, df.index)) raise_value_error("matrices are not aligned");
    const DotValues left = dot_values(series.values);
    const auto names = frame::frame_column_names_owned(df);
    std::vector<Scalar> out;
    std::vector<types::IndexLabel> labels;
    out.reserve(names.size());
    for (std::uint64_t j = 0; j < names.size(); ++j) {
      const Column* c = frame::frame_column_at(df, j);
      if (c == nullptr) raise_index_error(fmt::format("column position {} is out of range", j));
      out.push_back(dot_of(left, dot_values(*c)));
      labels.push_back(frame::frame_column_label(df, names[j]));
    }
    try {
      return new_series_object(frame::series_new(index::LabelName{}, index::index_new(std::move(labels)),
                                                 columnar::column_from_scalars(std::move(out))));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  raise_type_error(fmt::format("'{}' object is not an instance of 'Series'", type_name_of(other)));
}

}  // namespace qv::py
