// Row-label helpers of other operations: the rows left when labels are dropped from a
// unique row index, the column a categorical row index becomes, and set_index appending its keys to the old row labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

struct DroppedLabelPositions {
  std::vector<std::uint64_t> kept;  // ascending
  std::vector<IndexLabel> missing;  // labels the index does not hold, in the order given
};

// None when the index repeats a label, or is not a range and more than 4 labels are
// given: the caller then takes its general path.
std::optional<DroppedLabelPositions> drop_label_positions(const Index& index, std::span<const IndexLabel> labels);

// The categorical column a CategoricalIndex becomes in reset_index: each label's code is
// its category's position, -1 for a label outside the categories. Categories mixing
// integers and texts all become texts.
Column categorical_column_from_index(const Index& index, const index::IndexCategories& categories);

// set_index(append=True) with column keys: the old row levels (the row MultiIndex, or the
// row Index as one level) then one level per key column, installed as the row MultiIndex.
DataFrame frame_set_index_append(const DataFrame& frame, const std::vector<std::string>& keys, bool drop,
                                 std::string_view sep);

}  // namespace qv::frame
