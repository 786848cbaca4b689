#include "join/merge_output.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/backing_reads.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "join/int_key_join.h"
#include "types/dtype.h"
#include "types/dtype_rules.h"

namespace qv::join {

namespace {
namespace merge_output_local {

using types::DTypeKind;
using types::Scalar;

bool any_absent(std::span<const OptPosition> positions) {
  return std::any_of(positions.begin(), positions.end(), [](const OptPosition& p) { return !p.has_value(); });
}

bool holds_missing(const Column& column) {
  if (!columnar::validity_all_valid(column.validity())) return true;
  if (auto f = columnar::column_f64_slice(column)) {
    return std::any_of(f->begin(), f->end(), [](double v) { return v != v; });
  }
  if (columnar::column_i64_slice(column)) return false;
  for (const Scalar& s : columnar::column_values(column))
    if (s.is_missing()) return true;
  return false;
}

// Typed 64-bit values straight into floats and a validity bitmap.
template <class T>
Column floats_with_gaps(std::span<const T> values, std::span<const OptPosition> positions) {
  std::vector<double> out(positions.size(), 0.0);
  auto validity = columnar::validity_new_all_valid(positions.size());
  for (std::uint64_t k = 0; k < positions.size(); ++k) {
    if (positions[k]) {
      out[k] = static_cast<double>(values[*positions[k]]);
    } else {
      out[k] = 0.0;
      columnar::validity_set(validity, k, false);
    }
  }
  return columnar::column_from_f64_vec_with_validity(std::move(out), std::move(validity));
}

template <class T>
std::vector<T> gather_complete(std::span<const T> values, std::span<const std::uint64_t> positions) {
  std::vector<T> out(positions.size());
  for_join_ranges(positions.size(), [&](std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t k = start; k < end; ++k) {
      QV_CHECK(positions[k] < values.size(), "join row within its side");
      out[k] = values[positions[k]];
    }
  });
  return out;
}

std::vector<OptPosition> optional_positions(std::span<const std::uint64_t> positions) {
  std::vector<OptPosition> out(positions.size());
  for (std::uint64_t k = 0; k < positions.size(); ++k)
    if (positions[k] != kNoRow) out[k] = positions[k];
  return out;
}

}  // namespace merge_output_local
}  // namespace

Column take_rows_by_positions(const Column& column, std::span<const std::uint64_t> positions) {
  if (auto ints = columnar::column_i64_slice(column)) {
    Column gathered = columnar::column_from_i64_vec(columnar::gather_i64_values(*ints, positions));
    return columnar::column_inherit_flags(std::move(gathered), column);
  }
  return columnar::column_take(column, positions);
}

Column gather_non_numeric_column(const Column& column, std::span<const OptPosition> positions) {
  using merge_output_local::DTypeKind;
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Bool || kind == DTypeKind::Utf8 || kind == DTypeKind::Categorical) {
    return columnar::column_gather_optional_positions(column, positions, types::NullKind::Null);
  }
  return columnar::column_take_or_null(column, positions);
}

Column gather_output_column(const Column& column, std::span<const OptPosition> positions) {
  using merge_output_local::DTypeKind;
  const DTypeKind kind = column.dtype().kind();
  if (kind != DTypeKind::Int64 && kind != DTypeKind::Float64) return gather_non_numeric_column(column, positions);
  if (!merge_output_local::any_absent(positions) || merge_output_local::holds_missing(column)) {
    return columnar::column_take_or_null(column, positions);
  }
  Column result = [&] {
    if (auto ints = columnar::column_i64_slice(column)) return merge_output_local::floats_with_gaps(*ints, positions);
    if (auto floats = columnar::column_f64_slice(column))
      return merge_output_local::floats_with_gaps(*floats, positions);
    // No typed storage: cast each gathered value.
    auto values = columnar::column_values(column);
    std::vector<double> out(positions.size(), 0.0);
    auto validity = columnar::validity_new_all_valid(positions.size());
    for (std::uint64_t k = 0; k < positions.size(); ++k) {
      const Scalar* v = positions[k] ? &values[*positions[k]] : nullptr;
      if (v == nullptr || v->is_missing()) {
        columnar::validity_set(validity, k, false);
      } else if (v->is(types::ScalarTag::Int64)) {
        out[k] = static_cast<double>(v->as_int64());
      } else if (v->is(types::ScalarTag::Float64)) {
        out[k] = v->as_f64();
      } else {
        columnar::validity_set(validity, k, false);
      }
    }
    return columnar::column_from_f64_vec_with_validity(std::move(out), std::move(validity));
  }();
  // A float32 code survives; an integer code does not fit a float column.
  return columnar::column_inherit_flags(std::move(result), column);
}

std::optional<Column> coalesce_text_key_column(const Column& left, const Column& right,
                                               std::span<const OptPosition> left_positions,
                                               std::span<const OptPosition> right_positions) {
  if (left.dtype().kind() != types::DTypeKind::Utf8 || right.dtype().kind() != types::DTypeKind::Utf8)
    return std::nullopt;
  if (left_positions.size() != right_positions.size()) return std::nullopt;
  auto lv = columnar::column_utf8_view_shared(left);
  auto rv = columnar::column_utf8_view_shared(right);
  if (!lv || !rv) return std::nullopt;
  if (!columnar::validity_all_valid(left.validity()) || !columnar::validity_all_valid(right.validity()))
    return std::nullopt;
  const std::uint64_t n = left_positions.size();
  // Validate every addressed offset pair and count the bytes before copying anything.
  auto span_of = [](const columnar::Utf8View& v, std::uint64_t row) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    if (row + 1 >= v.offsets.size()) return std::nullopt;
    const std::uint64_t b = v.offsets[row], e = v.offsets[row + 1];
    if (e < b || e > v.bytes.size()) return std::nullopt;
    return std::pair{b, e};
  };
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> s;
    if (left_positions[k]) s = span_of(*lv, *left_positions[k]);
    else if (right_positions[k]) s = span_of(*rv, *right_positions[k]);
    if (!s) return std::nullopt;
    total += s->second - s->first;
  }
  std::vector<char> bytes;
  bytes.reserve(total);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(n + 1);
  offsets.push_back(0);
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto& v = left_positions[k] ? *lv : *rv;
    const std::uint64_t row = left_positions[k] ? *left_positions[k] : *right_positions[k];
    bytes.insert(bytes.end(), v.bytes.begin() + v.offsets[row], v.bytes.begin() + v.offsets[row + 1]);
    offsets.push_back(bytes.size());
  }
  return columnar::column_inherit_flags(columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets)), left);
}

namespace {
namespace merge_output_local {

// Inference from the values would turn a nullable key into its plain dtype and a
// categorical key into text. A nullable key keeps its dtype when the other side has it
// or its plain form; a categorical key keeps its categories when both sides share them.
std::optional<Column> key_column_of_shared_dtype(const Column& left, const Column& right,
                                                 std::span<const OptPosition> left_positions,
                                                 std::span<const OptPosition> right_positions,
                                                 const std::vector<Scalar>& values) {
  const types::DType& l = left.dtype();
  const types::DType& r = right.dtype();
  auto nullable = [](const types::DType& d) {
    return d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Float64Nullable);
  };
  if (nullable(l) && (r == l || r == types::dtype_to_non_nullable(l))) return columnar::column_new(l, values);
  if (nullable(r) && l == types::dtype_to_non_nullable(r)) return columnar::column_new(r, values);
  if (!l.is(DTypeKind::Categorical) || !r.is(DTypeKind::Categorical)) return std::nullopt;
  const columnar::CategoricalMeta* lm = left.categories();
  const columnar::CategoricalMeta* rm = right.categories();
  const auto lc = columnar::column_category_codes_view(left);
  const auto rc = columnar::column_category_codes_view(right);
  if (!lm || !rm || !lc || !rc || lm->ordered != rm->ordered || lm->categories.size() != rm->categories.size())
    return std::nullopt;
  for (std::size_t i = 0; i < lm->categories.size(); ++i)
    if (!types::scalar_equal_values(lm->categories[i], rm->categories[i])) return std::nullopt;
  // Equal category lists: a code means the same value on both sides.
  std::vector<std::int32_t> codes(values.size(), -1);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    if (left_positions[k]) codes[k] = (*lc)[*left_positions[k]];
    else if (right_positions[k]) codes[k] = (*rc)[*right_positions[k]];
  }
  return columnar::column_from_codes_and_categories(std::move(codes), *lm);
}

// A Period column keeps one frequency for all its rows, so keys of two frequencies
// stay as they are in an object column instead of taking the first one's.
bool mixes_period_frequencies(const Column& left, const Column& right, const std::vector<Scalar>& values) {
  if (!left.dtype().is(DTypeKind::Period) || !right.dtype().is(DTypeKind::Period)) return false;
  const Scalar* first = nullptr;
  for (const Scalar& v : values) {
    if (!v.is(types::ScalarTag::Period)) continue;
    if (!first) first = &v;
    else if (!(v.as_period().freq == first->as_period().freq)) return true;
  }
  return false;
}

bool object_keys_without_text(const Column& left, const Column& right, const std::vector<Scalar>& values) {
  if (!left.dtype().is(DTypeKind::Utf8) || !right.dtype().is(DTypeKind::Utf8)) return false;
  bool any_text = false;
  for (const Scalar& v : values) {
    if (v.is_missing()) continue;
    if (!v.is(types::ScalarTag::Utf8)) return true;
    any_text = true;
  }
  return !any_text;
}

}  // namespace merge_output_local
}  // namespace

types::Scalar coalesce_key_value(const OptPosition& left_position, const OptPosition& right_position,
                                 const Column& left, const Column& right) {
  if (left_position) {
    if (auto v = columnar::column_scalar_at(left, *left_position)) return *v;
  } else if (right_position) {
    if (auto v = columnar::column_scalar_at(right, *right_position)) return *v;
  }
  return types::Scalar::null();
}

Column coalesce_key_column(const Column& left, const Column& right, std::span<const OptPosition> left_positions,
                           std::span<const OptPosition> right_positions) {
  if (auto text = coalesce_text_key_column(left, right, left_positions, right_positions)) return std::move(*text);
  const std::uint64_t n = std::min(left_positions.size(), right_positions.size());
  std::vector<types::Scalar> values;
  values.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k)
    values.push_back(coalesce_key_value(left_positions[k], right_positions[k], left, right));
  if (auto kept = merge_output_local::key_column_of_shared_dtype(left, right, left_positions, right_positions, values))
    return std::move(*kept);
  if (merge_output_local::mixes_period_frequencies(left, right, values))
    return columnar::column_object_from_scalars(std::move(values));
  // Object keys stay object even when the values that reach the output are all numbers.
  if (merge_output_local::object_keys_without_text(left, right, values))
    return columnar::column_object_from_scalars(std::move(values));
  // Inference from values alone would drop the key's zone, text flag and storage code.
  Column built = columnar::column_from_scalars(std::move(values));
  // A storage code is checked against the values; without one, only zone and flag move.
  return left.narrow_width() ? columnar::column_inherit_flags(std::move(built), left)
                             : columnar::column_finish_like(std::move(built), left);
}

Column gather_compact_column(const Column& column, std::span<const std::uint64_t> positions, bool complete) {
  using namespace merge_output_local;
  const auto ints = columnar::column_i64_slice(column);
  const auto floats = ints ? std::nullopt : columnar::column_f64_slice(column);
  if (complete) {
    if (ints) return columnar::column_inherit_flags(columnar::column_from_i64_vec(gather_complete(*ints, positions)), column);
    if (floats && !column.narrow_width())
      return columnar::column_finish_like(columnar::column_from_f64_vec(gather_complete(*floats, positions)), column);
    return take_rows_by_positions(column, positions);
  }
  const bool holds_nan = floats && std::any_of(floats->begin(), floats->end(), [](double v) { return v != v; });
  const auto at = [positions](std::uint64_t k) { return positions[k]; };
  if (ints) return columnar::column_inherit_flags(floats_at_positions(*ints, positions.size(), at), column);
  if (floats && !holds_nan) return columnar::column_inherit_flags(floats_at_positions(*floats, positions.size(), at), column);
  return gather_output_column(column, optional_positions(positions));
}

void insert_output_column(OutputColumns& out, std::string name, Column column) {
  out.names.push_back(name);
  frame::column_store_insert(out.store, std::move(name), std::move(column));
}

}  // namespace qv::join
