#include "frame/model/series.h"

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"

namespace qv::frame {

Series series_new(LabelName name, Index index, Column values) {
  const std::uint64_t n = index::index_len(index);
  const std::uint64_t m = columnar::column_len(values);
  if (n != m) throw FrameError::length_mismatch(n, m);
  std::optional<CategoricalMeta> categorical;
  if (const CategoricalMeta* meta = values.categories()) categorical = *meta;
  return Series{std::move(name), std::move(index), std::move(values), std::move(categorical), std::nullopt};
}

Series series_new_named(std::string name, Index index, Column values) {
  return series_new(LabelName{std::move(name), std::nullopt}, std::move(index), std::move(values));
}

Series series_new_named_ref(const std::string& name, Index index, Column values) {
  return series_new(LabelName{name, std::nullopt}, std::move(index), std::move(values));
}

Series series_new_named_str(std::string_view name, Index index, Column values) {
  return series_new(index::label_name_from_str(name), std::move(index), std::move(values));
}

Series series_from_parts(const LabelName& name, Index index, Column values) {
  return series_new(index::label_name_clone(name), std::move(index), std::move(values));
}

Series series_from_vectors(std::string name, std::vector<types::IndexLabel> labels,
                           std::vector<types::Scalar> values) {
  Index idx = index::index_new(std::move(labels));
  Column col = columnar::column_from_scalars(std::move(values));
  return series_new_named(std::move(name), std::move(idx), std::move(col));
}

Series series_from_vectors_str(std::string_view name, std::vector<types::IndexLabel> labels,
                               std::vector<types::Scalar> values) {
  Index idx = index::index_new(std::move(labels));
  Column col = columnar::column_from_scalars(std::move(values));
  return series_new_named_str(name, std::move(idx), std::move(col));
}

Series series_clone(const Series& s) {
  return Series{index::label_name_clone(s.name), index::index_clone(s.index), columnar::column_clone(s.values),
                s.categorical, s.sparse};
}

Index index_with_name(const Index& idx, const std::optional<LabelName>& name) {
  Index out = index::index_clone(idx);
  out.set_name(name ? std::optional<LabelName>(index::label_name_clone(*name)) : std::nullopt);
  return out;
}

}  // namespace qv::frame
