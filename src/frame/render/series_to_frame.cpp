#include "frame/render/series_to_frame.h"

#include <string>
#include <utility>
#include <vector>

#include "frame/model/column_labels.h"

namespace qv::frame {

DataFrame series_to_frame(const Series& series) {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back(series.name.text, columnar::column_clone(series.values));
  DataFrame out = frame_from_store(index::index_clone(series.index), std::nullopt,
                                   column_store_from_pairs(std::move(pairs)), NameList{series.name.text},
                                   std::nullopt);
  if (series.name.label && !series.name.label->is(types::IndexLabelKind::Utf8)) {
    const IndexLabel label = *series.name.label;
    merge_column_label_map(out.columns, std::span<const IndexLabel>(&label, 1));
  }
  return out;
}

}  // namespace qv::frame
