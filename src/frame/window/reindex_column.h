// One column laid on the rows of a joint index through a position list.
#pragma once

#include <cstdint>
#include <span>

#include "columnar/storage/column.h"

namespace qv::frame {

using columnar::Column;

// Row i is the column's row positions[i], missing where the entry is -1. No column
// gives an all-missing Float64 column of `rows` rows. A position outside the column,
// or a list whose length is not `rows`, is a panic.
Column reindex_column_by_positions(std::uint64_t rows, const Column* column, std::span<const std::int64_t> positions);

}  // namespace qv::frame
