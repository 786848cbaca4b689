#include "columnar/storage/deferred_take.h"

#include <algorithm>

#include "columnar/storage/column_views.h"
#include "columnar/gather/element_services.h"
#include "columnar/storage/storage_checks.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

bool can_defer_all_valid_float64_take(const Column& column) {
  return column.dtype().is(DTypeKind::Float64) && validity_all_valid(column.validity()) &&
         column_f64_shared_buffer(column).has_value();
}

TakePositions take_positions(SharedBuf<std::uint64_t> positions) {
  QV_CHECK(positions != nullptr, "deferred take has positions");
  std::uint64_t max_position = 0;
  for (const std::uint64_t p : *positions) max_position = std::max(max_position, p);
  return TakePositions{std::move(positions), max_position};
}

StoragePtr deferred_float64_take_storage(SharedBuf<double> source, std::uint64_t source_len, std::uint64_t offset,
                                         const TakePositions& positions, FiniteHint finite) {
  QV_CHECK(source != nullptr, "deferred take has a source buffer");
  QV_CHECK(positions.positions != nullptr, "deferred take has positions");
  checked_range_end(offset, source_len, source->size());
  if (!positions.positions->empty() && positions.max_position >= source_len) [[unlikely]]
    panic_index_oob(positions.max_position, source_len);
  return make_storage(F64Gather{.base = offset,
                                .finite = finite_hint_cell(finite),
                                .data = std::move(source),
                                .positions = positions.positions});
}

std::optional<Column> defer_all_valid_float64_take(const Column& column, const TakePositions& positions) {
  if (!column.dtype().is(DTypeKind::Float64) || !validity_all_valid(column.validity())) return std::nullopt;
  std::optional<SharedF64Start> shared = column_f64_shared_buffer(column);
  if (!shared || positions.positions == nullptr) return std::nullopt;
  const std::uint64_t source_len = column_len(column);
  const std::uint64_t rows = positions.positions->size();
  // Every finite source gives finite rows; a non-finite one says nothing about a
  // take that may leave its non-finite rows out.
  FiniteHint finite = column_finite_hint(column);
  if (finite == FiniteHint::NotFinite && rows != source_len) finite = FiniteHint::Unknown;
  StoragePtr storage = deferred_float64_take_storage(std::move(shared->buffer), source_len, shared->start, positions, finite);
  return Column(DType(DTypeKind::Float64), std::move(storage), validity_new_all_valid(rows));
}

std::optional<Column> defer_all_valid_float64_take(const Column& column, SharedBuf<std::uint64_t> positions) {
  if (positions == nullptr) return std::nullopt;
  return defer_all_valid_float64_take(column, take_positions(std::move(positions)));
}

}  // namespace qv::columnar
