#include "frame/reductions/row_moments.h"

#include <optional>
#include <span>
#include <vector>

#include "frame/reductions/row_dense.h"
#include "frame/reductions/row_reduce.h"
#include "types/moments.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace row_moments_local {

using Final = double (*)(const types::Moments&);

double row_statistic(std::span<const double> row, Final final_step) {
  const types::Moments m = types::moments_accumulate(types::NumericSource::f64_slice(row), nullptr, 0, false);
  return final_step(m);
}

Series row_moment(const DataFrame& frame, Final final_step) {
  if (std::optional<Series> dense =
          reduce_rows_dense(frame, [final_step](std::span<const double> row) { return row_statistic(row, final_step); })) {
    return std::move(*dense);
  }
  const std::vector<const Column*> listed = frame_numeric_columns(frame);
  return frame_reduce_rows_generic(
      frame, listed,
      [final_step](std::span<const double> row) { return types::Scalar::float64(row_statistic(row, final_step)); },
      types::Scalar::null(types::NullKind::NaN));
}

}  // namespace row_moments_local
}  // namespace

Series frame_row_skew(const DataFrame& frame) { return row_moments_local::row_moment(frame, types::moments_skew); }
Series frame_row_kurt(const DataFrame& frame) { return row_moments_local::row_moment(frame, types::moments_kurt); }

}  // namespace qv::frame
