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

// The column labels of the frame as a row index, so that a Series can be laid on them.
index::Index column_label_index(const DataFrame& self) {
  const std::vector<std::string_view> names = frame::frame_column_names(self);
  index::LabelVec labels;
  labels.reserve(names.size());
  for (std::string_view name : names) labels.push_back(frame::frame_column_label(self, name));
  return with_engine_errors([&] { return index::index_new(std::move(labels)); });
}

// A Series with the given rows and nothing else of interest: the frame of reference of the
// operand helpers, which lay operands on the rows of a Series.
Series rows_of(index::Index idx) {
  const std::uint64_t n = index::index_len(idx);
  return with_engine_errors([&] { return frame::series_new(index::LabelName{}, std::move(idx), columnar::column_from_constant_bool(false, n)); });
}

DataFrame array_as_frame(const DataFrame& self, nb::handle array) {
  const auto [rows, cols] = frame::frame_shape(self);
  nb::tuple shape = nb::borrow<nb::tuple>(array.attr("shape"));
  const std::uint64_t r = py_count(shape[0]);
  const std::uint64_t c = py_count(shape[1]);
  if (r != rows || c != cols)
    raise_value_error(
        fmt::format("Unable to coerce to DataFrame, shape must be ({}, {}): given ({}, {})", rows, cols, r, c));
  std::vector<columnar::Column> columns;
  columns.reserve(cols);
  nb::object all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  for (std::uint64_t j = 0; j < cols; ++j) {
    nb::object column = array[nb::make_tuple(all, j)];
    std::optional<columnar::Column> converted = py_to_engine_column(column);
    if (!converted) raise_type_error("Cannot convert value to DataFrame column");
    columns.push_back(std::move(*converted));
  }
  return with_engine_errors([&] { return frame::frame_with_columns(self, std::move(columns)); });
}

// One value per column, on the column labels.
Series listlike_on_columns(const DataFrame& self, nb::handle other) {
  const std::uint64_t cols = frame::frame_shape(self).second;
  const std::uint64_t n = py_count(nb::int_(nb::len(other)));
  if (n != cols) raise_value_error(fmt::format("Unable to coerce to Series, length must be {}: given {}", cols, n));
  std::optional<Series> s = listlike_operand_series(other, rows_of(column_label_index(self)), true);
  if (!s) raise_type_error(fmt::format("Cannot compare a DataFrame with {}", py_type_name(other)));
  s->name = index::LabelName{};
  return std::move(*s);
}

DataFrame with_series(const DataFrame& self, const Series& series, CompareOp op, int axis) {
  return with_engine_errors([&] { return frame::frame_compare_series(self, series, op, axis); });
}

// A level of a flat axis is the axis itself (0, -1 or its name); anything else fails as
// level resolution does.
void check_flat_level(nb::handle level, const std::optional<index::LabelName>& axis_name) {
  if (PyLong_Check(level.ptr()) && !PyBool_Check(level.ptr())) {
    const long long v = PyLong_AsLongLong(level.ptr());
    if (v == -1 && PyErr_Occurred()) PyErr_Clear();
    else if (v == 0 || v == -1) return;
    raise_index_error(fmt::format("Too many levels: Index has only 1 level, not {}",
                                  v >= 0 ? std::to_string(v + 1) : py_str_text(level)));
  }
  const index::LabelName wanted = py_to_label_name(level);
  if (axis_name && index::label_name_eq(*axis_name, wanted)) return;
  raise_key_error(fmt::format("Level {} not found", py_str_text(level)));
}

// The labels of one level of a hierarchical axis, one per row (or column).
index::LabelVec level_labels(const index::MultiIndex& mi, nb::handle level) {
  const std::uint64_t k = resolve_level(level, mi);
  const index::Index values = with_engine_errors([&] { return index::multiindex_level_index(mi, k); });
  const auto labels = index::index_values_slice(values);
  return index::LabelVec(labels.begin(), labels.end());
}

// A Series operand spread over one level of self's rows (axis 0) or columns (axis 1);
// a DataFrame operand reindexed by that level of self's rows and given self's rows.
void align_operand_on_level(const DataFrame& self, std::optional<Series>& series, std::optional<DataFrame>& other,
                            int axis, nb::handle level) {
  const bool rows = other.has_value() || axis == 0;
  const index::MultiIndex* mi = rows ? frame::frame_row_multiindex(self)
                                     : (self.column_multiindex ? &*self.column_multiindex : nullptr);
  if (mi == nullptr) {
    check_flat_level(level, rows ? self.index.name() : self.columns.name);
    return;
  }
  index::LabelVec labels = level_labels(*mi, level);
  if (series) {
    Series frame_of_reference = rows_of(rows ? index::index_clone(self.index) : column_label_index(self));
    series = broadcast_series_to_level(*series, std::move(labels), frame_of_reference);
    return;
  }
  DataFrame reindexed = with_engine_errors([&] { return frame::frame_reindex_labels(*other, std::move(labels)); });
  index::Index idx = index::index_clone(self.index);
  if (self.row_multiindex) idx = with_engine_errors([&] { return index::index_with_row_multiindex(std::move(idx), index::multiindex_clone(*self.row_multiindex)); });
  other = replace_frame_index(reindexed, std::move(idx));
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
  if (is_ndarray(other)) {
    const std::int64_t ndim = py_index(other.attr("ndim"));
    if (ndim == 2) return frame_compare_frame_by_op(self, array_as_frame(self, other), op);
    if (ndim == 1) return with_series(self, listlike_on_columns(self, other), op, 1);
  } else if (PyList_Check(other.ptr()) || PyTuple_Check(other.ptr())) {
    return with_series(self, listlike_on_columns(self, other), op, 1);
  }
  const types::Scalar value = py_to_engine_scalar(unwrap_zero_dim_array(other));
  return with_engine_errors([&] { return frame::frame_compare_scalar(self, value, op); });
}

frame::DataFrame frame_flex_compare(const frame::DataFrame& self, nb::handle other, nb::handle axis, nb::handle level,
                                    columnar::CompareOp op) {
  using namespace fcd;
  const int ax = parse_axis(given(axis) ? axis : nb::handle(), "DataFrame").value_or(1);
  std::optional<Series> series = series_operand(other);
  std::optional<DataFrame> frame_other = series ? std::nullopt : frame_operand(other);
  if (given(level) && (series || frame_other)) align_operand_on_level(self, series, frame_other, ax, level);
  if (series) return restore_row_multiindex(with_series(self, *series, op, ax), self);
  if (frame_other) return frame_compare_frame_by_op(self, *frame_other, op);
  return frame_compare_dispatch(self, other, op);
}

}  // namespace qv::py
