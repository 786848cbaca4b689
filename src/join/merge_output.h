// The columns of a merge's output: gathering an input column by optional row positions,
// the coalesced key column a shared key needs, and insertion under the output name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "join/int_key_join.h"
#include "join/join_keys.h"
#include "join/join_workers.h"
#include "types/error.h"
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

// Float64 rows of typed values: row k takes values[position_of(k)], or is missing when
// that is kNoRow. Workers own whole validity words, so no two write one word.
template <class T, class PositionOf>
Column floats_at_positions(std::span<const T> values, std::uint64_t n, const PositionOf& position_of) {
  std::vector<double> out(n);
  columnar::WordVec words(columnar::word_count_for(n));
  for_join_ranges(words.size(), [&](std::uint64_t w0, std::uint64_t w1) {
    for (std::uint64_t w = w0; w < w1; ++w) {
      std::uint64_t bits = 0;
      const std::uint64_t end = std::min(n, (w + 1) * 64);
      for (std::uint64_t k = w * 64; k < end; ++k) {
        const std::uint64_t p = position_of(k);
        if (p == kNoRow) continue;
        QV_CHECK(p < values.size(), "join row within its side");
        out[k] = static_cast<double>(values[p]);
        bits |= std::uint64_t{1} << (k - w * 64);
      }
      words[w] = bits;
    }
  });
  return columnar::column_from_f64_vec_with_validity(std::move(out), columnar::validity_from_words(std::move(words), n));
}

// Rows at compact row numbers, kNoRow giving a missing row, built as the two gathers
// above build them; typed Int64 and Float64 columns gather on the join workers.
// `complete`: no kNoRow among the positions.
Column gather_compact_column(const Column& column, std::span<const std::uint64_t> positions, bool complete);

void insert_output_column(OutputColumns& out, std::string name, Column column);

}  // namespace qv::join
