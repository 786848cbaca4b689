#include "frame/sort/series_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "columnar/compare/scalar_compare.h"
#include "columnar/gather/gather.h"
#include "columnar/sort/position_sort.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/compare_helpers.h"
#include "frame/model/frame_error.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_sort_local {

NaPosition parse_na_position(std::string_view text, std::string_view op) {
  if (text == "last") return NaPosition::Last;
  if (text == "first") return NaPosition::First;
  throw FrameError::compatibility_rejected(
      fmt::format("{}: na_position must be 'first' or 'last', got '{}'", op, text));
}

std::vector<std::uint64_t> identity(std::uint64_t n) {
  std::vector<std::uint64_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

bool is_identity(std::span<const std::uint64_t> perm) {
  for (std::uint64_t i = 0; i < perm.size(); ++i) {
    if (perm[i] != i) return false;
  }
  return true;
}

// Valid rows sorted by the float kernel, missing rows (in row order) at na_position.
std::vector<std::uint64_t> masked_f64_permutation(const columnar::F64WithValidity& col, bool ascending,
                                                  NaPosition na) {
  const std::uint64_t n = col.values.size();
  std::vector<std::uint64_t> valid_rows;
  std::vector<std::uint64_t> missing_rows;
  std::vector<double> valid_values;
  valid_rows.reserve(n);
  valid_values.reserve(n);
  const columnar::WordVec words = columnar::validity_to_bitmap(*col.validity);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (((words[r >> 6] >> (r & 63)) & 1) != 0) {
      valid_rows.push_back(r);
      valid_values.push_back(col.values[r]);
    } else {
      missing_rows.push_back(r);
    }
  }
  const std::vector<std::uint64_t> sorted = columnar::sort_permutation_f64(valid_values, ascending);
  std::vector<std::uint64_t> perm;
  perm.reserve(n);
  if (na == NaPosition::First) perm.insert(perm.end(), missing_rows.begin(), missing_rows.end());
  for (std::uint64_t k : sorted) perm.push_back(valid_rows[k]);
  if (na == NaPosition::Last) perm.insert(perm.end(), missing_rows.begin(), missing_rows.end());
  return perm;
}

// Counting sort by category code: c + 1 buckets, bucket 0 the missing code.
std::vector<std::uint64_t> category_permutation(std::span<const std::int64_t> codes, std::uint64_t c, bool ascending,
                                                NaPosition na) {
  std::vector<std::uint64_t> bucket_of(codes.size());
  std::vector<std::uint64_t> counts(c + 1, 0);
  for (std::uint64_t r = 0; r < codes.size(); ++r) {
    const std::int64_t code = codes[r];
    const std::uint64_t b = code >= 0 && static_cast<std::uint64_t>(code) < c ? static_cast<std::uint64_t>(code) + 1 : 0;
    bucket_of[r] = b;
    ++counts[b];
  }
  std::vector<std::uint64_t> order;
  order.reserve(c + 1);
  if (na == NaPosition::First) order.push_back(0);
  for (std::uint64_t k = 1; k <= c; ++k) order.push_back(ascending ? k : c + 1 - k);
  if (na == NaPosition::Last) order.push_back(0);
  std::vector<std::uint64_t> offset(c + 1, 0);
  std::uint64_t next = 0;
  for (std::uint64_t b : order) {
    offset[b] = next;
    next += counts[b];
  }
  std::vector<std::uint64_t> perm(codes.size());
  for (std::uint64_t r = 0; r < codes.size(); ++r) perm[offset[bucket_of[r]]++] = r;
  return perm;
}

// +1 when the index runs strictly up, -1 strictly down, 0 without a direction.
int index_int64_direction(const Index& index) {
  if (auto span = index.range_span()) {
    if (index::index_len(index) < 2) return 1;
    return span->step > 0 ? 1 : -1;
  }
  if (!index.labels().is_int64_source()) return 0;
  const index::SharedI64 values = index::index_int64_values(index);
  if (!values) return 0;
  std::span<const std::int64_t> v(values->data(), values->size());
  if (v.size() < 2) return 1;
  bool up = true;
  bool down = true;
  for (std::uint64_t i = 1; i < v.size() && (up || down); ++i) {
    up = up && v[i] > v[i - 1];
    down = down && v[i] < v[i - 1];
  }
  return up ? 1 : (down ? -1 : 0);
}

// Each label's position among the index's categories; none without categories.
std::optional<std::vector<std::int64_t>> index_category_positions(const Index& index) {
  const auto& categories = index.categories();
  if (!categories) return std::nullopt;
  std::vector<std::int64_t> out;
  std::span<const IndexLabel> labels = index::index_values_slice(index);
  out.reserve(labels.size());
  for (const IndexLabel& label : labels) {
    std::int64_t pos = -1;
    for (std::uint64_t k = 0; k < categories->labels.size(); ++k) {
      if (types::label_eq(label, categories->labels[k])) {
        pos = static_cast<std::int64_t>(k);
        break;
      }
    }
    out.push_back(pos);
  }
  return out;
}

}  // namespace series_sort_local
}  // namespace

std::weak_ordering na_aware_scalar_cmp(const Scalar& a, const Scalar& b, bool ascending, NaPosition na_position) {
  const bool ma = a.is_missing();
  const bool mb = b.is_missing();
  if (ma || mb) {
    if (ma && mb) return std::weak_ordering::equivalent;
    const bool first = na_position == NaPosition::First;
    // The missing side goes first or last whatever the direction.
    if (ma) return first ? std::weak_ordering::less : std::weak_ordering::greater;
    return first ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  return columnar::scalar_sort_cmp(a, b, ascending);
}

Series series_rows_at_positions(const Series& series, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = columnar::column_len(series.values);
  for (std::uint64_t p : positions) QV_CHECK(p < n, "pos in bounds");
  Index taken = index_with_name(index::index_take(series.index, positions), series.index.name());
  Series out = series_new(label_name_clone(series.name), std::move(taken), columnar::column_take(series.values, positions));
  out.categorical = series.categorical;
  out.sparse = series.sparse;
  return out;
}

Series series_take_sorted(const Series& series, std::span<const std::uint64_t> permutation) {
  Series out = series_rows_at_positions(series, permutation);
  if (auto span = series.index.range_span(); span && series_sort_local::is_identity(permutation)) {
    // Nothing moved: keep the lazy range.
    out.index = index_with_name(index_clone(series.index), series.index.name());
  }
  return out;
}

Series series_take_sorted_keep_freq(const Series& series, std::span<const std::uint64_t> permutation) {
  Series out = series_take_sorted(series, permutation);
  if (series.index.freq()) {
    std::vector<std::int64_t> positions(permutation.begin(), permutation.end());
    out.index = index::index_with_freq(std::move(out.index), index::freq_after_take(series.index.freq(), positions));
  }
  return out;
}

Series series_sort_values(const Series& series, bool ascending, std::string_view na_position) {
  const NaPosition na = series_sort_local::parse_na_position(na_position, "sort_values");
  const Column& values = series.values;
  if (!series.categorical) {
    if (columnar::column_i64_slice(values) || columnar::column_f64_slice(values)) {
      return series_take_sorted(series, columnar::column_sort_permutation(values, ascending));
    }
    if (auto masked = columnar::column_f64_with_validity(values)) {
      return series_take_sorted(series, series_sort_local::masked_f64_permutation(*masked, ascending, na));
    }
    if (values.dtype().is(types::DTypeKind::Utf8) && !columnar::column_has_nulls(values)) {
      return series_take_sorted(series, columnar::column_sort_permutation(values, ascending));
    }
  }
  const std::uint64_t n = columnar::column_len(values);
  if (series.categorical) {
    if (auto codes = series_category_codes(series)) {
      return series_take_sorted(series, series_sort_local::category_permutation(
                                            *codes, series.categorical->categories.size(), ascending, na));
    }
  }
  std::vector<std::uint64_t> perm = series_sort_local::identity(n);
  std::span<const Scalar> cells = columnar::column_values(values);
  columnar::stable_sort_positions(perm, [cells, ascending, na](std::uint64_t a, std::uint64_t b) {
    return na_aware_scalar_cmp(cells[a], cells[b], ascending, na) < 0;
  });
  return series_take_sorted(series, perm);
}

Series series_sort_index(const Series& series, bool ascending, std::string_view na_position) {
  const NaPosition na = series_sort_local::parse_na_position(na_position, "sort_index");
  const Index& index = series.index;
  const std::uint64_t n = index::index_len(index);
  const std::optional<std::vector<std::int64_t>> keys = series_sort_local::index_category_positions(index);
  if (na == NaPosition::Last && !keys) {
    const int direction = series_sort_local::index_int64_direction(index);
    if (direction != 0) {
      if ((direction > 0) == ascending || n < 2) return series_clone(series);
      std::vector<std::uint64_t> reversed(n);
      for (std::uint64_t k = 0; k < n; ++k) reversed[k] = n - 1 - k;
      return series_rows_at_positions(series, reversed);
    }
    if (index.labels().is_int64_source()) {
      if (const index::SharedI64 ints = index::index_int64_values(index)) {
        std::span<const std::int64_t> v(ints->data(), ints->size());
        return series_take_sorted_keep_freq(series, columnar::sort_permutation(v, ascending));
      }
    }
  }
  std::vector<std::uint64_t> perm = series_sort_local::identity(n);
  std::span<const IndexLabel> labels = index::index_values_slice(index);
  const std::vector<std::int64_t>* key_vec = keys ? &*keys : nullptr;
  columnar::stable_sort_positions(perm, [labels, key_vec, ascending, na](std::uint64_t a, std::uint64_t b) {
    const bool ma = types::label_is_missing(labels[a]);
    const bool mb = types::label_is_missing(labels[b]);
    if (ma || mb) {
      if (ma && mb) return false;
      return na == NaPosition::First ? ma : mb;
    }
    // Descending swaps the operands, so equal labels keep their row order.
    const std::uint64_t x = ascending ? a : b;
    const std::uint64_t y = ascending ? b : a;
    if (key_vec) return (*key_vec)[x] < (*key_vec)[y];
    return types::label_cmp(labels[x], labels[y]) < 0;
  });
  return series_take_sorted_keep_freq(series, perm);
}

Series series_sort_index_default(const Series& series, bool ascending) {
  return series_sort_index(series, ascending, "last");
}

}  // namespace qv::frame
