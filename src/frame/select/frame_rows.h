// Rows of a frame in other shapes: one row as a Series, every row as a tuple, squeeze.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// One row indexed by the column labels and named by the row's label. One dtype keeps
// it; Int64 with Float64 gives Float64; other mixes (and a row one dtype cannot hold)
// give an object column of the values as they are. Column range labels give a range
// index, a column MultiIndex a row MultiIndex. Errors (CompatibilityRejected):
// "column '{}' not found", "row {} out of bounds".
Series frame_row_as_series(const DataFrame& frame, std::uint64_t row);

struct RowTuple {
  types::IndexLabel label;
  std::vector<types::Scalar> values;  // one per column, in column order
};
// Every row in order; each column is materialised once.
std::vector<RowTuple> frame_itertuples_rows(const DataFrame& frame);

using SqueezeResult = std::variant<Series, DataFrame>;
// Axis 0 with one row: that row over the typed column labels, each position read from
// its own column, named by the row label's display text. Axis 1 with one column: that
// column over the row index. Anything else: a copy of the frame.
SqueezeResult frame_squeeze(const DataFrame& frame, std::int64_t axis);

}  // namespace qv::frame
