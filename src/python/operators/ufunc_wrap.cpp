// The conversions of the ufunc protocol: Series inputs to numpy arrays (nullable values
// filled and remembered in a row mask) and numpy results back to labelled objects.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <memory>

#include <nanobind/ndarray.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/output_buffer.h"
#include "frame/binary/scalar_kernels.h"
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

types::DType promoted(const types::DType& d) {
  switch (d.kind()) {
    case DTypeKind::Bool: return DTypeKind::BoolNullable;
    case DTypeKind::Int64: return DTypeKind::Int64Nullable;
    case DTypeKind::Float64: return DTypeKind::Float64Nullable;
    default: return d;
  }
}

// A C-contiguous 1-D float64 result copied by the elementwise workers; none for any other
// array, which takes the general conversion.
std::optional<columnar::Column> contiguous_f64_column(nb::handle array) {
  Py_buffer view;
  if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  struct Release {
    Py_buffer* v;
    ~Release() { PyBuffer_Release(v); }
  } release{&view};
  const bool f64 = view.ndim == 1 && view.itemsize == 8 && view.format != nullptr &&
                   (std::strcmp(view.format, "d") == 0 || std::strcmp(view.format, "<d") == 0 ||
                    std::strcmp(view.format, "=d") == 0);
  if (!f64) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(view.shape[0]);
  const std::span<const double> in(static_cast<const double*>(view.buf), n);
  std::vector<double> out = dot::zeroed_f64_vector(n);
  std::atomic<bool> any_nan{false};
  auto body = [&any_nan](std::span<double> o, std::span<const double> i) {
    bool nan = false;
    for (std::size_t k = 0; k < o.size(); ++k) {
      o[k] = i[k];
      nan |= std::isnan(i[k]);
    }
    if (nan) any_nan.store(true, std::memory_order_relaxed);
  };
  const frame::ScalarKernelSplit plan = frame::scalar_kernel_split(n, columnar::worker_pool_size());
  if (plan.parallel()) {
    columnar::par_chunks_zip(in, std::span<double>(out), plan.chunk, body);
  } else {
    body(std::span<double>(out), in);
  }
  return columnar::column_from_f64_vec_hinted(std::move(out), any_nan.load(std::memory_order_relaxed));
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

std::optional<nb::object> series_f64_readonly_view(const frame::Series& series) {
  const columnar::Column& values = series.values;
  if (!values.dtype().is(types::DTypeKind::Float64) || values.narrow_width() || series.categorical || series.sparse)
    return std::nullopt;
  // The array owns a copy of the column, which shares (and keeps alive) its buffer.
  auto keep = std::make_unique<columnar::Column>(values);
  const std::optional<std::span<const double>> slice = columnar::column_f64_slice(*keep);
  if (!slice || slice->size() != columnar::column_len(values)) return std::nullopt;
  nb::capsule owner(keep.get(), [](void* p) noexcept { delete static_cast<columnar::Column*>(p); });
  keep.release();
  std::size_t shape[1] = {slice->size()};
  return nb::cast(nb::ndarray<nb::numpy, const double, nb::ndim<1>>(slice->data(), 1, shape, owner),
                  nb::rv_policy::reference);
}

std::optional<columnar::Column> unary_ufunc_into_column(nb::handle ufunc, nb::handle view, std::uint64_t rows) {
  auto buffer = std::make_shared<std::vector<double>>(dot::zeroed_f64_vector(rows));
  // The array over the buffer holds a share of it while numpy may use it.
  auto* keep = new std::shared_ptr<std::vector<double>>(buffer);
  nb::capsule owner(keep, [](void* p) noexcept { delete static_cast<std::shared_ptr<std::vector<double>>*>(p); });
  std::size_t shape[1] = {static_cast<std::size_t>(rows)};
  nb::object out = nb::cast(nb::ndarray<nb::numpy, double, nb::ndim<1>>(buffer->data(), 1, shape, owner),
                            nb::rv_policy::reference);
  owner.reset();
  nb::dict kwargs;
  kwargs["out"] = out;
  nb::object call = nb::getattr(ufunc, "__call__");
  nb::object result = nb::steal(PyObject_Call(call.ptr(), nb::make_tuple(view).ptr(), kwargs.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  const bool wrote_out = result.is(out);
  result.reset();
  kwargs.clear();
  out.reset();
  // Only a buffer nobody else can reach any more becomes the column's.
  if (!wrote_out || buffer.use_count() != 1) return std::nullopt;
  return columnar::column_from_f64_vec_nan_scan(std::move(*buffer));
}

columnar::Column ufunc_array_to_column(nb::handle array, const UfuncMask& mask) {
  using namespace ufunc_wrap_local;
  if (!is_ndarray(array)) raise_type_error("a ufunc returned no array");
  std::optional<columnar::Column> column = contiguous_f64_column(array);
  if (!column) column = py_to_engine_column(array);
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
  return new_series_object(with_engine_errors([&] {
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
  return new_series_object(with_engine_errors([&] {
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
  return new_dataframe_object(with_engine_errors([&] { return frame::frame_with_columns(tmpl, std::move(columns)); }));
}

}  // namespace qv::py
