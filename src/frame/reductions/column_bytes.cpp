#include "frame/reductions/column_bytes.h"

#include <limits>

#include "columnar/storage/column_views.h"
#include "types/dtype.h"
#include "types/scalar.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {
namespace column_bytes_local {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t text_bytes(const columnar::Column& column) {
  // The view answers only for columns without missing rows: every byte is text.
  if (const auto view = columnar::column_utf8_view(column))
    return view->offsets.empty() ? 0 : view->offsets.back() - view->offsets.front();
  std::uint64_t total = 0;
  for (const types::Scalar& v : columnar::column_values(column)) {
    if (v.is(types::ScalarTag::Utf8) && __builtin_add_overflow(total, v.as_utf8().size(), &total)) return kSaturated;
  }
  return total;
}

std::uint64_t width_of(const columnar::Column& column) {
  if (const auto tag = column.narrow_width()) return types::narrow_width_bytes(*tag);
  switch (column.dtype().kind()) {
    case types::DTypeKind::Bool:
    case types::DTypeKind::BoolNullable:
      return 1;
    case types::DTypeKind::Interval:
      return 24;
    case types::DTypeKind::Sparse:
      return 0;
    default:
      return 8;
  }
}

}  // namespace column_bytes_local
}  // namespace

std::uint64_t column_nbytes(const columnar::Column& column, bool deep) {
  using namespace column_bytes_local;
  if (deep && column.dtype().is(types::DTypeKind::Utf8)) return text_bytes(column);
  // The masked dtypes hold one mask byte per row beside their values, whatever the width.
  const std::uint64_t per_row = width_of(column) + (types::dtype_is_nullable(column.dtype()) ? 1 : 0);
  std::uint64_t bytes;
  return __builtin_mul_overflow(columnar::column_len(column), per_row, &bytes) ? kSaturated : bytes;
}

}  // namespace qv::frame
