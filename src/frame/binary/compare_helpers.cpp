#include "frame/binary/compare_helpers.h"

#include <absl/container/flat_hash_map.h>

#include <string>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/compare/column_compare.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "types/scalar_convert.h"
#include <cmath>
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/binary/categorical_compare.h"
#include "types/dtype_rules.h"
#include "types/types_error.h"

namespace qv::frame {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

std::optional<std::vector<std::int64_t>> series_category_codes(const Series& series) {
  if (!series.categorical) return std::nullopt;
  const auto codes = categorical_codes_of_column(series.values, series.categorical->categories);
  if (!codes) return std::nullopt;
  return std::vector<std::int64_t>(codes->codes.begin(), codes->codes.end());
}

std::vector<std::int64_t> series_category_codes_or_error(const Series& series) {
  auto codes = series_category_codes(series);
  if (!codes) throw compatibility_rejected_error(std::string(kSeriesNotCategorical), ErrorCategory::ValueError);
  return std::move(*codes);
}

std::vector<std::int64_t> values_to_category_codes(std::span<const Scalar> values,
                                                   std::span<const Scalar> categories) {
  std::vector<std::int64_t> out(values.size(), -1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].is_missing()) continue;
    bool found = false;
    for (std::size_t k = 0; k < categories.size(); ++k) {
      if (types::scalar_equal_values(categories[k], values[i])) {
        out[i] = static_cast<std::int64_t>(k);
        found = true;
        break;
      }
    }
    if (!found) throw compatibility_rejected_error(std::string(kNotACategory));
  }
  return out;
}

std::vector<std::uint8_t> compare_code_pairs(std::span<const std::int64_t> left, std::span<const std::int64_t> right,
                                             CompareOp op) {
  QV_CHECK(left.size() == right.size(), "code lists of one length");
  std::vector<std::uint8_t> out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i)
    out[i] = left[i] >= 0 && right[i] >= 0 && compare_values<std::int64_t>(left[i], right[i], op);
  return out;
}

std::vector<std::uint8_t> kleene_or_values(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) {
  QV_CHECK(left.size() == right.size(), "value lists of one length");
  std::vector<std::uint8_t> out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::uint8_t a = left[i];
    const std::uint8_t b = right[i];
    if (a == kKleeneTrue || b == kKleeneTrue) {
      out[i] = kKleeneTrue;
    } else if (a == kKleeneFalse && b == kKleeneFalse) {
      out[i] = kKleeneFalse;
    } else {
      out[i] = kKleeneMissing;
    }
  }
  return out;
}

std::vector<std::uint8_t> kleene_and_values(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) {
  QV_CHECK(left.size() == right.size(), "value lists of one length");
  std::vector<std::uint8_t> out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::uint8_t a = left[i];
    const std::uint8_t b = right[i];
    if (a == kKleeneFalse || b == kKleeneFalse) {
      out[i] = kKleeneFalse;
    } else if (a == kKleeneTrue && b == kKleeneTrue) {
      out[i] = kKleeneTrue;
    } else {
      out[i] = kKleeneMissing;
    }
  }
  return out;
}

ScalarFactorization factorize_scalars(std::span<const Scalar> values) {
  ScalarFactorization out;
  out.codes.assign(values.size(), -1);
  // Keys borrow text from `values`, which outlive the map. Two values of one key are
  // confirmed with scalar_eq (periods of other frequencies share a key).
  absl::flat_hash_map<types::ScalarKey, std::vector<std::int64_t>, types::ScalarKeyHash> seen;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is_missing()) continue;
    std::vector<std::int64_t>& codes = seen[types::scalar_key(v)];
    std::int64_t code = -1;
    for (std::int64_t c : codes) {
      if (types::scalar_eq(out.categories[static_cast<std::size_t>(c)], v)) {
        code = c;
        break;
      }
    }
    if (code < 0) {
      code = static_cast<std::int64_t>(out.categories.size());
      out.categories.push_back(v);
      codes.push_back(code);
    }
    out.codes[i] = code;
  }
  return out;
}

int three_way_i64_f64(std::int64_t a, double b) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (b >= kTwo63) return -1;
  if (b < -kTwo63) return 1;
  const double t = std::trunc(b);
  const auto ti = static_cast<std::int64_t>(t);  // in range: -2^63 <= t < 2^63
  if (a != ti) return a < ti ? -1 : 1;
  const double frac = b - t;
  return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

std::vector<std::uint8_t> compare_i64_with_f64_exact(std::span<const std::int64_t> values, double x, CompareOp op) {
  QV_CHECK(!std::isnan(x), "a number to compare with");
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= kTwo63 || x < -kTwo63) {
    // Beyond every int64: the answer is the same for all rows.
    const bool above = x > 0;
    bool answer = false;
    switch (op) {
      case CompareOp::Gt:
      case CompareOp::Ge: answer = !above; break;
      case CompareOp::Lt:
      case CompareOp::Le: answer = above; break;
      case CompareOp::Eq: answer = false; break;
      case CompareOp::Ne: answer = true; break;
    }
    return std::vector<std::uint8_t>(values.size(), answer);
  }
  // Inside the int64 range an integer threshold gives the same answers: a > x iff
  // a > floor(x), a >= x iff a >= ceil(x), and a fraction never equals an integer.
  const double lo = std::floor(x);
  const double hi = std::ceil(x);
  std::int64_t t = 0;
  switch (op) {
    case CompareOp::Gt:
    case CompareOp::Le: t = static_cast<std::int64_t>(lo); break;
    case CompareOp::Lt:
    case CompareOp::Ge: t = static_cast<std::int64_t>(hi); break;
    case CompareOp::Eq:
    case CompareOp::Ne:
      if (lo != x) return std::vector<std::uint8_t>(values.size(), op == CompareOp::Ne);
      t = static_cast<std::int64_t>(lo);
      break;
  }
  return columnar::compare_i64_scalar(values, t, op);
}

std::optional<Column> int64_column_against_number(const Column& column, const Scalar& value, CompareOp op) {
  if (!column.dtype().is(types::DTypeKind::Int64)) return std::nullopt;
  const auto number = types::scalar_to_number(value);
  if (!number) return std::nullopt;
  const auto typed = columnar::column_i64_with_validity(column);
  if (!typed) return std::nullopt;
  std::vector<std::uint8_t> out;
  if (value.is(ScalarTag::Int64)) {
    out = columnar::compare_i64_scalar(typed->values, value.as_int64(), op);
  } else if (std::isnan(*number)) {
    out.assign(typed->values.size(), op == CompareOp::Ne);
  } else {
    out = compare_i64_with_f64_exact(typed->values, *number, op);
  }
  const columnar::ValidityMask& mask = *typed->validity;
  if (!columnar::validity_all_valid(mask)) {
    const std::uint8_t missing = op == CompareOp::Ne;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (!columnar::validity_is_valid(mask, i)) out[i] = missing;
  }
  return columnar::column_from_bool_vec(std::move(out));
}

Column coerce_where_other(const Column& target, const Column& replacement) {
  const types::DType& t = target.dtype();
  const types::DType& r = replacement.dtype();
  if (t == r) return columnar::column_clone(replacement);
  types::DType common;
  try {
    common = types::common_dtype(t, r);
  } catch (const types::TypesError&) {
    // No dtype holds both: the values stay as they are, as objects.
    const auto values = columnar::column_values(replacement);
    return columnar::column_object_from_scalars(std::vector<Scalar>(values.begin(), values.end()));
  }
  if (common.is(DTypeKind::Int64) && columnar::column_any_missing(replacement)) common = types::DType(DTypeKind::Float64);
  if (common == r) return columnar::column_clone(replacement);
  return columnar::column_astype(replacement, common);
}

}  // namespace qv::frame
