#include "frame/model/series_methods.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <algorithm>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "frame/model/column_convert.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_utils.h"
#include "index/categorical_index.h"
#include "frame/reductions/column_bytes.h"
#include "index/get_loc.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {

using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_methods_local {

// The values and labels at the positions; name, categories and index metadata kept.
Series take_rows(const Series& series, std::span<const std::uint64_t> positions) {
  Series out = series_new(series.name, index::index_take(series.index, positions),
                          columnar::column_take(series.values, positions));
  out.categorical = series.categorical;
  out.sparse = series.sparse;
  return out;
}

Series with_labels(const Series& series, std::vector<IndexLabel> labels) {
  Index idx = index::index_new(std::move(labels));
  idx.set_name(series.index.name());
  Series out = series_new(series.name, std::move(idx), series.values);
  out.categorical = series.categorical;
  out.sparse = series.sparse;
  return out;
}

template <class Text>
Series relabel(const Series& series, Text&& text) {
  std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  std::vector<IndexLabel> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) out.push_back(IndexLabel::utf8(text(types::label_to_string(l))));
  return with_labels(series, std::move(out));
}

}  // namespace series_methods_local
}  // namespace

Scalar series_item(const Series& series) {
  const std::uint64_t n = index::index_len(series.index);
  if (n != 1) throw FrameError::compatibility_rejected(fmt::format("item() requires exactly 1 element, got {}", n));
  return series_ravel_values(series).front();
}

std::vector<Scalar> series_ravel_values(const Series& series) {
  const CategoricalMeta* meta = series.categorical ? &*series.categorical : series.values.categories();
  if (meta == nullptr) {
    std::span<const Scalar> v = columnar::column_values(series.values);
    return {v.begin(), v.end()};
  }
  const std::vector<Scalar>& categories = meta->categories;
  auto category = [&](std::int64_t code) {
    return code >= 0 && static_cast<std::uint64_t>(code) < categories.size() ? categories[static_cast<std::size_t>(code)]
                                                                              : Scalar::null(types::NullKind::NaN);
  };
  std::vector<Scalar> out;
  // Codes index this list only when the column was coded against the same categories.
  if (const auto* cc = series.values.storage().get_if<columnar::CategoricalCodes>();
      cc && cc->codes && cc->categories && cc->categories->size() == categories.size() &&
      std::equal(categories.begin(), categories.end(), cc->categories->begin(),
                 [](const Scalar& a, const Scalar& b) { return types::scalar_key(a) == types::scalar_key(b); })) {
    out.reserve(cc->codes->size());
    for (std::int32_t code : *cc->codes) out.push_back(category(code));
    return out;
  }
  absl::flat_hash_map<types::ScalarKey, std::int64_t, types::ScalarKeyHash> where;
  for (std::size_t i = 0; i < categories.size(); ++i) where.try_emplace(types::scalar_key(categories[i]), i);
  const std::span<const Scalar> values = columnar::column_values(series.values);
  out.reserve(values.size());
  for (const Scalar& v : values) {
    const auto it = v.is_missing() ? where.end() : where.find(types::scalar_key(v));
    out.push_back(category(it == where.end() ? -1 : it->second));
  }
  return out;
}

std::pair<Series, Scalar> series_pop(const Series& series, const IndexLabel& label) {
  const std::uint64_t n = index::index_len(series.index);
  std::optional<std::uint64_t> found;
  bool repeated = false;
  if (!index::index_has_duplicates(series.index)) {
    found = index::index_get_loc(series.index, label);
  } else {
    // A label held twice names no single row to remove.
    std::span<const IndexLabel> labels = index::index_values_slice(series.index);
    for (std::uint64_t i = 0; i < labels.size(); ++i) {
      if (!types::label_eq(labels[i], label)) continue;
      if (found) repeated = true;
      found = i;
    }
  }
  if (!found || repeated) {
    throw FrameError::compatibility_rejected(
        fmt::format("pop: label {} not found in index", types::index_label_debug_fmt(label)), ErrorCategory::KeyError);
  }
  QV_CHECK(*found < n, "popped position in bounds");
  std::vector<std::uint64_t> keep;
  keep.reserve(n - 1);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i != *found) keep.push_back(i);
  }
  std::optional<Scalar> value = columnar::column_scalar_at(series.values, *found);
  if (series.categorical || series.values.categories()) {
    value = series_ravel_values(series)[*found];
  }
  return {series_methods_local::take_rows(series, keep), value ? std::move(*value) : Scalar::null()};
}

bool series_equals(const Series& a, const Series& b) {
  std::span<const IndexLabel> la = index::index_values_slice(a.index);
  std::span<const IndexLabel> lb = index::index_values_slice(b.index);
  if (la.size() != lb.size()) return false;
  for (std::size_t i = 0; i < la.size(); ++i) {
    if (!types::label_eq(la[i], lb[i])) return false;
  }
  const std::vector<Scalar> va = series_ravel_values(a);
  const std::vector<Scalar> vb = series_ravel_values(b);
  if (va.size() != vb.size()) return false;
  for (std::size_t i = 0; i < va.size(); ++i) {
    const bool ma = va[i].is_missing();
    const bool mb = vb[i].is_missing();
    if (ma || mb) {
      if (ma != mb) return false;
      continue;
    }
    if (!types::scalar_eq(va[i], vb[i])) return false;
  }
  return true;
}

Series series_repeat(const Series& series, std::uint64_t count) {
  const std::uint64_t n = index::index_len(series.index);
  std::vector<std::uint64_t> positions;
  positions.reserve(n * count);
  for (std::uint64_t i = 0; i < n; ++i) positions.insert(positions.end(), count, i);
  return series_methods_local::take_rows(series, positions);
}

Series series_add_prefix(const Series& series, std::string_view prefix) {
  return series_methods_local::relabel(series, [&](std::string t) { return std::string(prefix) + t; });
}

Series series_add_suffix(const Series& series, std::string_view suffix) {
  return series_methods_local::relabel(series, [&](std::string t) { return t + std::string(suffix); });
}

std::uint64_t series_total_bytes(const Series& series) {
  std::uint64_t labels = 0;
  if (series.index.range_span()) {
    labels = 8 * index::index_len(series.index);
  } else {
    for (const IndexLabel& l : index::index_values_slice(series.index)) labels += l.is(types::IndexLabelKind::Bool) ? 1 : 8;
  }
  return column_nbytes(series.values, false) + labels;
}

}  // namespace qv::frame
