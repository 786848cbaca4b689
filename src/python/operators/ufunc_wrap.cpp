// The conversions of the ufunc protocol: Series inputs to numpy arrays (nullable values
// filled and remembered in a row mask) and numpy results back to labelled objects.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/series_utils.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/operators/ndframe_ufunc.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace ufunc_wrap_local {

using types::DTypeKind;
using types::Scalar;

template <class F>
auto engine(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

types::DType promoted(const types::DType& d) {
  switch (d.kind()) {
    case DTypeKind::Bool: return DTypeKind::BoolNullable;
    case DTypeKind::Int64: return DTypeKind::Int64Nullable;
    case DTypeKind::Float64: return DTypeKind::Float64Nullable;
    default: return d;
  }
}

}  // namespace ufunc_wrap_local
}  // namespace

nb::object series_to_ufunc_array(const frame::Series& series, std::string_view ufunc_name, UfuncMask& mask) {
  using namespace ufunc_wrap_local;
  const types::DType dtype = frame::series_dtype(series);
  if (dtype.is(DTypeKind::Categorical) || series.categorical)
    raise_type_error(fmt::format("Object with dtype category cannot perform the numpy op {}", ufunc_name));
  Scalar fill = Scalar::null();
  switch (dtype.kind()) {
    case DTypeKind::BoolNullable: fill = Scalar::boolean(false); break;
    case DTypeKind::Int64Nullable: fill = Scalar::int64(1); break;
    case DTypeKind::Float64Nullable: fill = Scalar::float64(std::numeric_limits<double>::quiet_NaN()); break;
    default: return column_to_numpy(series.values);
  }
  std::span<const Scalar> values = columnar::column_values(series.values);
  if (mask.empty()) mask.assign(values.size(), 0);
  std::vector<Scalar> filled;
  filled.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].is_missing()) {
      if (i < mask.size()) mask[i] = 1;
      filled.push_back(fill);
    } else {
      filled.push_back(values[i]);
    }
  }
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(filled));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return column_to_numpy(column);
}

columnar::Column ufunc_array_to_column(nb::handle array, const UfuncMask& mask) {
  using namespace ufunc_wrap_local;
  if (!is_ndarray(array)) raise_type_error("a ufunc returned no array");
  std::optional<columnar::Column> column = py_to_engine_column(array);
  if (!column) raise_type_error("a ufunc returned no array");
  if (std::find(mask.begin(), mask.end(), std::uint8_t{1}) == mask.end()) return std::move(*column);
  std::span<const Scalar> values = columnar::column_values(*column);
  const std::size_t n = std::min<std::size_t>(values.size(), mask.size());
  std::vector<Scalar> out(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i]) out[i] = Scalar::null();
  try {
    return columnar::column_new(promoted(columnar::column_dtype(*column)), std::move(out));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

nb::object wrap_series_ufunc_result(nb::handle result, std::string_view method, const UfuncMask& mask,
                                    const index::LabelName& name, const frame::Series& tmpl) {
  using namespace ufunc_wrap_local;
  if (!is_ndarray(result)) return nb::borrow(result);
  if (py_index(result.attr("ndim")) != 1) {
    if (method == "outer") raise_not_implemented("");
    return nb::borrow(result);
  }
  columnar::Column column = ufunc_array_to_column(result, mask);
  return new_series_object(engine([&] {
    return frame::series_new(index::label_name_clone(name), index::index_clone(tmpl.index), std::move(column));
  }));
}

nb::object wrap_ufunc_result_like(nb::handle result, const UfuncMask& mask, const frame::Series& tmpl) {
  using namespace ufunc_wrap_local;
  if (PyTuple_Check(result.ptr())) {
    nb::list items;
    for (nb::handle item : result) items.append(wrap_ufunc_result_like(item, mask, tmpl));
    return nb::tuple(items);
  }
  if (!is_ndarray(result)) return nb::borrow(result);
  if (py_index(result.attr("ndim")) != 1 || nb::len(result) != index::index_len(tmpl.index))
    return nb::borrow(result);
  columnar::Column column = ufunc_array_to_column(result, mask);
  return new_series_object(engine([&] {
    return frame::series_new(index::label_name_clone(tmpl.name), index::index_clone(tmpl.index), std::move(column));
  }));
}

nb::object wrap_ufunc_result_like(nb::handle result, const UfuncMask& mask, const frame::DataFrame& tmpl) {
  using namespace ufunc_wrap_local;
  if (PyTuple_Check(result.ptr())) {
    nb::list items;
    for (nb::handle item : result) items.append(wrap_ufunc_result_like(item, mask, tmpl));
    return nb::tuple(items);
  }
  if (!is_ndarray(result)) return nb::borrow(result);
  const auto [rows, cols] = frame::frame_shape(tmpl);
  if (py_index(result.attr("ndim")) != 2) return nb::borrow(result);
  nb::tuple shape = nb::borrow<nb::tuple>(result.attr("shape"));
  if (py_count(shape[0]) != rows || py_count(shape[1]) != cols) return nb::borrow(result);
  nb::object slice_all = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
  std::vector<columnar::Column> columns;
  columns.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j)
    columns.push_back(ufunc_array_to_column(result[nb::make_tuple(slice_all, j)], mask));
  return new_dataframe_object(engine([&] { return frame::frame_with_columns(tmpl, std::move(columns)); }));
}

}  // namespace qv::py
