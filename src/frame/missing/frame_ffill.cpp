#include "frame/missing/frame_ffill.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace frame_ffill_local {

using columnar::OptPosition;
using types::DTypeKind;

// Source row of each output row: itself when present, the last present row above
// within the limit, or none. `missing(r)` says whether row r holds no value.
template <class Missing>
std::vector<OptPosition> fill_sources(std::uint64_t rows, std::optional<std::uint64_t> limit, Missing missing) {
  std::vector<OptPosition> out(rows);
  const std::uint64_t cap = limit.value_or(UINT64_MAX);
  bool seen = false;
  std::uint64_t last = 0;
  std::uint64_t run = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!missing(r)) {
      seen = true;
      last = r;
      run = 0;
      out[r] = r;
      continue;
    }
    ++run;
    if (seen && run <= cap) out[r] = last;
  }
  return out;
}

// Storages whose validity alone marks the missing rows.
bool validity_tells_missing(const Column& column) {
  const columnar::ColumnStorage& s = column.storage();
  switch (column.dtype().kind()) {
    case DTypeKind::Bool:
      return s.get_if<columnar::BoolBuffer>() || s.get_if<columnar::BoolShifted>() ||
             s.get_if<columnar::BoolStrided>() || s.get_if<columnar::BoolNullableBytes>();
    case DTypeKind::Utf8:
      return s.get_if<columnar::Utf8Buffer>() || s.get_if<columnar::Utf8NullableBuffer>() ||
             s.get_if<columnar::Utf8Window>();
    default: return false;
  }
}

// The fill sources from typed values and the validity bitmap; none for a column
// without typed storage, which goes through its Scalars.
std::optional<std::vector<OptPosition>> typed_fill_sources(const Column& column, std::uint64_t rows,
                                                           std::optional<std::uint64_t> limit) {
  const columnar::ValidityMask& validity = column.validity();
  if (validity.len() != rows) return std::nullopt;
  const bool all_valid = columnar::validity_all_valid(validity);
  // One bitmap per column instead of a lookup per row.
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(validity);
  auto invalid = [&](std::uint64_t r) { return !all_valid && ((words[r >> 6] >> (r & 63)) & 1) == 0; };
  if (auto f = columnar::column_f64_with_validity(column); f && f->values.size() == rows) {
    const auto v = f->values;
    return fill_sources(rows, limit, [&](std::uint64_t r) { return std::isnan(v[r]) || invalid(r); });
  }
  if (auto i = columnar::column_i64_with_validity(column); i && i->values.size() == rows)
    return fill_sources(rows, limit, invalid);
  std::optional<std::span<const std::int64_t>> stamps;
  const columnar::ColumnStorage& s = column.storage();
  if (column.dtype().is(DTypeKind::Datetime64)) {
    if (const auto* b = s.get_if<columnar::DatetimeNullableVec>()) stamps = std::span<const std::int64_t>(b->data);
    else stamps = columnar::column_datetime_i64_slice(column);
  } else if (column.dtype().is(DTypeKind::Timedelta64)) {
    if (const auto* b = s.get_if<columnar::TimedeltaNullableVec>()) stamps = std::span<const std::int64_t>(b->data);
    else stamps = columnar::column_timedelta_i64_slice(column);
  }
  if (stamps && stamps->size() == rows) {
    const auto v = *stamps;
    return fill_sources(rows, limit, [&](std::uint64_t r) { return v[r] == types::kNaT || invalid(r); });
  }
  if (column.dtype().is(DTypeKind::Categorical)) {
    if (auto codes = columnar::column_category_codes_view(column); codes && codes->size() == rows) {
      const auto c = *codes;
      return fill_sources(rows, limit, [&](std::uint64_t r) { return c[r] < 0 || invalid(r); });
    }
  }
  if (validity_tells_missing(column)) return fill_sources(rows, limit, invalid);
  return std::nullopt;
}

std::vector<OptPosition> scalar_fill_sources(const Column& column, std::optional<std::uint64_t> limit) {
  const auto values = columnar::column_values(column);
  return fill_sources(values.size(), limit, [&](std::uint64_t r) { return values[r].is_missing(); });
}

}  // namespace frame_ffill_local
}  // namespace

DataFrame frame_ffill(const DataFrame& frame, std::optional<std::uint64_t> limit) {
  using namespace frame_ffill_local;
  const auto [rows, c] = frame_shape(frame);
  auto columns = columnar::par_map_columns(
      c, rows,
      [&frame, limit](std::uint64_t p) -> Column {
        const Column* column = frame_column_at(frame, p);
        QV_CHECK(column != nullptr, "column in bounds");
        if (!columnar::column_any_missing(*column)) return columnar::column_clone(*column);
        auto sources = typed_fill_sources(*column, columnar::column_len(*column), limit);
        if (!sources) sources = scalar_fill_sources(*column, limit);
        return columnar::column_take_or_null(*column, *sources);
      },
      columnar::column_fan_out::kByPosition);
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace qv::frame
