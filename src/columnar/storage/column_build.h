// Building columns: from loose values (inferred or named dtype), typed vectors, text
// buffers, chunk lists and categorical codes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// Throws TypesError / ColumnError.
Column column_new(types::DType dtype, std::vector<types::Scalar> values);
Column column_from_scalars(std::vector<types::Scalar> values);
Column column_object_from_scalars(std::vector<types::Scalar> values);

Column column_from_f64_vec(std::vector<double> values);
Column column_from_f64_vec_nan_scan(std::vector<double> values);
Column column_from_f64_vec_hinted(std::vector<double> values, bool may_hold_nan);
Column column_from_f64_vec_flagged(std::vector<double> values, bool any_nan, bool all_finite);
Column column_from_f64_vec_with_validity(std::vector<double> values, ValidityMask validity);
Column column_from_f64_values(std::vector<double> values);
Column column_from_f64_chunks(std::vector<F64SliceRecord> chunks, std::uint64_t rows);

Column column_from_i64_vec(std::vector<std::int64_t> values);
Column column_from_i64_values(std::vector<std::int64_t> values);
Column column_from_i64_chunks(std::vector<I64SliceRecord> chunks, std::uint64_t rows);

Column column_from_bool_vec(std::vector<std::uint8_t> values);
Column column_from_bool_vec_with_validity(std::vector<std::uint8_t> values, ValidityMask validity);

Column column_from_datetime_vec(std::vector<std::int64_t> nanos);
Column column_from_datetime_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity);
Column column_from_timedelta_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity);

// Bytes from outside are checked here, where they enter: offsets must start at 0, never
// decrease, end at the byte length and fall on character boundaries of valid UTF-8
// (a qv::Panic otherwise).
Column column_from_utf8_buffer(std::vector<char> bytes, std::vector<std::uint64_t> offsets);
// Utf8Buffer of two vectors the caller already knows to be consistent (gathers, slices).
StoragePtr utf8_buffer_storage(std::vector<char> bytes, std::vector<std::uint64_t> offsets);
// Text the engine formatted itself, valid by construction: no re-check.
Column column_from_engine_utf8(std::vector<char> bytes, std::vector<std::uint64_t> offsets);
Column column_from_codes_and_categories(std::vector<std::int32_t> codes, CategoricalMeta meta);

Column column_finish_like(Column result, const Column& source);
Column column_inherit_flags(Column result, const Column& source);
Column column_with_utf8_flag(Column column);
Column column_with_dtype(const Column& source, types::DType dtype);
types::Scalar scalar_normalize_missing(types::Scalar value, const types::DType& dtype);

// A typed copy of loose values for a dtype (kind by dtype; values of other kinds fill
// 0, NaT, -1 or an empty text). Never fails.
DenseCache dense_cache_from_scalars(std::span<const types::Scalar> values, const types::DType& dtype);
// F64NullableVec over the whole vector (kept uncopied) with a copy of the mask.
StoragePtr f64_nullable_vec_storage(std::vector<double> values, const ValidityMask& validity);

}  // namespace qv::columnar
