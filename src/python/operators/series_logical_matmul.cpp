#include "python/operators/series_logical_matmul.h"

#include <Python.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_dot.h"
#include "frame/binary/series_arith.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_astype.h"
#include "frame/model/frame_error.h"
#include "frame/render/series_to_frame.h"
#include "frame/reshape/frame_transpose.h"
#include "index/alignment.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"
#include "python/operators/logical_columns.h"
#include "python/operators/operand_scalars.h"
#include "python/series/series_helpers.h"

namespace qv::py {

namespace {
namespace series_logical_matmul_local {

using columnar::Column;
using frame::LogicalOp;
using frame::Series;
using types::DTypeKind;
using types::Scalar;

bool ends_with_index(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, "Index") == 0;
}

// The left's name, unless the operand offers a name that differs from it.
index::LabelName result_name(const Series& series, const std::optional<index::LabelName>& offered) {
  if (!offered) return series.name;
  if (types::label_eq(index::name_to_label(*offered), index::name_to_label(series.name))) return series.name;
  return index::LabelName{};
}

Column column_or_raise(std::vector<Scalar> values) {
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// A one-value sequence stands for every row; other lengths must match the rows.
Column sequence_to_rows(const Series& series, Column values) {
  const std::uint64_t n = index::index_len(series.index);
  const std::uint64_t m = columnar::column_len(values);
  if (m == n) return values;
  const bool nullable_bool = series.values.dtype().is(DTypeKind::BoolNullable);
  if (m == 1 && !nullable_bool) {
    const Scalar v = columnar::column_values(values)[0];
    try {
      return columnar::column_new(values.dtype(), std::vector<Scalar>(n, v));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }
  if (nullable_bool) raise_value_error("Lengths must match");
  raise_value_error(fmt::format("operands could not be broadcast together with shapes ({},) ({},) ", n, m));
}

Series build(const Series& series, index::LabelName name, index::Index index, Column values) {
  try {
    return frame::series_from_parts(name, std::move(index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Two Series: by position when the labels are equal, else as objects on the outer union.
nb::object with_series(const Series& series, const Series& other, index::LabelName name, LogicalOp op) {
  if (index::index_labels_equal(series.index, other.index)) {
    Column out = logical_op_column_values(series.values, other.values, column_kind_char(other.values), op);
    return new_series_object(build(series, std::move(name), series.index, std::move(out)));
  }
  const auto plain = [](const Series& s) {
    const types::DType& d = s.values.dtype();
    return d.is(DTypeKind::Bool) || d.is(DTypeKind::Utf8);
  };
  if (!plain(series) || !plain(other))
    warn_future(
        "Operation between non boolean Series with different indexes will no longer return a boolean result in a "
        "future version. Cast both Series to object type to maintain the prior behavior.");
  // Positions travel through the alignment, so that each side's values keep their own kind.
  const auto positions = [](const Series& s) {
    std::vector<std::int64_t> p(index::index_len(s.index));
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::int64_t>(k);
    return frame::series_from_parts(s.name, s.index, columnar::column_from_i64_values(std::move(p)));
  };
  std::pair<Series, Series> aligned = [&] {
    try {
      return frame::align_series_pair(positions(series), positions(other), index::JoinHow::Outer);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  const auto gather = [](const Series& source, const Series& aligned_positions) {
    const auto values = columnar::column_values(source.values);
    std::vector<Scalar> out;
    out.reserve(columnar::column_len(aligned_positions.values));
    for (const Scalar& p : columnar::column_values(aligned_positions.values)) {
      if (p.is_missing()) {
        out.push_back(Scalar::null());
      } else {
        const auto k = p.is(types::ScalarTag::Int64) ? p.as_int64() : static_cast<std::int64_t>(p.as_f64());
        out.push_back(values[static_cast<std::size_t>(k)]);
      }
    }
    return columnar::column_object_from_scalars(std::move(out));
  };
  const Column left = gather(series, aligned.first);
  const Column right = gather(other, aligned.second);
  Column out = logical_object_pair_op(left, right, op);
  return new_series_object(build(series, std::move(name), aligned.first.index, std::move(out)));
}

nb::object with_values(const Series& series, Column values, char kind, index::LabelName name, LogicalOp op) {
  const Column rows = sequence_to_rows(series, std::move(values));
  Column out = logical_op_column_values(series.values, rows, kind, op);
  return new_series_object(build(series, std::move(name), series.index, std::move(out)));
}

// ---- dot ----

[[noreturn]] void raise_not_aligned() {
  throw engine_error_to_pyerr(frame::FrameError::compatibility_rejected("matrices are not aligned"));
}

// Position in `other` of each of self's labels; none when the labels are equal as they stand.
std::optional<std::vector<std::uint64_t>> pair_by_label(const index::Index& self, const index::Index& other) {
  const auto mine = index::index_values_slice(self);
  const auto theirs = index::index_values_slice(other);
  if (mine.size() != theirs.size()) raise_not_aligned();
  if (index::index_labels_equal(self, other)) return std::nullopt;
  if (index::index_has_duplicates(other)) raise_not_aligned();
  const index::LabelPositionMap positions = index::index_label_first_positions(other);
  std::vector<std::uint64_t> order;
  order.reserve(mine.size());
  std::vector<std::uint8_t> taken(theirs.size(), 0);
  for (const auto& label : mine) {
    const auto it = positions.find(label);
    if (it == positions.end() || taken[it->second]) raise_not_aligned();
    taken[it->second] = 1;
    order.push_back(it->second);
  }
  return order;
}

columnar::F64View series_as_f64(const Series& s) {
  return frame::dot_left_as_f64(frame::series_to_frame(s), 0);
}

// The sum of products of two Series paired by label, accumulated in self's order.
double series_dot_value(const Series& self, const Series& other) {
  const std::optional<std::vector<std::uint64_t>> order = pair_by_label(self.index, other.index);
  const columnar::F64View a_view = series_as_f64(self);
  const columnar::F64View b_view = series_as_f64(other);
  const std::span<const double> a = a_view.span(), b = b_view.span();
  double acc = 0.0;
  const std::size_t n = a.size();
  if (order) {
    for (std::size_t k = 0; k < n; ++k) acc += a[k] * b[(*order)[k]];
  } else {
    for (std::size_t k = 0; k < n; ++k) acc += a[k] * b[k];
  }
  return acc;
}

// The frame's rows paired with self's values by label, one sum per column of the frame:
// the product of the frame's transpose with self, without building the transpose.
nb::object series_dot_frame(const Series& self, const frame::DataFrame& other) {
  try {
    const auto [rows, cols] = frame::frame_shape(other);
    const std::uint64_t n = index::index_len(self.index);
    if (rows != n)
      throw frame::FrameError::compatibility_rejected(
          fmt::format("dot: self has {} columns but other has {} rows", rows, n));
    // Row k of the frame meets self's value order[k].
    const std::optional<std::vector<std::uint64_t>> order = pair_by_label(other.index, self.index);
    const columnar::F64View a_view = series_as_f64(self);
    const std::span<const double> a = a_view.span();
    std::vector<double> sums(cols, 0.0);
    for (std::uint64_t j = 0; j < cols; ++j) {
      const columnar::F64View c_view = frame::dot_left_as_f64(other, j);
      const std::span<const double> c = c_view.span();
      double acc = 0.0;
      if (order) {
        for (std::uint64_t k = 0; k < n; ++k) acc += c[k] * a[(*order)[k]];
      } else {
        for (std::uint64_t k = 0; k < n; ++k) acc += c[k] * a[k];
      }
      sums[j] = acc;
    }
    Series out = frame::series_new_named_str("", frame::frame_column_labels_index(other),
                                             columnar::column_from_f64_vec_nan_scan(std::move(sums)));
    if (self.values.dtype().is(DTypeKind::Int64) && !frame_has_non_int64_column(other, 0, cols))
      out = frame::series_cast_to_dtype(out, types::DType(DTypeKind::Int64));
    return new_series_object(std::move(out));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace series_logical_matmul_local
}  // namespace

nb::object series_logical_op(const frame::Series& series, nb::handle other, std::uint8_t code) {
  using namespace series_logical_matmul_local;
  const auto op = static_cast<frame::LogicalOp>(code);
  if (downcast<PyDataFrame>(other)) return nb::borrow(Py_NotImplemented);
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    return with_series(series, ref->value, result_name(series, ref->value.name), op);
  }
  std::optional<index::LabelName> offered;
  if (ends_with_index(py_type_name(other))) offered = py_to_label_name(other.attr("name"));
  index::LabelName name = result_name(series, offered);
  if (PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    Column values = column_or_raise(py_iter_to_scalars(other));
    warn_future(
        "Logical ops (and, or, xor) between quorvin objects and dtype-less sequences (e.g. list, tuple) are "
        "deprecated and will raise in a future version. Wrap the object in a Series, Index, or np.array before "
        "operating instead.");
    return with_values(series, std::move(values), 'O', std::move(name), op);
  }
  if (py_type_name(other) == "ndarray" && py_index(other.attr("ndim")) != 0) {
    if (std::optional<Column> values = py_to_engine_column(other)) {
      const char kind = column_kind_char(*values);
      return with_values(series, std::move(*values), kind, std::move(name), op);
    }
  }
  const LogicalScalarOperand operand = classify_logical_operand(unwrap_zero_dim_array(other));
  Column out = logical_op_column_scalar(series.values, operand, op);
  return new_series_object(build(series, std::move(name), series.index, std::move(out)));
}

nb::object series_dot(const frame::Series& series, nb::handle other) {
  using namespace series_logical_matmul_local;
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
    return series_dot_frame(series, ref->value);
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    const double v = series_dot_value(series, ref->value);
    const bool ints = series.values.dtype().is(DTypeKind::Int64) && ref->value.values.dtype().is(DTypeKind::Int64);
    if (ints && std::fabs(v) < 9007199254740992.0 && v == std::trunc(v))
      return numpy_scalar_of(Scalar::int64(static_cast<std::int64_t>(v)));
    return numpy_scalar_of(Scalar::float64(v));
  }
  raise_class_mismatch(other, ClassId::Series);
}

}  // namespace qv::py
