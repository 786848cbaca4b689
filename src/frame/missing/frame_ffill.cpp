#include "frame/missing/frame_ffill.h"

#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace frame_ffill_local {

// Source row of each output row: itself when present, the last present row above
// within the limit, or none.
std::vector<columnar::OptPosition> fill_sources(const Column& column, std::optional<std::uint64_t> limit) {
  const auto values = columnar::column_values(column);
  std::vector<columnar::OptPosition> out(values.size());
  std::optional<std::uint64_t> last;
  std::uint64_t run = 0;
  for (std::uint64_t r = 0; r < values.size(); ++r) {
    if (!values[r].is_missing()) {
      last = r;
      run = 0;
      out[r] = r;
      continue;
    }
    ++run;
    if (last && (!limit || run <= *limit)) out[r] = last;
  }
  return out;
}

}  // namespace frame_ffill_local
}  // namespace

DataFrame frame_ffill(const DataFrame& frame, std::optional<std::uint64_t> limit) {
  using namespace frame_ffill_local;
  const auto [rows, c] = frame_shape(frame);
  auto columns = columnar::par_map_columns(
      c, rows,
      [&frame, limit](std::uint64_t p) -> Column {
        const Column* column = frame_column_at(frame, p);
        QV_CHECK(column != nullptr, "column in bounds");
        if (!columnar::column_any_missing(*column)) return columnar::column_clone(*column);
        const auto sources = fill_sources(*column, limit);
        return columnar::column_take_or_null(*column, sources);
      },
      columnar::column_fan_out::kByPosition);
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace qv::frame
