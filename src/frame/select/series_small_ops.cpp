#include "frame/select/series_small_ops.h"

#include "columnar/gather/gather.h"
#include "frame/model/series_utils.h"
#include "frame/select/truncate.h"
#include "index/index_slice.h"
#include "types/error.h"

namespace qv::frame {

Series series_truncate(const Series& series, const std::optional<types::IndexLabel>& before,
                       const std::optional<types::IndexLabel>& after) {
  const auto [start, stop] = truncate_bounds(index::index_values_slice(series.index), before, after);
  QV_CHECK(start <= stop && stop <= index::index_len(series.index), "truncate bounds in range");
  Index index = index::index_position_slice(series.index, start, stop - start);
  index.set_name(series.index.name());
  return series_with_index_and_values(series, std::move(index),
                                      columnar::column_slice_range(series.values, start, stop - start));
}

}  // namespace qv::frame
