// `@` of DataFrame: a positional matrix product with a frame, a Series or an array.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "columnar/arith/dot_columns.h"
#include "columnar/storage/shared_buf.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"
#include "python/operators/frame_operators.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace frame_matmul_local {

using columnar::Column;
using frame::DataFrame;
using types::DTypeKind;

// Values as floats, a missing row as NaN; dtypes that are no numbers are refused.
std::vector<double> column_as_f64(const Column& c) {
  const types::DType& d = c.dtype();
  const std::uint64_t n = columnar::column_len(c);
  std::vector<double> out(n);
  if (d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable)) {
    const auto values = columnar::column_values(c);
    for (std::uint64_t i = 0; i < n; ++i)
      out[i] = values[i].is(types::ScalarTag::Bool) ? (values[i].as_bool() ? 1.0 : 0.0)
                                                     : std::numeric_limits<double>::quiet_NaN();
    return out;
  }
  if (d.is(DTypeKind::Null)) return std::vector<double>(n, std::numeric_limits<double>::quiet_NaN());
  auto view = columnar::column_f64_with_validity_widened(c);
  if (!view) raise_type_error(fmt::format("a column of dtype {} cannot take part in a matrix product", types::dtype_name(d)));
  const auto values = view->values.span();
  const bool all_valid = columnar::validity_all_valid(view->validity);
  for (std::uint64_t i = 0; i < n; ++i)
    out[i] = all_valid || columnar::validity_is_valid(view->validity, i) ? values[i] : std::numeric_limits<double>::quiet_NaN();
  return out;
}

bool all_int64(const std::vector<const Column*>& columns) {
  for (const Column* c : columns)
    if (!c->dtype().is(DTypeKind::Int64)) return false;
  return true;
}

std::vector<const Column*> columns_of(const DataFrame& frame) {
  const std::uint64_t n = frame::frame_shape(frame).second;
  std::vector<const Column*> out;
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* c = frame::frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column position in bounds");
    out.push_back(c);
  }
  return out;
}

// self (rows x K) times the K-row columns of the right side; one Float64 column each.
std::vector<Column> dot_columns(const DataFrame& self, const std::vector<std::vector<double>>& right,
                                std::uint64_t right_rows, bool as_int) {
  const auto [rows, k] = frame::frame_shape(self);
  if (k != right_rows)
    throw frame::FrameError::compatibility_rejected(
        fmt::format("dot: self has {} columns but other has {} rows", k, right_rows));
  std::vector<columnar::DotColumnView> views;
  for (const Column* c : columns_of(self)) views.push_back(columnar::DotColumnView{columnar::share_vec(column_as_f64(*c)), 0});
  std::vector<columnar::SharedBuf<double>> weights;
  for (const auto& w : right) weights.push_back(columnar::share_vec(w));
  std::vector<std::vector<double>> products;
  if (k == 0) {
    products.assign(right.size(), std::vector<double>(rows, 0.0));
  } else {
    // Result columns spread over the dot product's job pool.
    products = columnar::dot_multi_vector_pooled(columnar::share_vec(std::move(views)), std::move(weights), rows);
  }
  std::vector<Column> out;
  out.reserve(products.size());
  for (auto& p : products) {
    Column c = columnar::column_from_f64_vec(std::move(p));
    out.push_back(as_int ? columnar::column_astype(c, types::DType(DTypeKind::Int64)) : std::move(c));
  }
  return out;
}

// Self's rows under the right side's column labels.
DataFrame product_frame(const DataFrame& self, frame::ColumnLabels labels, frame::OptMultiIndex column_mi,
                        std::vector<Column> columns) {
  std::vector<std::pair<std::string, Column>> pairs;
  const frame::NameList names = frame::column_names_into_vec(frame::column_labels_clone(labels));
  for (std::size_t j = 0; j < columns.size(); ++j) pairs.emplace_back(names.at(j), std::move(columns[j]));
  return frame::frame_from_store_with_labels(
      index::index_clone(self.index), frame::copy_multiindex(self.row_multiindex),
      frame::column_store_from_parts(frame::column_store_from_pairs(std::move(pairs))), std::move(labels),
      std::move(column_mi));
}

nb::object series_result(const DataFrame& self, Column column) {
  return new_series_object(frame::series_new_named_str("", index::index_clone(self.index), std::move(column)));
}

}  // namespace frame_matmul_local
}  // namespace

nb::object frame_matmul(const frame::DataFrame& self, nb::handle other) {
  using namespace frame_matmul_local;
  const bool self_int = all_int64(columns_of(self));
  if (PyDataFrame* d = downcast<PyDataFrame>(other)) {
    SharedRef<PyDataFrame> ref = borrow_shared(*d, nb::borrow(other));
    const DataFrame& o = ref->value;
    const auto right_cols = columns_of(o);
    std::vector<std::vector<double>> right;
    for (const Column* c : right_cols) right.push_back(column_as_f64(*c));
    std::vector<Column> columns = dot_columns(self, right, frame::frame_row_count(o), self_int && all_int64(right_cols));
    return new_dataframe_object(product_frame(self, frame::column_labels_clone(o.columns),
                                              frame::copy_multiindex(o.column_multiindex), std::move(columns)));
  }
  if (PySeries* s = downcast<PySeries>(other)) {
    SharedRef<PySeries> ref = borrow_shared(*s, nb::borrow(other));
    std::vector<std::vector<double>> right{column_as_f64(ref->value.values)};
    const bool as_int = self_int && ref->value.values.dtype().is(DTypeKind::Int64);
    std::vector<Column> columns = dot_columns(self, right, columnar::column_len(ref->value.values), as_int);
    return series_result(self, std::move(columns.at(0)));
  }
  nb::object array = nb::module_::import_("numpy").attr("asarray")(other);
  const auto ndim = py_index(array.attr("ndim"));
  if (ndim != 1 && ndim != 2) raise_type_error("unsupported type: " + try_type_name(other).value_or("object"));
  const auto [rows, cols] = frame::frame_shape(self);
  nb::tuple shape = nb::borrow<nb::tuple>(array.attr("shape"));
  if (py_count(shape[0]) != cols)
    raise_value_error(fmt::format("Dot product shape mismatch, ({}, {}) vs {}", rows, cols, nb::str(shape).c_str()));
  if (ndim == 1) array = array.attr("reshape")(-1, 1);
  const std::uint64_t m = py_count(nb::borrow<nb::tuple>(array.attr("shape"))[1]);
  nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  std::vector<std::vector<double>> right;
  for (std::uint64_t j = 0; j < m; ++j) {
    auto column = py_to_engine_column(array[nb::make_tuple(slice_all, j)]);
    if (!column) raise_type_error("unsupported type: " + try_type_name(other).value_or("object"));
    right.push_back(column_as_f64(*column));
  }
  const std::string kind = try_utf8(nb::str(array.attr("dtype").attr("kind"))).value_or("");
  const bool as_int = self_int && (kind == "i" || kind == "u");
  std::vector<Column> columns = dot_columns(self, right, cols, as_int);
  if (ndim == 1) return series_result(self, std::move(columns.at(0)));
  frame::ColumnLabels labels = frame::column_labels_range(0, m);
  labels.range = index::RangeSpan{0, static_cast<std::int64_t>(m), 1};
  return new_dataframe_object(product_frame(self, std::move(labels), std::nullopt, std::move(columns)));
}

}  // namespace qv::py
