#include "frame/binary/compare_result.h"

#include <limits>
#include <utility>

#include "columnar/storage/column_build.h"
#include "types/dtype_rules.h"

namespace qv::frame {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

columnar::Column compare_result_column(std::vector<Scalar> values, bool has_masked, const types::DType& source) {
  const bool numeric_source = source.is(DTypeKind::Int64) || source.is(DTypeKind::Float64);
  bool all_missing = true;
  for (const Scalar& v : values) all_missing = all_missing && v.is_missing();
  if (numeric_source && all_missing) {
    return columnar::column_from_f64_vec(
        std::vector<double>(values.size(), std::numeric_limits<double>::quiet_NaN()));
  }
  // A masked cell is missing: integers beside it are shown as floats, as a column of
  // integers cannot hold the NaN marker.
  if (has_masked && types::infer_scalars_dtype(values).is(DTypeKind::Int64)) {
    for (Scalar& v : values)
      if (v.is(ScalarTag::Int64)) v = Scalar::float64(static_cast<double>(v.as_int64()));
  }
  return columnar::column_from_scalars(std::move(values));
}

}  // namespace qv::frame
