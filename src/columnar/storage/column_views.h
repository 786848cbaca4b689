// Typed views: the fast road every kernel takes. Each answers only for the backings
// and dtypes it knows and returns none otherwise; the caller then falls back to the
// materialised Scalars.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

std::optional<std::span<const double>> column_f64_slice(const Column& column);
std::optional<std::span<const std::int64_t>> column_i64_slice(const Column& column);
std::optional<std::span<const std::uint8_t>> column_bool_slice(const Column& column);

struct Utf8View {
  std::span<const char> bytes;
  std::span<const std::uint64_t> offsets;  // rows + 1 entries
  std::uint64_t rows() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};
std::optional<Utf8View> column_utf8_view(const Column& column);

std::optional<std::span<const std::int64_t>> column_datetime_i64_slice(const Column& column);
std::optional<std::span<const std::int64_t>> column_timedelta_i64_slice(const Column& column);
struct PeriodOrdinals {
  std::span<const std::int64_t> ordinals;
  types::PeriodFreq freq;
};
std::optional<PeriodOrdinals> column_period_ordinals(const Column& column);

struct SharedF64Start {
  SharedBuf<double> buffer;
  std::uint64_t start;
};
std::optional<SharedF64Start> column_f64_shared_buffer(const Column& column);
std::optional<SharedF64Start> column_f64_dense_view(const Column& column);
std::optional<SharedBuf<std::int64_t>> column_i64_no_null_view(const Column& column);

struct F64WithValidity {
  std::span<const double> values;
  const ValidityMask* validity;
};
std::optional<F64WithValidity> column_f64_with_validity(const Column& column);
struct I64WithValidity {
  std::span<const std::int64_t> values;
  const ValidityMask* validity;
};
std::optional<I64WithValidity> column_i64_with_validity(const Column& column);

bool column_utf8_has_non_text(const Column& column);
std::optional<std::span<const std::int32_t>> column_category_codes_view(const Column& column);
bool scalar_slices_equal(std::span<const types::Scalar> a, std::span<const types::Scalar> b, std::uint64_t n);
std::optional<DenseCycle> column_i64_dense_cycle(const Column& column);
std::vector<std::pair<const double*, std::uint64_t>> weighted_sum_pending_weights(
    std::span<const ColumnStorage* const> storages);

}  // namespace qv::columnar
