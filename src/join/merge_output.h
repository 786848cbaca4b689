// The columns of a merge's output: gathering an input column by optional row positions,
// the coalesced key column a shared key needs, and insertion under the output name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "join/join_keys.h"
#include "types/scalar.h"

namespace qv::join {

// Rows of the output, filled one column at a time; names repeat when labels repeat.
struct OutputColumns {
  frame::NameList names;
  frame::EagerParts store = frame::empty_eager_parts();
};

// Every position present and inside the column; keeps the dtype and storage code.
Column take_rows_by_positions(const Column& column, std::span<const std::uint64_t> positions);

// An Int64 or Float64 column that receives absent rows and held no missing value turns
// Float64; every other column keeps its dtype and takes missing values there.
Column gather_output_column(const Column& column, std::span<const OptPosition> positions);
Column gather_non_numeric_column(const Column& column, std::span<const OptPosition> positions);

// The key of each row from the side that is present, for two all-valid text buffers;
// none when either column is not one or a row has neither side.
std::optional<Column> coalesce_text_key_column(const Column& left, const Column& right,
                                               std::span<const OptPosition> left_positions,
                                               std::span<const OptPosition> right_positions);
types::Scalar coalesce_key_value(const OptPosition& left_position, const OptPosition& right_position,
                                 const Column& left, const Column& right);
// The text road first, else value by value with the dtype inferred from the values.
Column coalesce_key_column(const Column& left, const Column& right, std::span<const OptPosition> left_positions,
                           std::span<const OptPosition> right_positions);

// Rows at compact row numbers, kNoRow giving a missing row, built as the two gathers
// above build them; typed Int64 and Float64 columns gather on the join workers.
// `complete`: no kNoRow among the positions.
Column gather_compact_column(const Column& column, std::span<const std::uint64_t> positions, bool complete);

void insert_output_column(OutputColumns& out, std::string name, Column column);

}  // namespace qv::join
