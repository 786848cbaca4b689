// Series.round.
#include "python/operators/series_round.h"

#include <Python.h>

#include <limits>
#include <string>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "frame/binary/frame_map_bodies.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "types/dtype.h"

namespace qv::py {

std::int32_t decimals_arg(nb::handle value, const char* name) {
  if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    raise_arg_error(name, fmt::format("'{}' object cannot be interpreted as an integer", Py_TYPE(value.ptr())->tp_name));
  const std::int64_t v = arg_i64(value, name);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    raise_arg_error(name, "value out of range for a 32-bit integer");
  return static_cast<std::int32_t>(v);
}

frame::Series series_round_py(const frame::Series& self, std::int32_t decimals) {
  frame::Series result = [&] {
    try {
      return frame::series_round(self, decimals);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  const types::DType& left = self.values.dtype();
  const bool nullable = left.is(types::DTypeKind::Int64Nullable) || left.is(types::DTypeKind::Float64Nullable);
  if (!nullable || result.values.dtype() == left) return result;
  columnar::Column cast = [&] {
    try {
      return columnar::column_astype(result.values, left);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  try {
    return frame::series_from_parts(result.name, result.index, std::move(cast));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
