// ColumnStorage: the values backing of a Column.
//
// A backing is either the materialised Scalars themselves or a recipe (a typed buffer,
// a window, a strided view, a run list, a join output ...) that answers its row count
// and single rows at once and builds its Scalar vector only on the first read of the
// values, exactly once, in a OnceCell. Dispatch happens once per column, on the
// variant's index; the index is the backing's tag.
//
// Storages are immutable once built and shared behind StoragePtr, so the spans that
// `column_storage_values` and the typed cells hand out live as long as the storage.
// Buffers are shared by reference count (SharedBuf); vectors held by value belong to
// their backing alone and are copied by `column_storage_clone`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"
#include "types/once_cell.h"
#include "types/period_freq.h"
#include "types/scalar.h"

namespace qv::columnar {

using types::NullKind;
using types::PeriodFreq;
using types::Scalar;

using ValuesCell = qv::OnceCell<std::vector<Scalar>>;
template <class T>
using TypedCell = qv::OnceCell<SharedBuf<T>>;
// Set when every value of a Float64 backing is finite; filled by the builder when it
// already knows, else on demand by backing_all_finite.
using FiniteFlag = qv::OnceCell<bool>;

// Tri-state hint for a finite flag.
enum class FiniteHint : std::uint8_t { NotFinite = 0, Finite = 1, Unknown = 2 };
FiniteFlag finite_hint_cell(FiniteHint hint);
// Carries a flag over: its value when known, else Unknown.
FiniteHint finite_hint_of(const FiniteFlag& flag);

// Which Scalar variant a 64-bit integer of I64Window / I64Strided becomes.
enum class I64Kind : std::uint8_t { Int64 = 0, Datetime64 = 1, Timedelta64 = 2 };

// A run of consecutive positions (also the (start, length) slices and runs of the
// repeat and run backings).
struct PositionRun {
  std::uint64_t start;
  std::uint64_t length;
};
// Start of a run that stands for `length` missing rows.
inline constexpr std::uint64_t kMissingRunStart = ~std::uint64_t{0};
// Position that reads as a missing row in ScalarsTakeOrNull.
inline constexpr std::uint64_t kMissingPosition = ~std::uint64_t{0};

struct RepeatRun {
  std::int64_t value;
  std::uint64_t length;
};

// One piece of a concatenation: buffer elements [start, start + count).
struct I64SliceRecord {
  SharedBuf<std::int64_t> buffer;
  std::uint64_t start;
  std::uint64_t count;
};
struct F64SliceRecord {
  SharedBuf<double> buffer;
  std::uint64_t start;
  std::uint64_t count;
};

// A Float64 column read from a shared buffer: row k is buffer[offset + k].
struct F64ColumnSlice {
  SharedBuf<double> buffer;
  std::uint64_t offset;
};

// One side's key column of a dense-cycle join: row i holds base + (i mod period).
struct DenseCycleKey {
  std::int64_t base;
  std::uint64_t period;
  std::uint64_t rows;
};

// Whether a code buffer is start, start + 1, ..., start + period - 1 over and over:
// row i holds start + (i mod period) when is_cycle.
struct DenseCycle {
  bool is_cycle = false;
  std::int64_t start = 0;
  std::uint64_t period = 0;
  std::uint64_t len = 0;
  friend bool operator==(const DenseCycle&, const DenseCycle&) = default;
};

// Whether the set bytes of a bool buffer sit at first, first + step, ... (count of
// them); a single set byte has step 1.
struct MaskProgression {
  bool found = false;
  std::uint64_t first = 0;
  std::uint64_t step = 0;
  std::uint64_t count = 0;
  friend bool operator==(const MaskProgression&, const MaskProgression&) = default;
};

// Whether every string of a text buffer is `width` bytes long.
struct UniformWidth {
  bool uniform = false;
  std::uint64_t width = 0;
  friend bool operator==(const UniformWidth&, const UniformWidth&) = default;
};

// Contiguous text: row i is bytes[offsets[i], offsets[i + 1]).
struct Utf8Parts {
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
};

// Rows that are a common prefix followed by a counting lower-hex number.
struct CounterPattern {
  std::uint64_t prefix_len;
  std::uint64_t digits;
  std::uint64_t first;
};

// Dense first-appearance codes of a text column.
struct Utf8Dictionary {
  SharedBuf<std::uint64_t> codes;
  SharedBuf<char> unique_bytes;
  SharedBuf<std::uint64_t> unique_offsets;
};

// Facts derived from a Utf8Buffer, each computed once and shared by every clone.
struct Utf8BufferFacts {
  qv::OnceCell<Utf8Dictionary> dictionary{};
  qv::OnceCell<bool> strictly_ascending{};
  qv::OnceCell<UniformWidth> uniform_width{};
  qv::OnceCell<std::optional<CounterPattern>> counter_pattern{};
};

// The input of a covariance / correlation matrix shared by its result columns; the
// P x P matrix (entry (i, j) at i + j * P) is computed once into `matrix`.
struct CovCorrInput {
  SharedBuf<F64ColumnSlice> columns;
  std::uint64_t ncols = 0;
  std::uint64_t nrows = 0;
  std::uint64_t min_periods = 0;
  qv::OnceCell<SharedBuf<double>> matrix{};
  bool covariance = false;
};

// ---- the backings, in tag order ----

struct MaterializedScalars {  // 0
  SharedBuf<Scalar> values;
};
struct I64Buffer {  // 1
  SharedBuf<std::int64_t> data;
  qv::OnceCell<DenseCycle> dense_cycle{};
  ValuesCell scalars{};
};
struct I64SharedVecWindow {  // 2
  std::uint64_t offset;
  std::uint64_t length;
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct I64Window {  // 3
  I64Kind kind;
  std::uint64_t offset;
  std::uint64_t length;
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct I64Strided {  // 4
  I64Kind kind;
  SharedBuf<std::int64_t> data;
  std::uint64_t start;
  std::int64_t step;
  std::uint64_t length;
  TypedCell<std::int64_t> typed{};
  ValuesCell scalars{};
};
struct ConcatI64Slices {  // 5
  SharedBuf<I64SliceRecord> pieces;
  std::uint64_t total;
  TypedCell<std::int64_t> typed{};
  qv::OnceCell<DenseCycle> dense_cycle{};
  ValuesCell scalars{};
};
struct I64SharedVec {  // 6
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct DatetimeBuffer {  // 7
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct DatetimeSharedVec {  // 8
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct TimedeltaSharedVec {  // 9
  SharedBuf<std::int64_t> data;
  ValuesCell scalars{};
};
struct PeriodSharedVec {  // 10
  PeriodFreq freq;
  SharedBuf<std::int64_t> ordinals;
  ValuesCell scalars{};
};
struct CategoricalCodes {  // 11: the values cell is shared by every clone
  SharedBuf<std::int32_t> codes;
  SharedBuf<Scalar> categories;
  std::shared_ptr<ValuesCell> scalars = std::make_shared<ValuesCell>();
};
struct DatetimeNullableVec {  // 12
  ValidityMask validity;
  std::vector<std::int64_t> data;
  ValuesCell scalars{};
};
struct TimedeltaNullableVec {  // 13
  ValidityMask validity;
  std::vector<std::int64_t> data;
  ValuesCell scalars{};
};
struct PeriodNullableVec {  // 14
  PeriodFreq freq;          // of present rows
  PeriodFreq missing_freq;  // of missing rows
  ValidityMask validity;
  std::vector<std::int64_t> ordinals;
  ValuesCell scalars{};
};
struct F64Buffer {  // 15
  std::uint8_t nan_free;  // 1: the builder knows no value is NaN
  FiniteFlag finite{};
  SharedBuf<double> data;
  ValuesCell scalars{};
};
struct F64SharedVec {  // 16
  FiniteFlag finite{};
  SharedBuf<double> data;
  ValuesCell scalars{};
};
struct ConcatF64Slices {  // 17
  SharedBuf<F64SliceRecord> pieces;
  FiniteFlag finite{};
  std::uint64_t total;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct F64Window {  // 18
  std::uint64_t offset;
  std::uint64_t length;
  FiniteFlag finite{};
  ValuesCell scalars{};
  // When present, the whole buffer is materialised once here and windows slice it.
  std::shared_ptr<ValuesCell> whole{};
  SharedBuf<double> data;
};
struct F64WeightedSum {  // 19
  SharedBuf<F64ColumnSlice> columns;
  SharedBuf<double> weights;
  std::uint64_t rows;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct MatrixColumn {  // 20
  std::uint64_t column;
  std::uint64_t stride;
  std::shared_ptr<const CovCorrInput> input;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct RowAcrossColumns {  // 21
  std::uint64_t row;
  SharedBuf<F64ColumnSlice> slices;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct F64FillMissing {  // 22
  std::uint64_t rows;
  SharedBuf<double> primary;
  SharedBuf<double> fallback;
  SharedBuf<std::uint64_t> primary_words;  // validity words of the primary
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct F64Strided {  // 23
  std::uint64_t start;
  std::int64_t step;
  std::uint64_t length;
  SharedBuf<double> data;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct F64Gather {  // 24
  std::uint64_t base;
  FiniteFlag finite{};
  SharedBuf<double> data;
  SharedBuf<std::uint64_t> positions;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct F64NullableVec {  // 25: mask row k is window row k
  std::uint64_t offset;
  std::uint64_t length;
  SharedBuf<double> data;
  ValidityMask validity;
  ValuesCell scalars{};
};
struct I64NullableVec {  // 26
  ValidityMask validity;
  std::vector<std::int64_t> data;
  ValuesCell scalars{};
};
struct BoolNullableBytes {  // 27
  ValidityMask validity;
  std::vector<std::uint8_t> data;
  ValuesCell scalars{};
};
struct BoolBuffer {  // 28
  SharedBuf<std::uint8_t> data;
  ValuesCell scalars{};
};
struct BoolShifted {  // 29
  bool fill;
  std::int64_t shift;
  std::uint64_t length;
  SharedBuf<std::uint8_t> data;
  TypedCell<std::uint8_t> typed{};
  qv::OnceCell<MaskProgression> progression{};
  ValuesCell scalars{};
};
struct BoolStrided {  // 30
  std::uint64_t start;
  std::int64_t step;
  std::uint64_t length;
  SharedBuf<std::uint8_t> data;
  TypedCell<std::uint8_t> typed{};
  qv::OnceCell<MaskProgression> progression{};
  ValuesCell scalars{};
};
struct Utf8Buffer {  // 31
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
  std::shared_ptr<Utf8BufferFacts> facts = std::make_shared<Utf8BufferFacts>();
  ValuesCell scalars{};
};
struct Utf8HexSequence {  // 32
  std::uint64_t start;
  std::uint64_t digits;  // 1..16
  std::uint64_t rows;
  SharedBuf<char> prefix;
  qv::OnceCell<Utf8Parts> built{};
  ValuesCell scalars{};
};
struct Utf8NullableBuffer {  // 33
  NullKind null_kind;
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
  ValidityMask validity;
  ValuesCell scalars{};
};
struct ScalarsTakeOrNull {  // 34
  NullKind null_kind;
  SharedBuf<Scalar> source;
  SharedBuf<std::uint64_t> positions;
  ValuesCell scalars{};
};
struct ScalarsPadded {  // 35
  NullKind null_kind;
  std::uint64_t window_len;
  std::uint64_t source_offset;
  std::uint64_t leading;
  std::uint64_t trailing;
  SharedBuf<Scalar> source;
  ValuesCell scalars{};
};
struct RepeatRuns {  // 36
  std::uint64_t rows;
  std::vector<RepeatRun> runs;
  TypedCell<std::int64_t> typed{};
  ValuesCell scalars{};
};
struct RepeatValues {  // 37
  std::uint64_t rows;
  SharedBuf<std::uint64_t> counts;
  std::vector<std::int64_t> values;
  TypedCell<std::int64_t> typed{};
  ValuesCell scalars{};
};
struct RepeatedSlicesI64 {  // 38
  std::uint64_t rows;
  SharedBuf<PositionRun> slices;
  std::vector<std::int64_t> source;
  TypedCell<std::int64_t> typed{};
  ValuesCell scalars{};
};
struct RepeatValuesF64 {  // 39
  std::uint64_t rows;
  SharedBuf<std::uint64_t> counts;
  std::vector<double> values;
  ValuesCell scalars{};
};
struct RepeatedSlicesF64 {  // 40
  std::uint64_t rows;
  SharedBuf<PositionRun> slices;
  std::vector<double> source;
  TypedCell<double> typed{};
  ValuesCell scalars{};
};
struct I64NullableSliceRuns {  // 41
  std::uint64_t rows;
  SharedBuf<PositionRun> runs;
  std::vector<std::int64_t> values;
  ValuesCell scalars{};
};
struct F64NullableSliceRuns {  // 42
  std::uint64_t rows;
  SharedBuf<PositionRun> runs;
  std::vector<double> values;
  ValuesCell scalars{};
};
struct F64NullableRepeatValues {  // 43
  std::uint64_t rows;
  SharedBuf<std::uint8_t> valid;
  SharedBuf<std::uint64_t> counts;
  std::vector<double> values;
  ValuesCell scalars{};
};
struct F64NullablePositionRuns {  // 44
  std::uint64_t rows;
  SharedBuf<PositionRun> runs;
  SharedBuf<std::uint64_t> positions;
  SharedBuf<double> values;
  ValuesCell scalars{};
};

// Payload of the outer dense-cycle join columns (45, 46).
struct DenseCycleSpanPayload {
  DenseCycleKey left;
  DenseCycleKey right;
  std::int64_t span_start;
  std::uint64_t span_keys;
  std::uint64_t rows;
  SharedBuf<std::int64_t> values;  // the right values (45) or the left values (46)
  ValuesCell scalars{};
};
// Payload of the left-join dense-cycle columns (47 to 50).
struct DenseCyclePayload {
  DenseCycleKey left;
  DenseCycleKey right;
  std::uint64_t rows;
  SharedBuf<std::int64_t> values;  // the left values (47, 48) or the right values (49, 50)
  TypedCell<std::int64_t> typed{};   // unused by 49
  ValuesCell scalars{};
};
struct DenseCycleOuterRight : DenseCycleSpanPayload {};  // 45
struct DenseCycleOuterLeft : DenseCycleSpanPayload {};   // 46
struct DenseCycleLeftRepeat : DenseCyclePayload {};      // 47
struct DenseCycleLeftRepeatView : DenseCyclePayload {};  // 48
struct DenseCycleRightByKey : DenseCyclePayload {};      // 49
struct DenseCycleRightByKeyView : DenseCyclePayload {};  // 50

struct F64NullableGatherRepeat {  // 51
  std::uint64_t rows;
  SharedBuf<std::uint64_t> positions;
  SharedBuf<std::uint8_t> valid;
  SharedBuf<std::uint64_t> counts;
  SharedBuf<double> values;
  ValuesCell scalars{};
};
struct Utf8Window {  // 52
  std::uint64_t offset;
  std::uint64_t length;
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
  ValuesCell scalars{};
};

enum class StorageTag : std::uint8_t {
  MaterializedScalars = 0, I64Buffer, I64SharedVecWindow, I64Window, I64Strided, ConcatI64Slices,
  I64SharedVec, DatetimeBuffer, DatetimeSharedVec, TimedeltaSharedVec, PeriodSharedVec, CategoricalCodes,
  DatetimeNullableVec, TimedeltaNullableVec, PeriodNullableVec, F64Buffer, F64SharedVec, ConcatF64Slices,
  F64Window, F64WeightedSum, MatrixColumn, RowAcrossColumns, F64FillMissing, F64Strided, F64Gather,
  F64NullableVec, I64NullableVec, BoolNullableBytes, BoolBuffer, BoolShifted, BoolStrided, Utf8Buffer,
  Utf8HexSequence, Utf8NullableBuffer, ScalarsTakeOrNull, ScalarsPadded, RepeatRuns, RepeatValues,
  RepeatedSlicesI64, RepeatValuesF64, RepeatedSlicesF64, I64NullableSliceRuns, F64NullableSliceRuns,
  F64NullableRepeatValues, F64NullablePositionRuns, DenseCycleOuterRight, DenseCycleOuterLeft,
  DenseCycleLeftRepeat, DenseCycleLeftRepeatView, DenseCycleRightByKey, DenseCycleRightByKeyView,
  F64NullableGatherRepeat, Utf8Window,
};

using StorageVariant = std::variant<
    MaterializedScalars, I64Buffer, I64SharedVecWindow, I64Window, I64Strided, ConcatI64Slices, I64SharedVec,
    DatetimeBuffer, DatetimeSharedVec, TimedeltaSharedVec, PeriodSharedVec, CategoricalCodes,
    DatetimeNullableVec, TimedeltaNullableVec, PeriodNullableVec, F64Buffer, F64SharedVec, ConcatF64Slices,
    F64Window, F64WeightedSum, MatrixColumn, RowAcrossColumns, F64FillMissing, F64Strided, F64Gather,
    F64NullableVec, I64NullableVec, BoolNullableBytes, BoolBuffer, BoolShifted, BoolStrided, Utf8Buffer,
    Utf8HexSequence, Utf8NullableBuffer, ScalarsTakeOrNull, ScalarsPadded, RepeatRuns, RepeatValues,
    RepeatedSlicesI64, RepeatValuesF64, RepeatedSlicesF64, I64NullableSliceRuns, F64NullableSliceRuns,
    F64NullableRepeatValues, F64NullablePositionRuns, DenseCycleOuterRight, DenseCycleOuterLeft,
    DenseCycleLeftRepeat, DenseCycleLeftRepeatView, DenseCycleRightByKey, DenseCycleRightByKeyView,
    F64NullableGatherRepeat, Utf8Window>;
static_assert(std::variant_size_v<StorageVariant> == 53);

struct ColumnStorage {
  template <class B>
  explicit ColumnStorage(B backing) : backing(std::in_place_type<B>, std::move(backing)) {}
  ColumnStorage(const ColumnStorage&) = delete;
  ColumnStorage& operator=(const ColumnStorage&) = delete;

  StorageTag tag() const { return static_cast<StorageTag>(backing.index()); }
  template <class B>
  const B* get_if() const {
    return std::get_if<B>(&backing);
  }

  StorageVariant backing;
};

template <class B>
StoragePtr make_storage(B backing) {
  return std::make_shared<const ColumnStorage>(std::move(backing));
}

// ---- row count, values, single rows, clone ----

std::uint64_t column_storage_len(const ColumnStorage& storage);
// The materialised Scalars; lazy backings build them once. Lives as long as `storage`.
std::span<const Scalar> column_storage_values(const ColumnStorage& storage);
// An owned copy of one row; none past the end. Direct backings read one element.
std::optional<Scalar> column_storage_scalar_at(const ColumnStorage& storage, std::uint64_t row);
// Shares buffers, copies owned vectors; cells start empty except where a backing keeps
// them (0 shares its array, 11 its values cell, 5 a computed typed cell).
StoragePtr column_storage_clone(const ColumnStorage& storage);

// ---- builders ----

StoragePtr materialized_scalars_storage(std::vector<Scalar> values);
// F64Buffer with the NaN-free byte set.
StoragePtr f64_buffer_storage(SharedBuf<double> data, FiniteHint hint);
// F64Buffer with the NaN-free byte clear.
StoragePtr f64_buffer_storage_maybe_nan(SharedBuf<double> data, FiniteHint hint);
StoragePtr f64_window_storage(SharedBuf<double> data, std::uint64_t offset, std::uint64_t length,
                              FiniteHint hint);

// ---- typed cells of the lazy backings (computed once, then kept) ----

const std::vector<std::int64_t>& backing_typed_values(const I64Strided& b);
const std::vector<std::int64_t>& backing_typed_values(const ConcatI64Slices& b);
const std::vector<double>& backing_typed_values(const ConcatF64Slices& b);
const std::vector<double>& backing_typed_values(const F64WeightedSum& b);
const std::vector<double>& backing_typed_values(const MatrixColumn& b);
const std::vector<double>& backing_typed_values(const RowAcrossColumns& b);
const std::vector<double>& backing_typed_values(const F64FillMissing& b);
const std::vector<double>& backing_typed_values(const F64Strided& b);
const std::vector<double>& backing_typed_values(const F64Gather& b);
const std::vector<std::uint8_t>& backing_typed_values(const BoolShifted& b);
const std::vector<std::uint8_t>& backing_typed_values(const BoolStrided& b);
const std::vector<std::int64_t>& backing_typed_values(const RepeatRuns& b);
const std::vector<std::int64_t>& backing_typed_values(const RepeatValues& b);
const std::vector<std::int64_t>& backing_typed_values(const RepeatedSlicesI64& b);
const std::vector<double>& backing_typed_values(const RepeatedSlicesF64& b);
const std::vector<std::int64_t>& backing_typed_values(const DenseCycleLeftRepeat& b);
const std::vector<std::int64_t>& backing_typed_values(const DenseCycleLeftRepeatView& b);
// Missing rows hold 0.
const std::vector<std::int64_t>& backing_typed_values(const DenseCycleRightByKeyView& b);
// The built buffer of a hex sequence.
const Utf8Parts& hex_sequence_parts(const Utf8HexSequence& b);

// ---- small value builders the backings use ----

// Copy of the category at `code`; a negative code or one past the list is Null(NaN).
Scalar category_at_code(std::span<const Scalar> categories, std::int32_t code);
std::vector<Scalar> period_scalars_from_ordinals(std::span<const std::int64_t> ordinals, PeriodFreq freq);

// The covariance / correlation matrix of an input (P * P entries).
std::vector<double> cov_corr_matrix(const CovCorrInput& input);
// matrix[i * stride + j] for i in [first, end).
std::vector<double> matrix_column_values(std::span<const double> matrix, std::uint64_t stride, std::uint64_t j,
                                         std::uint64_t first, std::uint64_t end);

}  // namespace qv::columnar
