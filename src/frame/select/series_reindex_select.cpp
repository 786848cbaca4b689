#include "frame/select/series_reindex_select.h"

#include <utility>

#include "frame/model/frame_error.h"
#include "frame/select/reindex_fill.h"
#include "frame/select/reindex_rows.h"
#include "index/get_indexer.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace series_reindex_select_local {

void require_unique_source(const Series& series) {
  if (index::index_has_duplicates(series.index)) {
    throw FrameError::compatibility_rejected("reindex cannot handle duplicate index labels");
  }
}

reindex::RowIndexer from_position_vec(const index::PositionVec& found) {
  reindex::RowIndexer out(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] >= 0) out[i] = static_cast<std::uint64_t>(found[i]);
  }
  return out;
}

// The dense table over small Int64 spans, else the general lookup.
reindex::RowIndexer exact_indexer(const Index& source, const Index& target) {
  if (auto dense = reindex::int64_direct_indexer(index::index_values_slice(source), index::index_values_slice(target))) {
    return std::move(*dense);
  }
  return from_position_vec(index::index_get_indexer(source, target));
}

Series assemble(const Series& series, Index target, const reindex::RowIndexer& indexer) {
  target.set_name(series.index.name());
  Column values = reindex::column_reindex(series.values, indexer);
  Series out = series_new(index::label_name_clone(series.name), std::move(target), std::move(values));
  // The categorical record (order, categories) stays while the values keep their categories.
  if (series.categorical && out.values.categories()) out.categorical = series.categorical;
  return out;
}

}  // namespace series_reindex_select_local
}  // namespace

namespace srx = series_reindex_select_local;

Series series_reindex(const Series& series, const Index& target) {
  srx::require_unique_source(series);
  Index copy = index::index_clone(target);
  std::optional<reindex::RowIndexer> indexer = reindex::int_range_indexer(series.index, copy);
  if (!indexer) indexer = srx::exact_indexer(series.index, copy);
  return srx::assemble(series, std::move(copy), *indexer);
}

Series series_reindex_with_method(const Series& series, std::vector<types::IndexLabel> target,
                                  std::string_view method, std::optional<std::uint64_t> limit,
                                  const std::optional<std::vector<double>>& tolerance) {
  srx::require_unique_source(series);
  Index index = index::index_new(std::move(target));
  const reindex::RowIndexer exact = srx::exact_indexer(series.index, index);
  const reindex::RowIndexer filled =
      reindex::reindex_fill_indexer(index::index_values_slice(series.index), index::index_values_slice(index), exact,
                                    method, limit, tolerance);
  return srx::assemble(series, std::move(index), filled);
}

Series series_reindex_labels(const Series& series, std::vector<types::IndexLabel> labels) {
  // The constructors and operand alignments that call this word a repeated source label
  // as an axis error.
  if (index::index_has_duplicates(series.index)) {
    throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");
  }
  Index target = index::index_new(std::move(labels));
  Series out = series_reindex(series, target);
  out.index = std::move(target);  // a bare label list names no index
  return out;
}

Series series_reindex_owned(const Index& target, Series series) {
  const Series owned = std::move(series);
  return series_reindex(owned, target);
}

}  // namespace qv::frame
