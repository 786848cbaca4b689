#include "frame/binary/series_logical.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/alignment.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/series_arith.h"
#include "index/alignment.h"
#include "index/index_meta.h"
#include "types/dtype.h"

namespace qv::frame {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace series_logical_local {

// Per row: kKleeneFalse, kKleeneTrue, or kKleeneMissing for anything not a Bool.
std::vector<std::uint8_t> kleene_states(const Column& column) {
  if (auto b = columnar::column_bool_slice(column)) return {b->begin(), b->end()};
  const auto values = columnar::column_values(column);
  std::vector<std::uint8_t> out(values.size(), kKleeneMissing);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].is(ScalarTag::Bool)) out[i] = values[i].as_bool() ? kKleeneTrue : kKleeneFalse;
  return out;
}

std::vector<std::uint8_t> gather_states(std::span<const std::uint8_t> states, std::span<const std::int64_t> positions) {
  std::vector<std::uint8_t> out(positions.size(), kKleeneMissing);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::int64_t p = positions[i];
    if (p < 0) continue;
    QV_CHECK(static_cast<std::uint64_t>(p) < states.size(), "pos in bounds");
    out[i] = states[static_cast<std::size_t>(p)];
  }
  return out;
}

// A plain Bool column without missing rows; with missing rows the column that the
// values Bool and Null infer.
Column column_from_states(const std::vector<std::uint8_t>& states) {
  bool any_missing = false;
  for (std::uint8_t s : states) any_missing |= s == kKleeneMissing;
  if (!any_missing) return columnar::column_from_bool_vec(states);
  std::vector<Scalar> values;
  values.reserve(states.size());
  for (std::uint8_t s : states) values.push_back(s == kKleeneMissing ? Scalar::null() : Scalar::boolean(s == kKleeneTrue));
  return columnar::column_from_scalars(std::move(values));
}

enum class Logic : std::uint8_t { Or, And };

Series series_kleene(const Series& left, const Series& right, Logic logic) {
  const std::string_view name = logic == Logic::Or ? "or" : "and";
  require_boolean_series(left, name);
  require_boolean_series(right, name);
  if (!index::index_has_duplicates(left.index) && index::index_equals(left.index, right.index)) {
    const auto a = columnar::column_bool_slice(left.values);
    const auto b = columnar::column_bool_slice(right.values);
    if (a && b && a->size() == b->size()) {
      std::vector<std::uint8_t> out(a->size());
      if (logic == Logic::Or) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(((*a)[i] | (*b)[i]) != 0);
      } else {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(((*a)[i] & (*b)[i]) != 0);
      }
      return series_new(binary_result_name(left, right), index::index_clone(left.index),
                        columnar::column_from_bool_vec(std::move(out)));
    }
  }
  IndexAlignment al = align_for_binary_op(left.index, right.index);
  index::validate_alignment(al);
  const auto a = gather_states(kleene_states(left.values), al.left);
  const auto b = gather_states(kleene_states(right.values), al.right);
  const auto out = logic == Logic::Or ? kleene_or_values(a, b) : kleene_and_values(a, b);
  return series_new(binary_result_name(left, right), std::move(al.joined), column_from_states(out));
}

}  // namespace series_logical_local
}  // namespace

namespace sll = series_logical_local;

void require_boolean_series(const Series& series, std::string_view op_name) {
  const types::DType& dtype = series.values.dtype();
  if (dtype.is(DTypeKind::Bool) || dtype.is(DTypeKind::BoolNullable)) return;
  for (const Scalar& v : columnar::column_values(series.values)) {
    if (v.is(ScalarTag::Bool)) continue;
    types::DType found;
    if (v.is(ScalarTag::Null)) {
      // A NaN is a float value, not a null.
      if (v.null_kind() != NullKind::NaN) continue;
      found = types::DType(DTypeKind::Float64);
    } else {
      found = types::scalar_natural_dtype(v);
    }
    throw compatibility_rejected_error(
        fmt::format("boolean series required for {}; found dtype {}", op_name, types::dtype_debug(found)),
        ErrorCategory::ValueError);
  }
}

Series series_or(const Series& left, const Series& right) { return sll::series_kleene(left, right, sll::Logic::Or); }
Series series_and(const Series& left, const Series& right) { return sll::series_kleene(left, right, sll::Logic::And); }

Series series_not(const Series& series) {
  require_boolean_series(series, "not");
  Column result = [&] {
    if (auto b = columnar::column_bool_slice(series.values)) {
      std::vector<std::uint8_t> out(b->size());
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((*b)[i] == 0);
      return columnar::column_from_bool_vec(std::move(out));
    }
    const auto values = columnar::column_values(series.values);
    std::vector<Scalar> out;
    out.reserve(values.size());
    for (const Scalar& v : values) out.push_back(v.is(ScalarTag::Bool) ? Scalar::boolean(!v.as_bool()) : Scalar::null());
    return columnar::column_from_scalars(std::move(out));
  }();
  return series_new_named("~" + series.name.text, index::index_clone(series.index), std::move(result));
}

Series series_coerce_like(const Series& target, Series result) {
  Column coerced = coerce_where_other(target.values, columnar::column_clone(result.values));
  return series_from_parts(result.name, index::index_clone(result.index), std::move(coerced));
}

}  // namespace qv::frame
