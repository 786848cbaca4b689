#include "frame/sort/series_searchsorted.h"

#include <vector>

#include "index/searchsorted.h"
#include "types/index_label.h"

namespace qv::frame {

index::Index series_values_as_labels(const Series& series) {
  const auto values = columnar::column_values(series.values);
  std::vector<types::IndexLabel> labels;
  labels.reserve(values.size());
  for (const types::Scalar& v : values) {
    labels.push_back(v.is_missing() ? types::IndexLabel::null() : types::scalar_to_index_label(v));
  }
  return index::index_new(std::move(labels));
}

std::uint64_t series_searchsorted_scalar(const Series& series, const types::Scalar& needle, std::string_view side) {
  const types::IndexLabel label = needle.is_missing() ? types::IndexLabel::null() : types::scalar_to_index_label(needle);
  return index::index_searchsorted_position(series_values_as_labels(series), label, side);
}

}  // namespace qv::frame
