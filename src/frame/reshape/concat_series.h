// Joining one-dimensional arrays end to end, and the keyed row labels of a keyed
// concatenation.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"

namespace qv::frame {

// The pieces end to end under a common dtype. The name, the index name and the index's
// zone survive when every piece agrees; `ignore_index` gives the range 0..n-1. No
// pieces give an empty Series named "concat".
Series concat_series(std::span<const Series> pieces, bool ignore_index);

struct KeyedRowLabels {
  index::Index labels;  // the combined flat labels, one tuple label per row
  index::MultiIndex multiindex;
};

// Level 0 is each piece's key once per row of the piece; then the levels of the
// pieces' row indexes. Errors: NotImplementedError for differing level counts or a
// `names` list of the wrong length; ValueError for a MultiIndex that cannot be built.
// One piece's row axis: its flat labels and, when it has one, its row MultiIndex.
struct PieceRowAxis {
  const index::Index* index = nullptr;
  const index::MultiIndex* multiindex = nullptr;
};

KeyedRowLabels concat_keyed_row_labels(std::span<const types::IndexLabel> keys, std::span<const PieceRowAxis> rows,
                                       const std::optional<std::vector<std::optional<index::LabelName>>>& names);

}  // namespace qv::frame
