// Unary operator bodies of DataFrame: native columns by the engine, columns of Python
// objects cell by cell through Python's operator module so that each object answers the
// operator itself.
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/series.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/operators/frame_operators.h"
#include "python/operators/narrow_width.h"
#include "python/operators/object_arith.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_unary_operator_local {

using frame::DataFrame;
using types::DTypeKind;

bool is_object_column(const columnar::Column& c) {
  const bool object_dtype = (c.dtype().is(DTypeKind::Null) || c.dtype().is(DTypeKind::Utf8)) && !c.utf8_flag();
  return object_dtype || column_is_object_like(c);
}

// Every cell through operator.<name>; the first exception ends the call unchanged.
columnar::Column host_object_unary(const columnar::Column& column, std::string_view name) {
  nb::object fn = nb::module_::import_("operator").attr(std::string(name).c_str());
  const auto values = columnar::column_values(column);
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const bool valid = columnar::validity_is_valid(column.validity(), i);
    const types::Scalar cell = valid || values[i].is_missing() ? values[i] : types::Scalar();
    out.push_back(py_to_cell_value(fn(scalar_to_py(column, cell))));
  }
  return with_engine_errors([&] { return columnar::column_object_from_scalars(std::move(out)); });
}

const columnar::Column& column_or_raise(const DataFrame& frame, std::uint64_t i) {
  const columnar::Column* c = frame::frame_column_at(frame, i);
  if (c == nullptr) raise_index_error("column position");
  return *c;
}

// The engine's result given back the numpy widths of the source columns.
DataFrame restore_widths(DataFrame result, const DataFrame& source) {
  const std::uint64_t n = frame::frame_shape(source).second;
  bool any = false;
  for (std::uint64_t i = 0; i < n; ++i) any = any || column_or_raise(source, i).narrow_width().has_value();
  if (!any || frame::frame_shape(result).second != n) return result;
  const frame::NameList names = frame::frame_column_names_owned(result);
  std::vector<columnar::Column> columns;
  columns.reserve(names.size());
  for (std::uint64_t k = 0; k < names.size(); ++k) {
    columnar::Column got = columnar::column_clone(column_or_raise(result, k));
    const auto width = column_or_raise(source, k).narrow_width();
    if (!width) {
      columns.push_back(std::move(got));
      continue;
    }
    frame::Series s =
        with_engine_errors([&] { return frame::series_new_named_str(names[k], frame::index_clone(result.index), std::move(got)); });
    columns.push_back(restore_narrow_width(std::move(s), width).values);
  }
  return with_engine_errors([&] { return frame::frame_with_columns(result, std::move(columns)); });
}

}  // namespace frame_unary_operator_local
}  // namespace

frame::DataFrame frame_unary_operator(const frame::DataFrame& frame, std::string_view name, FrameUnaryKernel kernel) {
  using namespace frame_unary_operator_local;
  const auto [rows, n] = frame::frame_shape(frame);
  std::vector<std::optional<columnar::Column>> replaced(n);
  bool any = false;
  for (std::uint64_t j = 0; j < n; ++j) {
    const columnar::Column* c = frame::frame_column_at(frame, j);
    if (c == nullptr || !is_object_column(*c)) continue;
    replaced[j] = host_object_unary(*c, name);
    any = true;
  }
  if (!any) return restore_widths(with_engine_errors([&] { return kernel(frame); }), frame);

  // The engine never sees an object column: each stands in as zeros, then its Python
  // result takes the place back.
  std::vector<columnar::Column> substitute;
  substitute.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    if (replaced[j]) {
      substitute.push_back(with_engine_errors([&, rows = rows] { return columnar::column_from_i64_vec(std::vector<std::int64_t>(rows, 0)); }));
    } else {
      substitute.push_back(column_or_raise(frame, j));
    }
  }
  const DataFrame stand_in = with_engine_errors([&] { return frame::frame_with_columns(frame, std::move(substitute)); });
  const DataFrame result = with_engine_errors([&] { return kernel(stand_in); });
  std::vector<columnar::Column> columns;
  columns.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    if (replaced[j]) columns.push_back(std::move(*replaced[j]));
    else columns.push_back(column_or_raise(result, j));
  }
  return with_engine_errors([&] { return frame::frame_with_columns(result, std::move(columns)); });
}

}  // namespace qv::py
