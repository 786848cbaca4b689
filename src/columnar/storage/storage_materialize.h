// Internal: `materialize_scalars`, the initialiser of each backing's values cell, one
// overload per backing kind, spread over the files of their areas.
// column_storage.cpp runs them inside the values cells; nothing else calls them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar::detail {

// Typed elements to Scalars, one to one in row order.
std::vector<Scalar> i64_scalars(std::span<const std::int64_t> values, I64Kind kind);
std::vector<Scalar> f64_scalars(std::span<const double> values);
std::vector<Scalar> bool_scalars(std::span<const std::uint8_t> values);

// Row `row` of contiguous text as a Utf8 scalar; offsets out of order or past the
// bytes, and invalid UTF-8 (with `invalid_text`), are panics.
Scalar utf8_row(std::span<const char> bytes, std::span<const std::uint64_t> offsets, std::uint64_t row,
                std::string_view invalid_text);

// A lazy backing must produce exactly its stored row count; anything else would let
// a reader trust a length the values do not have.
void check_produced_rows(std::uint64_t produced, std::uint64_t rows);

inline constexpr std::string_view kContiguousUtf8 = "contiguous utf8 buffer is valid by construction";
inline constexpr std::string_view kLowerHexUtf8 = "lower-hex utf8 buffer is valid by construction";
inline constexpr std::string_view kNullableUtf8 = "nullable utf8 buffer is valid by construction";

// lazy_recipes.cpp
std::vector<Scalar> materialize_scalars(const I64SharedVecWindow& b);
std::vector<Scalar> materialize_scalars(const I64Window& b);
std::vector<Scalar> materialize_scalars(const I64Strided& b);
std::span<const Scalar> f64_window_values(const F64Window& b);
std::vector<Scalar> materialize_scalars(const F64WeightedSum& b);
std::vector<Scalar> materialize_scalars(const F64FillMissing& b);
std::vector<Scalar> materialize_scalars(const F64Strided& b);
std::vector<Scalar> materialize_scalars(const F64Gather& b);
std::vector<Scalar> materialize_scalars(const F64NullableVec& b);
std::vector<Scalar> materialize_scalars(const BoolShifted& b);
std::vector<Scalar> materialize_scalars(const BoolStrided& b);
std::vector<Scalar> materialize_scalars(const Utf8Buffer& b);
std::vector<Scalar> materialize_scalars(const Utf8HexSequence& b);
std::vector<Scalar> materialize_scalars(const Utf8NullableBuffer& b);
std::vector<Scalar> materialize_scalars(const ScalarsTakeOrNull& b);
std::vector<Scalar> materialize_scalars(const ScalarsPadded& b);
std::vector<Scalar> materialize_scalars(const I64NullableSliceRuns& b);
std::vector<Scalar> materialize_scalars(const F64NullableSliceRuns& b);
std::vector<Scalar> materialize_scalars(const RepeatedSlicesF64& b);
std::vector<Scalar> materialize_scalars(const F64NullableRepeatValues& b);
std::vector<Scalar> materialize_scalars(const F64NullablePositionRuns& b);
std::vector<Scalar> materialize_scalars(const F64NullableGatherRepeat& b);
std::vector<Scalar> materialize_scalars(const Utf8Window& b);

// concat_views.cpp
std::vector<Scalar> materialize_scalars(const ConcatI64Slices& b);
std::vector<Scalar> materialize_scalars(const ConcatF64Slices& b);
std::vector<Scalar> materialize_scalars(const MatrixColumn& b);
std::vector<Scalar> materialize_scalars(const RowAcrossColumns& b);

// repeat.cpp
std::vector<Scalar> materialize_scalars(const RepeatRuns& b);
std::vector<Scalar> materialize_scalars(const RepeatValues& b);
std::vector<Scalar> materialize_scalars(const RepeatedSlicesI64& b);
std::vector<Scalar> materialize_scalars(const RepeatValuesF64& b);

// dense_cycle.cpp
std::vector<Scalar> materialize_scalars(const DenseCycleOuterRight& b);
std::vector<Scalar> materialize_scalars(const DenseCycleOuterLeft& b);
std::vector<Scalar> materialize_scalars(const DenseCycleLeftRepeat& b);
std::vector<Scalar> materialize_scalars(const DenseCycleLeftRepeatView& b);
std::vector<Scalar> materialize_scalars(const DenseCycleRightByKey& b);
std::vector<Scalar> materialize_scalars(const DenseCycleRightByKeyView& b);

}  // namespace qv::columnar::detail
