// Series: the engine's labelled one-dimensional value (name, row index, values).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "index/index.h"
#include "index/label_name.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::CategoricalMeta;
using columnar::Column;
using index::Index;
using index::LabelName;

struct SparseMeta {
  types::DType dtype;
  types::Scalar fill_value;
};

struct Series {
  LabelName name;
  Index index;
  Column values;
  std::optional<CategoricalMeta> categorical;
  std::optional<SparseMeta> sparse;
};

// Each checks only that the index and the values have one length (FrameError
// LengthMismatch otherwise) and copies the column's categorical metadata.
Series series_new(LabelName name, Index index, Column values);
Series series_new_named(std::string name, Index index, Column values);
Series series_new_named_ref(const std::string& name, Index index, Column values);
Series series_new_named_str(std::string_view name, Index index, Column values);
Series series_from_parts(const LabelName& name, Index index, Column values);

// Index from the labels, column from the scalars (its error comes before the length check).
Series series_from_vectors(std::string name, std::vector<types::IndexLabel> labels,
                           std::vector<types::Scalar> values);
Series series_from_vectors_str(std::string_view name, std::vector<types::IndexLabel> labels,
                               std::vector<types::Scalar> values);

// Shares the index labels and column buffers; names and metadata are copied.
Series series_clone(const Series& series);

// Index copies: labels, caches and id shared; name and small texts copied.
using index::index_clone;
Index index_with_name(const Index& index, const std::optional<LabelName>& name);

}  // namespace qv::frame
