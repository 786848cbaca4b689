// What the correlation methods of a frame share: which columns take part, the refusal
// of text columns, the float64 values of a column, and the k x k result frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/typed_buffers.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

// nrows float64 values of a column: buffer[offset, offset + nrows).
using F64ColumnView = columnar::F64ColumnSlice;

// The float64 values of a column, borrowed from its storage or owned.
using F64Values = columnar::F64View;

// CompatibilityRejected "could not convert string to float: '{}'" for the first Utf8 or
// Categorical column, naming its first value that is not missing.
void corr_reject_text_columns(const DataFrame& frame);
// Ascending positions of the Bool, Int64, Float64 and Timedelta64 columns (nullable
// forms included; a Bool column holding a missing value is left out).
std::vector<std::uint64_t> corr_numeric_positions(const DataFrame& frame);
std::vector<std::string> corr_column_names(const DataFrame& frame, std::span<const std::uint64_t> positions);
// nrows values; missing rows and values that give no number are NaN, a duration is its
// nanosecond count.
F64Values column_as_f64(const Column& column, std::uint64_t nrows);
// A view sharing the column's dense float buffer when it has one, else a new buffer.
F64ColumnView column_shared_f64(const Column& column, std::uint64_t nrows);
// k rows and k columns: row and column labels are the selected columns' typed labels
// (the column range kept when every column took part).
DataFrame corr_result_frame(const DataFrame& source, std::span<const std::uint64_t> positions,
                            const std::vector<std::string>& names, std::vector<Column> columns);

}  // namespace qv::frame
