#include "columnar/storage/constant_columns.h"

#include <cmath>
#include <span>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/storage_internal.h"
#include "columnar/storage/validity.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using storage_detail::any_nan;

namespace {

// v - v is NaN exactly for NaN and the infinities; no early exit, so it vectorises.
bool any_not_finite(std::span<const double> values) {
  bool found = false;
  for (double v : values) found |= (v - v) != (v - v);
  return found;
}

}  // namespace

StoragePtr shared_f64_storage(SharedBuf<double> values, std::optional<bool> all_finite) {
  const FiniteHint hint = !all_finite ? FiniteHint::Unknown : *all_finite ? FiniteHint::Finite : FiniteHint::NotFinite;
  return f64_buffer_storage(std::move(values), hint);
}

SharedBuf<std::int64_t> shared_i64_filled(std::uint64_t n, std::int64_t value) {
  return share_vec(std::vector<std::int64_t>(n, value));
}

Column column_from_constant_bool(bool value, std::uint64_t n) {
  return Column(DType(DTypeKind::Bool), make_storage(BoolBuffer{.data = share_vec(std::vector<std::uint8_t>(n, value))}),
                validity_new_all_valid(n));
}

Column column_from_constant_i64(std::int64_t value, std::uint64_t n) {
  return Column(DType(DTypeKind::Int64), make_storage(I64Buffer{.data = shared_i64_filled(n, value)}),
                validity_new_all_valid(n));
}

Column column_from_constant_f64(std::uint64_t n, double x) {
  if (!std::isnan(x) && n > 0) {
    return Column(DType(DTypeKind::Float64), shared_f64_storage(share_vec(std::vector<double>(n, x)), std::isfinite(x)),
                  validity_new_all_valid(n));
  }
  // A NaN constant (every row missing) or no rows: the general builder sets the mask.
  std::vector<double> values(n, x);
  const bool has_nan = any_nan(values);
  const bool all_finite = !any_not_finite(values);
  return column_from_f64_vec_flagged(std::move(values), has_nan, all_finite);
}

Column column_from_shared_f64(SharedBuf<double> values) {
  if (!values) values = share_vec(std::vector<double>{});
  const std::span<const double> v(*values);
  ValidityMask validity = validity_new_all_valid(v.size());
  bool all_finite = true;
  if (any_not_finite(v)) {
    all_finite = false;
    if (any_nan(v)) validity = validity_from_f64_not_nan(v);
  }
  return Column(DType(DTypeKind::Float64), shared_f64_storage(std::move(values), all_finite), std::move(validity));
}

}  // namespace qv::columnar
