#include "frame/model/series_utils.h"

#include <absl/container/flat_hash_map.h>

#include <compare>
#include <memory>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/scalar_text.h"

namespace qv::frame {

using types::DType;
using types::DTypeKind;
using types::Scalar;

types::DType series_dtype(const Series& series) {
  if (series.sparse) return DType(DTypeKind::Sparse);
  if (series.categorical) return DType(DTypeKind::Categorical);
  return columnar::column_dtype(series.values);
}

std::string series_dtype_name(const Series& series) {
  if (series.sparse) return types::sparse_dtype_text({series.sparse->dtype, series.sparse->fill_value});
  if (series.categorical) return "category";
  return std::string(types::dtype_name(columnar::column_dtype(series.values)));
}

std::span<const Scalar> series_values(const Series& series) { return columnar::column_values(series.values); }

std::uint64_t series_count(const Series& series) {
  return columnar::validity_count_valid(series.values.validity());
}

namespace {

// Typed fast paths first; the Scalar walk only for other dtypes.
template <bool Increasing>
bool monotonic(const Series& series) {
  auto in_order = [](const auto& prev, const auto& cur) { return Increasing ? !(cur < prev) : !(prev < cur); };
  if (auto v = columnar::column_i64_slice(series.values); v && !columnar::column_has_nulls(series.values)) {
    for (std::size_t i = 1; i < v->size(); ++i)
      if (!in_order((*v)[i - 1], (*v)[i])) return false;
    return true;
  }
  if (auto v = columnar::column_f64_slice(series.values)) {
    if (v->size() < 2) return true;
    for (double x : *v)
      if (x != x) return false;
    for (std::size_t i = 1; i < v->size(); ++i)
      if (!in_order((*v)[i - 1], (*v)[i])) return false;
    return true;
  }
  auto values = series_values(series);
  if (values.size() < 2) return true;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const Scalar& a = values[i - 1];
    const Scalar& b = values[i];
    if (a.is_missing() || b.is_missing()) return false;
    auto c = types::scalar_total_cmp(a, b);
    if (Increasing ? c > 0 : c < 0) return false;
  }
  return true;
}

}  // namespace

bool series_is_monotonic_increasing(const Series& series) { return monotonic<true>(series); }
bool series_is_monotonic_decreasing(const Series& series) { return monotonic<false>(series); }

bool series_is_unique(const Series& series) {
  const std::uint64_t n = index::index_len(series.index);
  auto values = series_values(series);
  std::uint64_t missing = 0;
  switch (columnar::column_dtype(series.values).kind()) {
    case DTypeKind::Bool:
    case DTypeKind::Int64:
    case DTypeKind::Utf8: {
      const std::uint64_t valid = columnar::validity_count_valid(series.values.validity());
      missing = n >= valid ? n - valid : 0;
      break;
    }
    default:
      for (const Scalar& v : values) missing += v.is_missing() ? 1 : 0;
  }
  if (missing >= 2) return false;
  const Scalar distinct = types::scalar_distinct_count(values);
  const auto d = static_cast<std::uint64_t>(distinct.as_int64());
  return d == n - missing;
}

Series series_with_values(const Series& tmpl, std::vector<Scalar> values) {
  Column column = columnar::column_from_scalars(std::move(values));
  return series_new(label_name_clone(tmpl.name), index_clone(tmpl.index), std::move(column));
}

Series series_with_index_and_values(const Series& tmpl, Index index, Column values) {
  Series out = series_new(label_name_clone(tmpl.name), std::move(index), std::move(values));
  if (tmpl.categorical) out = series_apply_categorical_meta(std::move(out), *tmpl.categorical);
  return out;
}

Series series_from_labels_like(const Series& tmpl, std::vector<types::IndexLabel> labels,
                               std::vector<Scalar> values) {
  Index idx = index::index_new(std::move(labels));
  idx.set_name(tmpl.index.name());
  if (const auto& tz = tmpl.index.tz()) {
    // A zone the new labels cannot take is dropped, not reported.
    try {
      idx = index::index_with_tz(idx, std::string_view(*tz));
    } catch (const qv::Error&) {
    }
  }
  Column column = columnar::column_from_scalars(std::move(values));
  return series_new(label_name_clone(tmpl.name), std::move(idx), std::move(column));
}

namespace {

// The code of every row: read from a code backing, else found by value among the
// categories (-1 for a missing or unknown value).
std::vector<std::int32_t> category_codes(const Series& s, std::span<const Scalar> categories) {
  // The column's own codes serve only when they index the same category list.
  if (const auto* cc = s.values.storage().get_if<columnar::CategoricalCodes>();
      cc && cc->codes && cc->categories && cc->categories->size() == categories.size()) {
    bool same = true;
    for (std::size_t i = 0; i < categories.size() && same; ++i)
      same = types::scalar_key((*cc->categories)[i]) == types::scalar_key(categories[i]);
    if (same) return *cc->codes;
  }
  absl::flat_hash_map<types::ScalarKey, std::int32_t, types::ScalarKeyHash> pos;
  for (std::size_t i = 0; i < categories.size(); ++i)
    pos.try_emplace(types::scalar_key(categories[i]), static_cast<std::int32_t>(i));
  auto values = series_values(s);
  std::vector<std::int32_t> codes;
  codes.reserve(values.size());
  for (const Scalar& v : values) {
    auto it = v.is_missing() ? pos.end() : pos.find(types::scalar_key(v));
    codes.push_back(it == pos.end() ? -1 : it->second);
  }
  return codes;
}

}  // namespace

Series series_decode_categories(const Series& tmpl) {
  static const std::vector<Scalar> kNone;
  const std::vector<Scalar>& cats = tmpl.categorical ? tmpl.categorical->categories : kNone;
  std::vector<std::int32_t> codes = category_codes(tmpl, cats);
  std::vector<Scalar> out;
  out.reserve(codes.size());
  for (std::int32_t c : codes) {
    if (c >= 0 && static_cast<std::size_t>(c) < cats.size())
      out.push_back(cats[static_cast<std::size_t>(c)]);
    else
      out.push_back(Scalar::null(types::NullKind::NaN));
  }
  Column column = columnar::column_from_scalars(std::move(out));
  return series_new(label_name_clone(tmpl.name), index_clone(tmpl.index), std::move(column));
}

Series series_apply_categorical_meta(Series series, CategoricalMeta meta) {
  columnar::ColumnParts parts = Column(series.values).into_parts();
  parts.categories = std::make_shared<const CategoricalMeta>(meta);
  parts.dtype = DType(DTypeKind::Categorical);
  series.values = Column(std::move(parts));
  series.categorical = std::move(meta);
  return series;
}

}  // namespace qv::frame
