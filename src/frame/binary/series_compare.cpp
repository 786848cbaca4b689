#include "frame/binary/series_compare.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/compare/column_compare.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/series_arith.h"
#include "index/alignment.h"
#include "index/index_meta.h"

namespace qv::frame {

using types::Scalar;

namespace {
namespace series_compare_local {

std::vector<columnar::OptPosition> to_opt_positions(std::span<const std::int64_t> positions) {
  std::vector<columnar::OptPosition> out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (positions[i] >= 0) out[i] = static_cast<std::uint64_t>(positions[i]);
  return out;
}

// The answer of every category against the scalar, then of a missing row; none when
// the kernel leaves a row missing (a nullable answer), which the codes cannot carry.
std::optional<std::vector<std::uint8_t>> probe_categories(const Column& values, const Scalar& value, CompareOp op) {
  const CategoricalMeta& meta = *values.categories();
  const std::uint64_t n = meta.categories.size();
  std::vector<std::int32_t> probe_codes(n + 1);
  for (std::uint64_t k = 0; k < n; ++k) probe_codes[k] = static_cast<std::int32_t>(k);
  probe_codes[n] = -1;
  const Column probe = columnar::column_from_codes_and_categories(std::move(probe_codes), meta);
  const Column answer = columnar::column_compare_scalar(probe, value, op);
  if (!columnar::validity_all_valid(answer.validity())) return std::nullopt;
  if (auto b = columnar::column_bool_slice(answer)) return std::vector<std::uint8_t>(b->begin(), b->end());
  const auto vals = columnar::column_values(answer);
  std::vector<std::uint8_t> out(vals.size());
  for (std::size_t i = 0; i < vals.size(); ++i) out[i] = vals[i].is(types::ScalarTag::Bool) && vals[i].as_bool();
  return out;
}

// Each distinct category compared once; rows read their code's answer.
std::optional<Column> compare_through_codes(const Column& values, std::span<const std::int32_t> codes,
                                            const Scalar& value, CompareOp op) {
  const std::uint64_t n = values.categories()->categories.size();
  if (n >= (std::uint64_t{1} << 31)) throw compatibility_rejected_error("too many categories", ErrorCategory::ValueError);
  const auto b = probe_categories(values, value, op);
  if (!b) return std::nullopt;
  const std::uint8_t missing = (*b)[n];
  std::int64_t first_diff = -2;  // no code: every row answers like a missing one
  std::uint64_t diffs = 0;
  for (std::uint64_t k = 0; k < n && diffs < 2; ++k) {
    if ((*b)[k] != missing) {
      if (diffs == 0) first_diff = static_cast<std::int64_t>(k);
      ++diffs;
    }
  }
  std::vector<std::uint8_t> out(codes.size());
  if (diffs <= 1) {
    for (std::size_t i = 0; i < codes.size(); ++i) out[i] = static_cast<std::uint8_t>((codes[i] == first_diff) ^ missing);
  } else {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const std::int32_t c = codes[i];
      out[i] = (c >= 0 && static_cast<std::uint64_t>(c) < n) ? (*b)[static_cast<std::size_t>(c)] : missing;
    }
  }
  return columnar::column_from_bool_vec(std::move(out));
}

}  // namespace series_compare_local
}  // namespace

namespace scl = series_compare_local;

Series series_compare_series(const Series& left, const Series& right, CompareOp op) {
  const bool lcat = left.categorical.has_value();
  const bool rcat = right.categorical.has_value();
  if (!compare_op_is_equality(op) && (lcat || rcat)) return series_categorical_order_compare(left, right, op);
  if (lcat && rcat) check_categories_compatible(left, right);
  LabelName name = binary_result_name(left, right);
  if (index::index_equals(left.index, right.index)) {
    Column result = columnar::column_compare(left.values, right.values, op);
    return series_new(std::move(name), index::index_clone(left.index), std::move(result));
  }
  IndexAlignment al = align_index_pair(left.index, right.index);
  index::validate_alignment(al);
  const auto lp = scl::to_opt_positions(al.left);
  const auto rp = scl::to_opt_positions(al.right);
  const Column a = columnar::column_take_or_null(left.values, lp);
  const Column b = columnar::column_take_or_null(right.values, rp);
  Column result = columnar::column_compare(a, b, op);
  return series_new(std::move(name), std::move(al.joined), std::move(result));
}

Series series_eq(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Eq); }
Series series_ne(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Ne); }
Series series_lt(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Lt); }
Series series_le(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Le); }
Series series_gt(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Gt); }
Series series_ge(const Series& left, const Series& right) { return series_compare_series(left, right, CompareOp::Ge); }

Series series_compare_op(const Series& series, const Scalar& value, CompareOp op) {
  if (!compare_op_is_equality(op) && series.categorical) return series_categorical_scalar_compare(series, value, op);
  const Column& values = series.values;
  if (values.categories() != nullptr) {
    if (const auto codes = columnar::column_category_codes_view(values)) {
      if (auto result = scl::compare_through_codes(values, *codes, value, op))
        return series_from_parts(series.name, index::index_clone(series.index), std::move(*result));
    }
  }
  // Integers against a number exactly, as the frame comparison does; the column kernel
  // rounds integers above 2^53 to the nearest float.
  if (!value.is(types::ScalarTag::Bool)) {
    if (auto exact = int64_column_against_number(values, value, op))
      return series_from_parts(series.name, index::index_clone(series.index), std::move(*exact));
  }
  Column result = columnar::column_compare_scalar(values, value, op);
  return series_from_parts(series.name, index::index_clone(series.index), std::move(result));
}

}  // namespace qv::frame
