// The dense row path of the row statistics (median, skewness, kurtosis): every listed
// column is a Float64 or Int64 column without missing rows, so each row is read whole
// into one reusable buffer and handed to the statistic.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "frame/reductions/row_reduce.h"

namespace qv::frame {

// The dense views of the listed columns, or none when there is no listed column or one
// is not a Float64 or Int64 column without missing rows. The owned vectors live inside.
std::optional<DenseF64Columns> dense_row_views(const DataFrame& frame);

// Maps one whole row (at least one value, column order) to a float; it may copy the
// buffer but keeps no reference to it.
using RowStatistic = std::function<double(std::span<const double>)>;

// None when the frame does not qualify; else a Float64 Series, one value per row, a NaN
// statistic giving a missing row.
std::optional<Series> reduce_rows_dense(const DataFrame& frame, const RowStatistic& statistic);

}  // namespace qv::frame
