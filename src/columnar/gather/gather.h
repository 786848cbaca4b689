// Row gathering: new columns made of chosen rows of a source column, by positions,
// optional positions, contiguous ranges and runs of positions.
//
// A gather keeps as much of the source's storage as it can: typed columns stay typed,
// categorical codes stay coded, and long consecutive selections over a shared buffer
// become windows onto it instead of copies. Positions come from callers and are checked
// once: an out-of-range position is a qv::Panic, never an unchecked read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// An entry of an optional-position list: absent, or a row position.
using OptPosition = std::optional<std::uint64_t>;

// ---- gathering by positions ----

// Row i of the result is row positions[i] of the source; finished like the source.
Column column_take(const Column& source, std::span<const std::uint64_t> positions);
// Absent or out-of-range positions give missing rows; finished like the source.
Column column_take_or_null(const Column& source, std::span<const OptPosition> positions);
// The gathered column, not yet finished like the source.
Column column_gather_positions(const Column& source, std::span<const std::uint64_t> positions);

// ---- contiguous ranges and runs ----

// Rows [start, start + len): a window onto the source buffer wherever it can be.
Column column_slice_range(const Column& source, std::uint64_t start, std::uint64_t len);
// The rows of each run in list order; `total` is the sum of the run lengths.
Column column_take_position_runs(const Column& source, std::span<const PositionRun> runs, std::uint64_t total);

// ---- optional positions and fill values ----

// Absent entries, positions at or past the length and missing source rows give missing
// rows; missing rows of a text result read as Null(missing_kind). Not finished.
Column column_gather_optional_positions(const Column& source, std::span<const OptPosition> positions,
                                        types::NullKind missing_kind);
// Absent entries and positions past the end take `fill`, stored as given.
Column column_take_with_fill(const Column& source, std::span<const OptPosition> positions, Scalar fill);

// ---- helpers shared with the casts and the element services ----

// out[i] = values[positions[i]]; a position past the values is an index panic.
std::vector<double> gather_f64_values(std::span<const double> values, std::span<const std::uint64_t> positions);
std::vector<std::int64_t> gather_i64_values(std::span<const std::int64_t> values,
                                            std::span<const std::uint64_t> positions);
std::vector<std::int32_t> gather_i32_codes(std::span<const std::int32_t> codes,
                                           std::span<const std::uint64_t> positions);
// Bytes of the selected text rows: the sum of offsets[p + 1] - offsets[p].
std::uint64_t utf8_selected_byte_total(std::span<const std::uint64_t> positions,
                                       std::span<const std::uint64_t> offsets);
// Scalars of the dtype's own kind at the positions, from the typed views, the dense
// cache or the materialised values; none for other dtypes or mixed kinds.
std::optional<std::vector<Scalar>> column_gather_typed_scalars(const Column& column,
                                                               std::span<const std::uint64_t> positions);
std::vector<Scalar> column_gather_cloned_scalars(const Column& column, std::span<const std::uint64_t> positions);
// Texts of the materialised values at the positions; none when one is not text.
// The views live as long as the column's storage.
std::optional<std::vector<std::string_view>> column_gather_text_refs(const Column& column,
                                                                     std::span<const std::uint64_t> positions);

struct Utf8SharedParts {
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
  std::uint64_t base;  // row 0 of the column is row `base` of the buffers
};
// The shared text buffers of an all-valid Utf8 column held as Utf8Buffer or Utf8Window.
std::optional<Utf8SharedParts> column_utf8_shared_parts(const Column& column);

// Gives `built` the dtype when that is the nullable form of its own (Bool, Int64,
// Float64); anything else is returned unchanged.
Column column_retag_like(Column built, const types::DType& dtype);

// ---- builders ----

Column column_from_period_ordinals(std::vector<std::int64_t> ordinals, PeriodFreq freq);
// A mask with missing rows keeps the ordinals in a PeriodNullableVec.
Column period_column_with_validity(std::vector<std::int64_t> ordinals, PeriodFreq freq, ValidityMask validity);
// Rows are offsets[i]..offsets[i + 1] of `bytes`; missing rows read as Null(null_kind).
Column column_from_utf8_parts_with_validity(std::vector<char> bytes, std::vector<std::uint64_t> offsets,
                                            ValidityMask validity, NullKind null_kind);
Column column_from_i64_vec_with_validity(std::vector<std::int64_t> values, ValidityMask validity);
StoragePtr storage_bool_from_bytes(std::vector<std::uint8_t> bytes);
StoragePtr storage_datetime_from_vec(std::vector<std::int64_t> nanos);
StoragePtr storage_timedelta_from_vec(std::vector<std::int64_t> nanos);

// offsets[a ..= b]; a slice-index panic when b is past the array or a > b + 1.
std::span<const std::uint64_t> offsets_inclusive_range(std::span<const std::uint64_t> offsets, std::uint64_t a,
                                                       std::uint64_t b);

}  // namespace qv::columnar
