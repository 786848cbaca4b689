// Temporary placeholders, removed one by one as construction and typed views land.
#include "columnar/column_build.h"
#include "columnar/column_views.h"
#include "types/error.h"

namespace qv::columnar {
Column column_new(types::DType dtype, std::vector<types::Scalar> values) { QV_PANIC("column_new not built"); }
Column column_from_scalars(std::vector<types::Scalar> values) { QV_PANIC("column_from_scalars not built"); }
Column column_object_from_scalars(std::vector<types::Scalar> values) { QV_PANIC("column_object_from_scalars not built"); }
Column column_from_f64_vec(std::vector<double> values) { QV_PANIC("column_from_f64_vec not built"); }
Column column_from_f64_vec_nan_scan(std::vector<double> values) { QV_PANIC("column_from_f64_vec_nan_scan not built"); }
Column column_from_f64_vec_hinted(std::vector<double> values, bool may_hold_nan) { QV_PANIC("column_from_f64_vec_hinted not built"); }
Column column_from_f64_vec_flagged(std::vector<double> values, bool any_nan, bool all_finite) { QV_PANIC("column_from_f64_vec_flagged not built"); }
Column column_from_f64_vec_with_validity(std::vector<double> values, ValidityMask validity) { QV_PANIC("column_from_f64_vec_with_validity not built"); }
Column column_from_f64_values(std::vector<double> values) { QV_PANIC("column_from_f64_values not built"); }
Column column_from_f64_chunks(std::vector<F64SliceRecord> chunks, std::uint64_t rows) { QV_PANIC("column_from_f64_chunks not built"); }
Column column_from_i64_vec(std::vector<std::int64_t> values) { QV_PANIC("column_from_i64_vec not built"); }
Column column_from_i64_values(std::vector<std::int64_t> values) { QV_PANIC("column_from_i64_values not built"); }
Column column_from_i64_chunks(std::vector<I64SliceRecord> chunks, std::uint64_t rows) { QV_PANIC("column_from_i64_chunks not built"); }
Column column_from_bool_vec(std::vector<std::uint8_t> values) { QV_PANIC("column_from_bool_vec not built"); }
Column column_from_bool_vec_with_validity(std::vector<std::uint8_t> values, ValidityMask validity) { QV_PANIC("column_from_bool_vec_with_validity not built"); }
Column column_from_datetime_vec(std::vector<std::int64_t> nanos) { QV_PANIC("column_from_datetime_vec not built"); }
Column column_from_datetime_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity) { QV_PANIC("column_from_datetime_vec_with_validity not built"); }
Column column_from_timedelta_vec_with_validity(std::vector<std::int64_t> nanos, ValidityMask validity) { QV_PANIC("column_from_timedelta_vec_with_validity not built"); }
Column column_from_utf8_buffer(std::vector<char> bytes, std::vector<std::uint64_t> offsets) { QV_PANIC("column_from_utf8_buffer not built"); }
Column column_from_codes_and_categories(std::vector<std::int32_t> codes, CategoricalMeta meta) { QV_PANIC("column_from_codes_and_categories not built"); }
Column column_finish_like(Column result, const Column& source) { QV_PANIC("column_finish_like not built"); }
Column column_inherit_flags(Column result, const Column& source) { QV_PANIC("column_inherit_flags not built"); }
Column column_with_utf8_flag(Column column) { QV_PANIC("column_with_utf8_flag not built"); }
Column column_with_dtype(const Column& source, types::DType dtype) { QV_PANIC("column_with_dtype not built"); }
types::Scalar scalar_normalize_missing(types::Scalar value, const types::DType& dtype) { QV_PANIC("scalar_normalize_missing not built"); }
std::optional<std::span<const double>> column_f64_slice(const Column& column) { QV_PANIC("column_f64_slice not built"); }
std::optional<std::span<const std::int64_t>> column_i64_slice(const Column& column) { QV_PANIC("column_i64_slice not built"); }
std::optional<std::span<const std::uint8_t>> column_bool_slice(const Column& column) { QV_PANIC("column_bool_slice not built"); }
std::optional<Utf8View> column_utf8_view(const Column& column) { QV_PANIC("column_utf8_view not built"); }
std::optional<std::span<const std::int64_t>> column_datetime_i64_slice(const Column& column) { QV_PANIC("column_datetime_i64_slice not built"); }
std::optional<std::span<const std::int64_t>> column_timedelta_i64_slice(const Column& column) { QV_PANIC("column_timedelta_i64_slice not built"); }
std::optional<PeriodOrdinals> column_period_ordinals(const Column& column) { QV_PANIC("column_period_ordinals not built"); }
std::optional<SharedF64Start> column_f64_shared_buffer(const Column& column) { QV_PANIC("column_f64_shared_buffer not built"); }
std::optional<SharedF64Start> column_f64_dense_view(const Column& column) { QV_PANIC("column_f64_dense_view not built"); }
std::optional<SharedBuf<std::int64_t>> column_i64_no_null_view(const Column& column) { QV_PANIC("column_i64_no_null_view not built"); }
std::optional<F64WithValidity> column_f64_with_validity(const Column& column) { QV_PANIC("column_f64_with_validity not built"); }
std::optional<I64WithValidity> column_i64_with_validity(const Column& column) { QV_PANIC("column_i64_with_validity not built"); }
bool column_utf8_has_non_text(const Column& column) { QV_PANIC("column_utf8_has_non_text not built"); }
std::optional<std::span<const std::int32_t>> column_category_codes_view(const Column& column) { QV_PANIC("column_category_codes_view not built"); }
bool scalar_slices_equal(std::span<const types::Scalar> a, std::span<const types::Scalar> b, std::uint64_t n) { QV_PANIC("scalar_slices_equal not built"); }
std::optional<DenseCycle> column_i64_dense_cycle(const Column& column) { QV_PANIC("column_i64_dense_cycle not built"); }
std::vector<std::pair<const double*, std::uint64_t>> weighted_sum_pending_weights( std::span<const ColumnStorage* const> storages) { QV_PANIC("weighted_sum_pending_weights not built"); }
}  // namespace qv::columnar
