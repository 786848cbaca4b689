#include "python/reductions/per_column_series.h"

#include <Python.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/reduction_helpers.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;

namespace {
namespace per_column_series_local {

using Tag = ReductionKind::Tag;

bool is_numeric_only_kind(DTypeKind k) {
  return k == DTypeKind::Bool || k == DTypeKind::BoolNullable || k == DTypeKind::Int64 ||
         k == DTypeKind::Int64Nullable || k == DTypeKind::Float64 || k == DTypeKind::Float64Nullable;
}

// The kind of value the Series method gives for a column; none when the column's result
// has no kind this route can gather (narrow integers, nullable and object columns).
std::optional<ReductionKind> column_result_kind(const Column& column, std::string_view op) {
  const bool extreme = op == "min" || op == "max";
  const bool fold = op == "sum" || op == "prod";
  const auto narrow = column.narrow_width();
  switch (column.dtype().kind()) {
    case DTypeKind::Bool:
      if (narrow) return std::nullopt;
      if (extreme) return ReductionKind::of(Tag::Bool);
      return ReductionKind::of(fold ? Tag::Int64 : Tag::Float64);
    case DTypeKind::Int64:
      if (narrow) return std::nullopt;
      return ReductionKind::of(fold || extreme ? Tag::Int64 : Tag::Float64);
    case DTypeKind::Float64:
      if (!narrow) return ReductionKind::of(Tag::Float64);
      if (*narrow == types::NarrowWidth::Float32) return ReductionKind::of(Tag::Float32);
      return std::nullopt;
    case DTypeKind::Timedelta64: return ReductionKind::of(Tag::Timedelta64);
    case DTypeKind::Datetime64:
      if (op == "std") return ReductionKind::of(Tag::Timedelta64);
      return ReductionKind::of_dtype(column.dtype());
    default: return std::nullopt;
  }
}

// No row that is both valid and a number.
bool holds_no_number(const Column& column) {
  const auto view = columnar::column_f64_with_validity(column);
  if (!view) return false;
  for (std::uint64_t i = 0; i < view->values.size(); ++i) {
    if (!std::isnan(view->values[i]) && columnar::validity_is_valid(*view->validity, i)) return false;
  }
  return true;
}

bool is_special(const Column& column, const ReductionKind& kind) {
  if (kind.tag == Tag::Float32 || kind.tag == Tag::Timedelta64 || kind.tag == Tag::Dtype) return true;
  return holds_no_number(column);
}

struct TakingPart {
  std::uint64_t position;
  std::string name;
  ReductionKind kind;
};

// The Series method `op` of a one-column Series, called with the keywords only.
Scalar reduce_one_column(const frame::DataFrame& frame, const Column& column, const std::string& name,
                         std::string_view op, nb::handle kwargs) {
  nb::object series = new_series_object(with_engine_errors([&] {
    return frame::series_new_named_str(name, frame::index_clone(frame.index), columnar::column_clone(column));
  }));
  nb::object method = series.attr(std::string(op).c_str());
  nb::object empty = nb::steal(PyTuple_New(0));
  if (!empty.is_valid()) throw nb::python_error();
  nb::object out = nb::steal(PyObject_Call(method.ptr(), empty.ptr(), kwargs.is_valid() ? kwargs.ptr() : nullptr));
  if (!out.is_valid()) throw nb::python_error();
  return py_to_engine_scalar(out);
}

}  // namespace per_column_series_local
}  // namespace

std::optional<frame::Series> reduce_columns_via_series(const frame::DataFrame& frame, std::string_view op, int axis,
                                                       bool numeric_only, nb::handle kwargs) {
  using namespace per_column_series_local;
  if (axis != 0 || index::index_is_empty(frame.index) || frame.row_multiindex ||
      frame::frame_row_multiindex(frame) != nullptr || frame.column_multiindex) {
    return std::nullopt;
  }
  const std::uint64_t width = frame::frame_shape(frame).second;
  std::vector<TakingPart> parts;
  parts.reserve(width);
  bool any_special = false;
  for (std::uint64_t p = 0; p < width; ++p) {
    const Column* column = frame::frame_column_at(frame, p);
    if (column == nullptr) return std::nullopt;
    if (numeric_only && !is_numeric_only_kind(column->dtype().kind())) continue;
    std::optional<ReductionKind> kind = column_result_kind(*column, op);
    if (!kind) return std::nullopt;
    any_special = any_special || is_special(*column, *kind);
    parts.push_back({p, frame::column_name_at(frame, p).value_or(std::string()), std::move(*kind)});
  }
  if (!any_special) return std::nullopt;

  std::vector<Scalar> values;
  std::vector<ReductionKind> kinds;
  values.reserve(parts.size());
  kinds.reserve(parts.size());
  for (const TakingPart& part : parts) {
    values.push_back(reduce_one_column(frame, *frame::frame_column_at(frame, part.position), part.name, op, kwargs));
    kinds.push_back(part.kind);
  }

  Column column = [&] {
    const std::optional<ReductionKind> common = reduction_common_kind(kinds);
    if (!common) return columnar::column_object_from_scalars(std::move(values));
    try {
      return column_from_result_kind(*common, std::move(values));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();

  return with_engine_errors([&] {
    index::Index labels = [&] {
      if (parts.size() == width) return frame_columns_as_index(frame);
      index::LabelVec taken;
      taken.reserve(parts.size());
      for (const TakingPart& part : parts) taken.push_back(frame::frame_column_label(frame, part.name));
      index::Index plain = index::index_new(std::move(taken));
      if (!frame.columns.name) return plain;
      return frame::index_with_name(plain, frame.columns.name);
    }();
    return frame::series_new_named_str("", std::move(labels), std::move(column));
  });
}

}  // namespace qv::py
