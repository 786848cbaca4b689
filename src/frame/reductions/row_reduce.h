// Reductions along rows: which columns take part, the shared ways of reading a row's
// numbers (dense, masked, general), and the shape of the result Series.
//
// Every row entry runs on the calling thread; the frame is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Bool, BoolNullable, Int64, Int64Nullable, Float64 and Float64Nullable columns in column
// order; every other dtype is passed over.
std::vector<const Column*> frame_numeric_columns(const DataFrame& frame);

// One slice per listed column when every one is an Int64 column without missing rows.
std::optional<std::vector<std::span<const std::int64_t>>> dense_i64_columns(std::span<const Column* const> listed);

// Kind flag of a dense column: its own float buffer, or an Int64 column converted once.
inline constexpr std::uint8_t kDenseOwnF64 = 0;
inline constexpr std::uint8_t kDenseConvertedI64 = 1;

// One view per listed column: flag 0 lends the column's buffer, flag 1 takes the next
// owned vector. Panics when the flags do not match the columns.
std::vector<std::span<const double>> collect_dense_f64_columns(std::span<const Column* const> listed,
                                                               std::span<const std::uint8_t> flags,
                                                               std::span<const std::vector<double>> owned);

// Listed columns read as dense floats; the owned vectors back the views of Int64 columns.
struct DenseF64Columns {
  std::vector<std::uint8_t> flags;
  std::vector<std::vector<double>> owned;
  std::vector<std::span<const double>> views;
  bool any_int64 = false;
};
// Present when there is at least one listed column and each is a Float64 or Int64 column
// without missing rows.
std::optional<DenseF64Columns> classify_dense_f64_columns(std::span<const Column* const> listed);

struct MaskedF64Column {
  std::span<const double> values;
  const columnar::ValidityMask* validity;
};
// Present when every listed column yields its float buffer with validity.
std::optional<std::vector<MaskedF64Column>> float_columns_with_validity(std::span<const Column* const> listed);
// The masked tier's condition: at least one listed column, all Float64, each with its mask.
std::optional<std::vector<MaskedF64Column>> masked_tier_columns(std::span<const Column* const> listed);

// The number a cell holds: none for a missing cell or one that is not a number.
std::optional<double> cell_as_number(std::uint64_t row, const Column& column);
// The numbers of one row in column order, into `out` (emptied first).
void row_numeric_values(std::span<const Column* const> listed, std::uint64_t row, std::vector<double>& out);

// Turns a row's numbers (at least one, no NaN, column order) into one value.
using RowReducer = std::function<types::Scalar(std::span<const double>)>;

// The dense, masked and general tiers in that order over the listed columns; a row with
// no number gets `empty_row`. The column's dtype follows column_from_scalars.
Series frame_reduce_rows_generic(const DataFrame& frame, std::span<const Column* const> listed,
                                 const RowReducer& reducer, const types::Scalar& empty_row);

// The unnamed result over a copy of the frame's row index.
Series row_result_series(const DataFrame& frame, Column values);

// At least one column and every column Timedelta64.
bool frame_all_timedelta(const DataFrame& frame);

// Each column's durations as nanoseconds with NaT for a missing cell, one per column of
// a frame_all_timedelta frame; columns with a typed buffer and no missing row are lent.
struct DurationColumns {
  std::vector<std::vector<std::int64_t>> owned;
  std::vector<std::span<const std::int64_t>> views;
};
DurationColumns frame_duration_columns(const DataFrame& frame);

}  // namespace qv::frame
