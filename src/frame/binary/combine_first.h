// combine_first: one frame's values, with the other's where the first has none.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/data_frame.h"
#include "index/alignment.h"

namespace qv::frame {

// Over the union of both frames' rows and columns: self's value where self has one,
// else other's. Equal column lists keep self's order and pair namesakes by position;
// other lists give the byte-sorted union of the names. Equal row indexes keep self's
// rows; others give the sorted union of the labels. A label that must be aligned but
// repeats on its axis is refused: CompatibilityRejected "cannot reindex on an axis
// with duplicate labels". Two columns without a common dtype give an object column.
DataFrame frame_combine_first(const DataFrame& self, const DataFrame& other);

// ---- pieces of the fill ----

// One result column: the column of that name in each frame, either absent (null).
struct CombineColumnRecord {
  std::string name;
  const columnar::Column* self_column = nullptr;
  const columnar::Column* other_column = nullptr;
};

// What every column fill reads. Without `same`, each result row carries the row of
// self and of other that bears its label (absent where that frame lacks it).
struct CombineFillContext {
  std::span<const CombineColumnRecord> records;
  bool same = false;
  std::uint64_t rows = 0;  // result height
  std::span<const columnar::OptPosition> self_rows;
  std::span<const columnar::OptPosition> other_rows;
};

// Every record has both columns, both Float64 with a float buffer and validity.
bool all_float_pairs(std::span<const CombineColumnRecord> records);
// One Float64 column per joined row of the alignment: self's value where the left
// vector gives a row holding a value, else other's where the right vector gives one.
columnar::Column combine_first_float_column(std::span<const CombineColumnRecord> records, std::uint64_t position,
                                           const index::IndexAlignment& alignment);
// Every record through combine_first_float_column, column-parallel from 2 records and
// 16,384 cells of self.
std::vector<columnar::Column> combine_first_float_fill(std::span<const CombineColumnRecord> records,
                                                       const index::IndexAlignment& alignment,
                                                       const DataFrame& self);
// The result column of record `position`.
columnar::Column combine_first_column(const CombineFillContext& context, std::uint64_t position);
// Records [first, end) in order; the first error ends the range.
std::vector<columnar::Column> combine_first_columns_range(const CombineFillContext& context, std::uint64_t first,
                                                          std::uint64_t end);

}  // namespace qv::frame
