#include "python/reductions/describe_series.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/reductions/series_describe.h"
#include "python/args/signature.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_str.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace describe_series_local {

using types::DTypeKind;
using types::Scalar;

[[noreturn]] void raise_pending_as_percentiles_error() {
  nb::python_error err;
  raise_arg_error("percentiles", nb::str(err.value()).c_str());
}

// The statistics of a zoned datetime series as Timestamps in that zone.
frame::Series zoned_statistics(frame::Series described, const types::DType& zoned) {
  const columnar::Column context = with_engine_errors([&] { return columnar::column_new(zoned, {}); });
  std::vector<Scalar> cells;
  for (const Scalar& v : columnar::column_values(described.values)) {
    if (v.tag() == types::ScalarTag::Datetime64 && v.as_datetime_ns() != types::kNaT) {
      cells.push_back(py_object_scalar(scalar_to_py(context, v)));
    } else {
      cells.push_back(v);
    }
  }
  return with_engine_errors([&] {
    return frame::series_from_parts(described.name, frame::index_clone(described.index),
                                    columnar::column_object_from_scalars(std::move(cells)));
  });
}

}  // namespace describe_series_local
}  // namespace

std::optional<std::vector<double>> read_describe_percentiles(nb::handle value) {
  using namespace describe_series_local;
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  if (PyUnicode_Check(value.ptr())) raise_arg_error("percentiles", "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value.ptr())) {
    raise_arg_error("percentiles", fmt::format("'{}' object cannot be converted to 'PySequence'", type_name_of(value)));
  }
  const Py_ssize_t n = PySequence_Size(value.ptr());
  if (n < 0) raise_pending_as_percentiles_error();
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* raw = PySequence_GetItem(value.ptr(), i);
    if (raw == nullptr) raise_pending_as_percentiles_error();
    nb::object item = nb::steal(raw);
    const double x = PyFloat_AsDouble(item.ptr());
    if (x == -1.0 && PyErr_Occurred()) raise_pending_as_percentiles_error();
    out.push_back(x);
  }
  return out;
}

nb::object series_describe_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace describe_series_local;
  static const Signature sig("Series.describe", {pos("percentiles"), pos("include"), pos("exclude")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& series = ref->value;
  const std::optional<std::vector<double>> percentiles = read_describe_percentiles(a.given(0) ? a[0] : nb::handle());
  frame::Series described = with_engine_errors([&] {
    return percentiles ? frame::series_describe(series, *percentiles) : frame::series_describe_default(series);
  });
  const types::DType& dtype = series.values.dtype();
  if ((dtype.is(DTypeKind::Int64Nullable) || dtype.is(DTypeKind::Float64Nullable)) &&
      described.values.dtype().is(DTypeKind::Float64)) {
    columnar::Column cast = [&] {
      try {
        return columnar::column_astype(described.values, types::DType(DTypeKind::Float64Nullable));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    described = with_engine_errors([&] {
      return frame::series_from_parts(described.name, frame::index_clone(described.index), std::move(cast));
    });
  }
  if (dtype.is(DTypeKind::Datetime64) && dtype.tz()) described = zoned_statistics(std::move(described), dtype);
  return new_series_object(std::move(described));
}

}  // namespace qv::py
