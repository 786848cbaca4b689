#include "frame/model/frame_astype_width.h"

#include <vector>

#include "columnar/cast/narrow_cast.h"
#include "frame/model/column_select.h"
#include "types/error.h"

namespace qv::frame {

DataFrame frame_astype_width_all(const DataFrame& frame, types::NarrowWidth width, bool nullable) {
  const std::uint64_t n = column_store_len(frame.store);
  std::vector<Column> columns;
  columns.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) QV_PANIC("column in bounds");
    columns.push_back(columnar::column_cast_narrow(*column, width, nullable));
  }
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace qv::frame
