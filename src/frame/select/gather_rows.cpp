#include "frame/select/gather_rows.h"

#include "columnar/parallel/column_fan_out.h"
#include "frame/model/column_labels.h"
#include "frame/select/take_rows.h"
#include "types/error.h"

namespace qv::frame {

DataFrame frame_gather_rows(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  // Checked once here so that no gather below indexes past a column.
  const std::uint64_t rows = frame_row_count(frame);
  for (const std::uint64_t p : positions) QV_CHECK(p < rows, "row position in bounds");
  return frame_take_rows_gated(frame, positions, columnar::column_fan_out::kTakeRows);
}

}  // namespace qv::frame
