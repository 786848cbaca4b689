// The per-column result Series of the column-wise reductions, and the dtype narrowing
// that numeric_only applies before them.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// A Series with one value per reduced column: indexed by the columns' typed labels (an
// integer label stays an integer), carrying the frame's column range when the labels
// are every column of the frame in order, and the frame's column MultiIndex restricted
// to the labels. `labels` and `values` have one entry per reduced column.
Series series_over_columns(const DataFrame& frame, std::string_view name, std::vector<types::IndexLabel> labels,
                           std::vector<types::Scalar> values);
// The same over a finished values column (typed results skip the Scalars).
Series series_over_columns(const DataFrame& frame, std::string_view name, std::vector<types::IndexLabel> labels,
                           Column values);
// The unnamed form of series_over_columns.
Series series_over_columns_from_scalars(const DataFrame& frame, std::vector<types::IndexLabel> labels,
                                        std::vector<types::Scalar> values);

// Folds the nullable kinds onto their base kinds; a Bool column with a missing row
// counts as Utf8.
types::DType selection_dtype(const Column& column);

// The dtypes numeric_only keeps.
inline const std::array<types::DType, 3> NUMERIC_SELECTION_DTYPES{
    types::DType(types::DTypeKind::Int64), types::DType(types::DTypeKind::Float64),
    types::DType(types::DTypeKind::Bool)};

// The columns whose selection dtype is listed in `include` (every column when it is
// empty) and not in `exclude`, in frame order, over the same row index. With nothing
// kept, the rows stay and no column does. Because of the folding, a nullable kind in a
// list matches no column.
DataFrame select_columns_by_dtypes(const DataFrame& frame, std::span<const types::DType> include,
                                   std::span<const types::DType> exclude = {});

}  // namespace qv::frame
