// Building columns: from loose values (inferred or named dtype), typed vectors, text
// buffers, chunk lists and categorical codes.
#pragma once

#include <cstdint>
#include <vector>

#include "columnar/column.h"
#include "columnar/column_storage.h"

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

// Bytes from outside are checked as UTF-8 here, where they enter.
Column column_from_utf8_buffer(std::vector<char> bytes, std::vector<std::uint64_t> offsets);
Column column_from_codes_and_categories(std::vector<std::int32_t> codes, CategoricalMeta meta);

Column column_finish_like(Column result, const Column& source);
Column column_inherit_flags(Column result, const Column& source);
Column column_with_utf8_flag(Column column);
Column column_with_dtype(const Column& source, types::DType dtype);
types::Scalar scalar_normalize_missing(types::Scalar value, const types::DType& dtype);

}  // namespace qv::columnar
