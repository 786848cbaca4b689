#include "frame/groupby/series_grouping.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "columnar/storage/column_views.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/category_groups.h"
#include "frame/groupby/fast_key_codes.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/series_group_ids.h"
#include "frame/groupby/text_key_views.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace series_grouping_local {

using types::IndexLabel;
using types::Scalar;
using types::ScalarKey;
using types::ScalarTag;

constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();

// Fills group_of from keys, in group order.
void finish_group_map(SeriesGroupKeys& out) {
  out.group_of.reserve(out.keys.size());
  for (std::uint64_t g = 0; g < out.keys.size(); ++g) out.group_of.emplace(out.keys[g], g);
}

bool categorical_path(const Column& column, SeriesGroupKeys& out) {
  const auto codes = columnar::column_category_codes_view(column);
  if (!codes) return false;
  const auto& categories = column.categories()->categories;
  CategoryGroupRows grouped = group_rows_by_category_codes(*codes, categories);
  const auto& firsts = grouped.groups.group_category;
  out.labels.reserve(firsts.size());
  out.keys.reserve(firsts.size());
  for (const std::uint64_t c : firsts) {
    out.labels.push_back(label_from_scalar(categories[c]));
    out.keys.push_back(types::scalar_key(categories[c]));
  }
  out.rows = std::move(grouped.rows);
  return true;
}

// Dense groups over [min, min + span): `valid` says which rows take part.
template <class Valid>
void direct_table_groups(std::span<const std::int64_t> values, I64KeySpan range, Valid&& valid,
                         SeriesGroupKeys& out) {
  std::vector<std::uint32_t> table(range.span, kUnassigned);
  std::vector<std::uint64_t> counts;
  const auto base = static_cast<std::uint64_t>(range.min);
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!valid(i)) continue;
    std::uint32_t& slot = table[static_cast<std::uint64_t>(values[i]) - base];
    if (slot == kUnassigned) {
      slot = static_cast<std::uint32_t>(counts.size());
      counts.push_back(0);
      out.labels.push_back(IndexLabel::int64(values[i]));
      out.keys.push_back(word_scalar_key(ScalarTag::Int64, values[i]));
    }
    ++counts[slot];
  }
  out.rows.resize(counts.size());
  for (std::uint64_t g = 0; g < counts.size(); ++g) out.rows[g].reserve(counts[g]);
  for (std::uint64_t i = 0; i < values.size(); ++i)
    if (valid(i)) out.rows[table[static_cast<std::uint64_t>(values[i]) - base]].push_back(i);
}

bool int64_path(const Column& column, SeriesGroupKeys& out) {
  const auto values = columnar::column_i64_slice(column);
  if (!values || values->empty()) return false;
  const auto range = series_i64_key_span(*values, series_direct_table_limit(values->size()));
  if (!range) return false;
  direct_table_groups(*values, *range, [](std::uint64_t) { return true; }, out);
  return true;
}

// Wide Int64-like keys without missing values: typed ids by open addressing instead of
// materialising one Scalar per row, then the rows of each group by counting.
bool wide_i64_path(std::span<const std::int64_t> values, ScalarTag tag, SeriesGroupKeys& out) {
  const auto dense = i64_group_ids_open_addressing(values);
  if (!dense) return false;
  const auto& ids = *dense->ids;
  std::vector<std::uint64_t> counts(dense->groups, 0);
  for (const std::uint64_t id : ids) ++counts[id];
  out.labels.reserve(dense->groups);
  out.keys.reserve(dense->groups);
  out.rows.resize(dense->groups);
  for (std::uint64_t g = 0; g < dense->groups; ++g) out.rows[g].reserve(counts[g]);
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    auto& rows = out.rows[ids[i]];
    if (rows.empty()) {
      const std::int64_t v = values[i];
      out.labels.push_back(tag == ScalarTag::Int64       ? IndexLabel::int64(v)
                           : tag == ScalarTag::Datetime64 ? IndexLabel::datetime64(v)
                                                          : IndexLabel::timedelta64(v));
      ScalarKey k;
      k.tag = tag;
      k.word = static_cast<std::uint64_t>(v);
      out.keys.push_back(k);
    }
    rows.push_back(i);
  }
  return true;
}

bool wide_int64_path(const Column& column, SeriesGroupKeys& out) {
  const auto values = columnar::column_i64_slice(column);
  return values && wide_i64_path(*values, ScalarTag::Int64, out);
}

// Datetimes and timedeltas without NaT (a NaT row is missing: the general path skips it).
bool datetime_like_path(const Column& column, SeriesGroupKeys& out) {
  ScalarTag tag = ScalarTag::Datetime64;
  auto values = columnar::column_datetime_i64_slice(column);
  if (!values) {
    values = columnar::column_timedelta_i64_slice(column);
    tag = ScalarTag::Timedelta64;
  }
  if (!values || !columnar::validity_all_valid(column.validity()) ||
      std::find(values->begin(), values->end(), types::kNaT) != values->end())
    return false;
  return wide_i64_path(*values, tag, out);
}

bool nullable_int64_path(const Column& column, SeriesGroupKeys& out) {
  const auto typed = columnar::column_i64_with_validity(column);
  if (!typed) return false;
  const auto values = typed->values;
  const columnar::ValidityMask& validity = *typed->validity;
  std::uint64_t valid_count = 0;
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!columnar::validity_is_valid(validity, i)) continue;
    ++valid_count;
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  if (valid_count == 0) return false;
  const __int128 span = static_cast<__int128>(hi) - lo + 1;
  if (span > static_cast<__int128>(series_direct_table_limit(valid_count))) return false;
  direct_table_groups(
      values, I64KeySpan{lo, static_cast<std::uint64_t>(span)},
      [&](std::uint64_t i) { return columnar::validity_is_valid(validity, i); }, out);
  return true;
}

bool text_path(const Column& column, std::uint64_t rows, SeriesGroupKeys& out) {
  if (!column.dtype().is(types::DTypeKind::Utf8) || !columnar::validity_all_valid(column.validity()) ||
      columnar::column_utf8_has_non_text(column))
    return false;
  const auto texts = utf8_values_view(column, rows);
  absl::flat_hash_map<std::string_view, std::uint64_t> group_of_text;
  for (std::uint64_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) continue;
    auto [it, fresh] = group_of_text.try_emplace(*texts[i], out.keys.size());
    if (fresh) {
      out.labels.push_back(IndexLabel::utf8(std::string(*texts[i])));
      out.keys.push_back(text_scalar_key(*texts[i]));
      out.rows.emplace_back();
    }
    out.rows[it->second].push_back(i);
  }
  return true;
}

void general_path(const Column& column, std::uint64_t rows, SeriesGroupKeys& out) {
  const auto values = columnar::column_values(column);
  QV_CHECK(values.size() >= rows, "key series covers every grouped row");
  for (std::uint64_t i = 0; i < rows; ++i) {
    const Scalar& v = values[i];
    if (v.is_missing()) continue;
    const ScalarKey key = types::scalar_key(v);
    auto [it, fresh] = out.group_of.try_emplace(key, out.keys.size());
    if (fresh) {
      out.labels.push_back(label_from_scalar(v));
      out.keys.push_back(key);
      out.rows.emplace_back();
    }
    out.rows[it->second].push_back(i);
  }
}

}  // namespace series_grouping_local
}  // namespace

SeriesGrouping series_grouping(Series series, Series key, std::shared_ptr<const SeriesGroupIdsCell> cell) {
  const std::uint64_t rows = index::index_len(series.index);
  const std::uint64_t key_rows = columnar::column_len(key.values);
  if (rows != key_rows) throw FrameError::length_mismatch(rows, key_rows);
  if (cell) {
    const std::optional<SeriesGroupIds>* held = cell->get();
    if (held != nullptr && held->has_value() && (*held)->len != key_rows) cell = nullptr;
  }
  if (!cell) cell = std::make_shared<const SeriesGroupIdsCell>();
  return SeriesGrouping{std::move(series), std::move(key), std::move(cell)};
}

const std::vector<std::uint64_t>& SeriesGroupKeys::rows_of(const types::ScalarKey& key) const {
  const auto it = group_of.find(key);
  if (it == group_of.end()) QV_PANIC("no entry found for key");
  return rows[it->second];
}

SeriesGroupKeys factorize_series_key(const SeriesGrouping& grouping) {
  using namespace series_grouping_local;
  const Column& column = grouping.key.values;
  const std::uint64_t rows = columnar::column_len(grouping.series.values);
  QV_CHECK(columnar::column_len(column) >= rows, "key series covers every grouped row");
  SeriesGroupKeys out;
  if (categorical_path(column, out) || int64_path(column, out) || wide_int64_path(column, out) ||
      nullable_int64_path(column, out) || text_path(column, rows, out) || datetime_like_path(column, out)) {
    finish_group_map(out);
    return out;
  }
  general_path(column, rows, out);
  return out;
}

types::IndexLabel label_from_scalar(const types::Scalar& value) {
  if (value.is(types::ScalarTag::Null)) return types::IndexLabel::utf8(types::scalar_debug(value));
  return key_label_from_scalar(value);
}

std::optional<std::vector<types::IndexLabel>> group_labels_from_ids(const Series& key,
                                                                    std::span<const std::uint64_t> ids,
                                                                    std::uint64_t rows, std::uint64_t groups) {
  using types::IndexLabel;
  const Column& column = key.values;
  QV_CHECK(ids.size() >= rows && columnar::column_len(column) >= rows, "group ids cover every key row");
  // The first row of each group, in id order.
  std::vector<std::uint64_t> firsts;
  firsts.reserve(groups);
  for (std::uint64_t i = 0; i < rows && firsts.size() < groups; ++i)
    if (ids[i] == firsts.size()) firsts.push_back(i);

  std::vector<IndexLabel> labels;
  labels.reserve(firsts.size());
  if (const auto codes = columnar::column_category_codes_view(column)) {
    const auto& categories = column.categories()->categories;
    for (const std::uint64_t row : firsts) {
      const std::int32_t code = (*codes)[row];
      if (code < 0 || static_cast<std::uint64_t>(code) >= categories.size()) return std::nullopt;
      labels.push_back(label_from_scalar(categories[static_cast<std::size_t>(code)]));
    }
    return labels;
  }
  if (const auto values = columnar::column_i64_slice(column)) {
    for (const std::uint64_t row : firsts) labels.push_back(IndexLabel::int64((*values)[row]));
    return labels;
  }
  if (const auto view = columnar::column_utf8_view(column)) {
    for (const std::uint64_t row : firsts) {
      const std::uint64_t start = view->offsets[row];
      const std::string_view text(view->bytes.data() + start, view->offsets[row + 1] - start);
      if (!columnar::utf8_valid(text)) QV_PANIC("contiguous utf8 buffer is valid by construction");
      labels.push_back(IndexLabel::utf8(std::string(text)));
    }
    return labels;
  }
  if (column.dtype().is(types::DTypeKind::Utf8) && columnar::validity_all_valid(column.validity())) {
    const auto values = columnar::column_values(column);
    for (const std::uint64_t row : firsts) {
      if (!values[row].is(types::ScalarTag::Utf8)) return std::nullopt;
      labels.push_back(IndexLabel::utf8(values[row].as_utf8()));
    }
    return labels;
  }
  if (const auto values = columnar::column_datetime_i64_slice(column)) {
    for (const std::uint64_t row : firsts) labels.push_back(IndexLabel::datetime64((*values)[row]));
    return labels;
  }
  if (const auto values = columnar::column_timedelta_i64_slice(column)) {
    for (const std::uint64_t row : firsts) labels.push_back(IndexLabel::timedelta64((*values)[row]));
    return labels;
  }
  return std::nullopt;
}

bool series_holds_timedeltas(const Series& series) {
  const std::uint64_t n = columnar::column_len(series.values);
  bool found = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::optional<types::Scalar> v = columnar::column_scalar_at(series.values, i);
    if (!v || v->is_missing()) continue;
    if (!v->is(types::ScalarTag::Timedelta64)) return false;
    found = true;
  }
  return found;
}

}  // namespace qv::frame
