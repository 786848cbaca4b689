// Small decisions of the operation drivers between alignment and the column kernels:
// gathering through an alignment vector, the integer fast-path gate, the result column
// of compare, text repetition and the int64 overflow error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "frame/model/frame_error.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::ArithOp;
using columnar::Column;

// Gathers rows by position (-1: a missing row; other negatives and positions past the
// column are panics). Bool, Utf8 and Categorical keep their
// dtype; a complete Int64 column that receives a missing row becomes Float64.
Column take_rows_with_missing(const Column& column, std::span<const std::int64_t> positions);

// The flag is set and the column is Bool or Int64.
bool needs_float_widening(const Column& column, bool flag);

// The operator when given and both columns are Int64 without a missing row.
std::optional<ArithOp> int64_kernel_op(std::optional<ArithOp> op, const Column& left, const Column& right);

// One column name with its left and right column (null: that side lacks it).
struct ColumnPairEntry {
  std::string_view name;
  const Column* left = nullptr;
  const Column* right = nullptr;
};
// Every entry has both columns, both Float64 and readable as a typed float buffer with
// its validity (no materialising); true for no entries. Stops at the first that fails.
bool all_pairs_plain_float64(std::span<const ColumnPairEntry> entries);

// `text` repeated `count` times; "cannot allocate memory for a string repeated {} times".
std::string repeat_text(std::string_view text, std::uint64_t count);

// "{kind}: Overflow in int64 addition ({operation})".
struct OverflowReport {
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::string operation;  // "Timedelta::add", ...
  std::uint8_t kind = 0;  // 0 OverflowError, 1 OutOfBoundsDatetime, 2 OutOfBoundsTimedelta, 3, 4
};
FrameError int64_addition_overflow_error(const OverflowReport& report);

}  // namespace qv::frame
