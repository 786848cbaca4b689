#include "python/reductions/reduction_small_helpers.h"

#include <cmath>

#include "python/args/dtype_args.h"
#include "python/frame/frame_support_text.h"
#include "types/dtype_rules.h"

namespace qv::py {

// Cells are padded by characters, not bytes: what a reader sees.
std::string info_table_row(std::vector<std::string> cells, std::span<const std::uint64_t> order,
                           std::span<const std::uint64_t> widths) {
  std::string out;
  bool first = true;
  for (std::uint64_t p : order) {
    if (!first) out += "  ";
    first = false;
    const std::string& cell = cells[p];
    out += cell;
    const std::uint64_t n = text_char_count(cell);
    if (n < widths[p]) out.append(widths[p] - n, ' ');
  }
  out += '\n';
  return out;
}

std::optional<std::string> nlargest_refused_dtype(const columnar::Column& column) {
  using types::DTypeKind;
  std::string name = narrow_dtype_name(column);
  if (name == "object") return name;
  switch (column.dtype().kind()) {
    case DTypeKind::Null:
    case DTypeKind::Utf8:
    case DTypeKind::Categorical:
    case DTypeKind::Interval:
    case DTypeKind::Sparse: return name;
    default: return std::nullopt;
  }
}

types::Scalar cast_scalar_to_dtype(const types::Scalar& value, const types::DType& target) {
  using types::DTypeKind;
  using types::Scalar;
  using types::ScalarTag;
  if (value.is_missing()) return types::dtype_missing_scalar(target);
  const bool to_bool = target.is(DTypeKind::Bool) || target.is(DTypeKind::BoolNullable);
  const bool to_int = target.is(DTypeKind::Int64) || target.is(DTypeKind::Int64Nullable);
  const bool to_float = target.is(DTypeKind::Float64) || target.is(DTypeKind::Float64Nullable);
  switch (value.tag()) {
    case ScalarTag::Bool:
      if (to_int) return Scalar::int64(value.as_bool() ? 1 : 0);
      if (to_float) return Scalar::float64(value.as_bool() ? 1.0 : 0.0);
      return value;
    case ScalarTag::Int64:
      if (to_bool) return Scalar::boolean(value.as_int64() != 0);
      if (to_float) return Scalar::float64(static_cast<double>(value.as_int64()));
      return value;
    case ScalarTag::Float64: {
      const double x = value.as_f64();
      if (to_bool) return Scalar::boolean(x != 0.0);
      // 9e18 keeps the conversion well inside int64 without relying on rounding near 2^63.
      if (to_int && x == std::trunc(x) && std::fabs(x) < 9e18) return Scalar::int64(static_cast<std::int64_t>(x));
      return value;
    }
    default: return value;
  }
}

}  // namespace qv::py
