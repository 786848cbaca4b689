// A frame as one 2-D numpy array, and the one-column conversions to_numpy shares with
// Series: masked and zoned columns, and the mask of missing cells that na_value fills.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// A new (rows, columns) array in the columns' common numpy dtype, or an object array when
// they have none.
nb::object frame_ndarray(const frame::DataFrame& frame);

// The 1-D array of a masked or zone-aware datetime column; none for every other dtype.
std::optional<nb::object> column_to_numpy_masked(const columnar::Column& column);

// A bool array, true where a cell is missing: (rows, columns), or (rows,) for exactly one
// column.
nb::object missing_mask_ndarray(std::span<const columnar::Column* const> columns, std::uint64_t rows);

// Per column, the numpy dtype its values take in a typed block, or none.
std::vector<std::optional<std::string_view>> column_numpy_dtype_names(
    std::span<const columnar::Column* const> columns);

// numpy's promotion over the dtypes the columns came from.
enum class PromotedKind : std::uint8_t { Bool = 0, Signed = 1, Unsigned = 2, Float = 3, Failed = 255 };
struct PromotedType {
  PromotedKind kind = PromotedKind::Bool;
  std::uint8_t bits = 0;
  bool operator==(const PromotedType&) const = default;
};
PromotedType promote_width_tags(std::span<const columnar::Column* const> columns, PromotedType start);
// The width-tag code (0 int8 … 7 float32) of a promoted type, when it is a narrow one.
std::optional<std::uint8_t> narrow_numpy_code(PromotedType type);
bool no_masked_columns(std::span<const columnar::Column* const> columns);

// The values of one column as they are written into one row of a block.
struct BlockRowRun {
  enum class Kind : std::uint8_t {
    F64 = 0,        // floats copied as they are
    I64ToF64 = 1,   // integers converted to floats
    I64 = 2,        // integers copied as they are
    Bytes = 3,      // owned bytes (8 per value, 1 for bool) copied byte for byte
    F64Masked = 4,  // floats; invalid rows become NaN
    I64ToF64Masked = 5,
    I64Masked = 6,  // 64-bit numbers; invalid rows become the smallest value (NaT)
    Bool = 7,       // one byte per value
  };
  Kind kind = Kind::F64;
  std::span<const double> f64;
  std::span<const std::int64_t> i64;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> owned;
  const columnar::ValidityMask* validity = nullptr;

  // Values the run holds.
  std::uint64_t len() const;
};

// Writes min(run length, row_len) values of the run at `row`, whose elements are
// `elem_size` bytes (8, or 1 for bool blocks).
void write_block_row(const BlockRowRun& run, std::uint8_t* row, std::uint64_t row_len, std::uint64_t elem_size);
// Run i fills row i of a zeroed row-major block of `byte_len` bytes and rows of `row_len`
// 8-byte values; a zero row length panics "chunk size must be non-zero".
std::vector<std::uint8_t> transposed_block_bytes(std::uint64_t byte_len, std::span<const BlockRowRun> runs,
                                                 std::uint64_t row_len);

}  // namespace qv::py
