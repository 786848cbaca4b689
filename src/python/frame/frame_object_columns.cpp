// Typed columns re-stored as object columns holding the same values one by one. A zone-aware
// instant has no zone as an engine scalar, so it is held as the Python Timestamp instead.
#include <algorithm>
#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/set_columns.h"
#include "python/convert/host_object_py.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::Scalar;

std::vector<Scalar> column_scalar_values(const Column& column) {
  std::span<const Scalar> values = columnar::column_values(column);
  const types::DType& d = column.dtype();
  if (!d.is(types::DTypeKind::Datetime64) || !d.tz()) return std::vector<Scalar>(values.begin(), values.end());
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      out.push_back(v);
      continue;
    }
    nb::object stamp = scalar_to_py(column, v);
    out.push_back(py_object_scalar(stamp));
  }
  return out;
}

DataFrame frame_columns_to_object(const DataFrame& frame, const std::vector<std::string>* names) {
  DataFrame result = frame::frame_clone(frame);
  const std::uint64_t n = frame::frame_shape(frame).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (names) {
      std::optional<std::string> name = frame::column_name_at(frame, i);
      if (!name || std::find(names->begin(), names->end(), *name) == names->end()) continue;
    }
    const Column* column = frame::frame_column_at(frame, i);
    if (!column) continue;
    Column converted = columnar::column_object_from_scalars(column_scalar_values(*column));
    try {
      result = frame::frame_isetitem(result, i, std::move(converted));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return result;
}

}  // namespace qv::py
