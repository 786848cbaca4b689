#include "frame/model/series_reindex.h"

#include <optional>
#include <utility>

#include "columnar/gather/gather.h"
#include "frame/model/frame_error.h"
#include "index/get_indexer.h"
#include "index/index_meta.h"

namespace qv::frame {

Series series_reindex_labels(const Series& series, std::vector<types::IndexLabel> labels) {
  if (index::index_has_duplicates(series.index)) {
    throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");
  }
  Index target = index::index_new(std::move(labels));
  const index::PositionVec indexer = index::index_get_indexer(series.index, target);
  std::vector<columnar::OptPosition> positions;
  positions.reserve(indexer.size());
  for (std::int64_t p : indexer) {
    positions.push_back(p < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(p)));
  }
  Series out = series_from_parts(series.name, std::move(target), columnar::column_take_or_null(series.values, positions));
  if (series.categorical && out.values.categories()) out.categorical = series.categorical;
  return out;
}

}  // namespace qv::frame
