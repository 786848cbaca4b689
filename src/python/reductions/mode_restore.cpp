#include "python/reductions/mode_restore.h"

#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_astype.h"
#include "python/errors/py_errors.h"

namespace qv::py {

frame::Series restore_nullable_dtype(const columnar::Column& input_values, frame::Series result) {
  const types::DType& want = input_values.dtype();
  if (!types::dtype_is_nullable(want) || result.values.dtype() == want) return result;
  return with_engine_errors([&] { return frame::series_cast_to_dtype(result, want); });
}

frame::Series series_apply_zone(frame::Series result, const std::optional<std::string>& zone) {
  const types::DType& have = result.values.dtype();
  if (!zone || !have.is(types::DTypeKind::Datetime64) || have.tz()) return result;
  return with_engine_errors([&] {
    const auto values = columnar::column_values(result.values);
    columnar::Column zoned =
        columnar::column_new(types::DType::datetime64(*zone), std::vector<types::Scalar>(values.begin(), values.end()));
    return frame::series_new(std::move(result.name), std::move(result.index), std::move(zoned));
  });
}

}  // namespace qv::py
