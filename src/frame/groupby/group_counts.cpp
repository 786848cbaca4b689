#include "frame/groupby/group_counts.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/dense_key_counts.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/set_columns.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace group_counts_local {

using columnar::ValidityMask;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// Row bits of a mask, one read per row without a function call.
struct ValidBits {
  columnar::WordVec words;
  bool valid(std::uint64_t row) const { return (words[row >> 6] >> (row & 63)) & 1ULL; }
};
ValidBits valid_bits(const ValidityMask& mask) { return ValidBits{columnar::validity_to_bitmap(mask)}; }

// Rows per group id.
std::vector<std::int64_t> group_sizes(const DenseGroupIds& groups) {
  std::vector<std::int64_t> sizes(groups.slots, 0);
  for (std::uint64_t id : groups.ids) ++sizes[id];
  return sizes;
}

// The Int64 counts of one value column with missing rows, by group id; none when its
// values cannot be read typed (the gate admitted it, so this is a broken invariant).
std::vector<std::int64_t> counts_with_missing(const Column& column, const DenseGroupIds& groups) {
  std::vector<std::int64_t> counts(groups.slots, 0);
  const std::vector<std::uint64_t>& ids = groups.ids;
  if (auto iv = columnar::column_i64_with_validity(column)) {
    const ValidBits bits = valid_bits(*iv->validity);
    for (std::uint64_t r = 0; r < ids.size(); ++r) counts[ids[r]] += bits.valid(r) ? 1 : 0;
    return counts;
  }
  if (auto fv = columnar::column_f64_with_validity(column)) {
    const ValidBits bits = valid_bits(*fv->validity);
    const std::span<const double> v = fv->values;
    for (std::uint64_t r = 0; r < ids.size(); ++r) counts[ids[r]] += (bits.valid(r) && !std::isnan(v[r])) ? 1 : 0;
    return counts;
  }
  QV_PANIC("gate admits only all-valid / nullable-numeric columns");
}

bool count_gate(const std::vector<ValueColumnRef>& values) {
  for (const ValueColumnRef& v : values) {
    if (!columnar::column_has_nulls(*v.column)) continue;
    if (columnar::column_i64_with_validity(*v.column) || columnar::column_f64_with_validity(*v.column)) continue;
    return false;
  }
  return true;
}

std::optional<DataFrame> count_fast(const FrameGrouping& gb) {
  if (!gb.as_index || gb.keys.empty()) return std::nullopt;
  const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
  if (values.empty() || !count_gate(values)) return std::nullopt;
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  const std::vector<std::int64_t> sizes = in_group_order(group_sizes(groups), groups.order);
  NamedColumns columns;
  columns.reserve(values.size());
  for (const ValueColumnRef& v : values) {
    if (!columnar::column_has_nulls(*v.column)) {
      columns.emplace_back(v.name, columnar::column_from_i64_vec(sizes));
    } else {
      columns.emplace_back(v.name,
                           columnar::column_from_i64_vec(in_group_order(counts_with_missing(*v.column, groups), groups.order)));
    }
  }
  return dense_result_frame(*grouping, std::move(columns));
}

std::optional<Series> size_fast(const FrameGrouping& gb) {
  if (!gb.as_index || gb.keys.empty()) return std::nullopt;
  // Sizes need no per-row group ids: Int64 keys are counted straight from their codes.
  if (std::optional<Series> counted = dense_key_sizes(gb)) return counted;
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  Column sizes = columnar::column_from_i64_values(in_group_order(group_sizes(groups), groups.order));
  Index index = index_with_name(grouping->index, std::nullopt);
  if (grouping->row_multiindex) index = index::index_with_row_multiindex(std::move(index), *grouping->row_multiindex);
  return series_new_named_str("size", std::move(index), std::move(sizes));
}

Series size_general(const FrameGrouping& gb) {
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels;
  std::vector<Scalar> sizes;
  labels.reserve(groups.group_count());
  sizes.reserve(groups.group_count());
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
    labels.push_back(group_key_value(gb, rows.front()));
    sizes.push_back(Scalar::int64(static_cast<std::int64_t>(rows.size())));
  }
  Series series = series_from_vectors_str("size", std::move(labels), std::move(sizes));
  std::optional<MultiIndex> mi = group_key_multiindex(gb, groups);
  if (!gb.as_index || !mi) return series;
  Index index = index::index_with_row_multiindex(index_clone(series.index), std::move(*mi));
  return series_new_named_str("size", std::move(index), columnar::column_clone(series.values));
}

// R's values adjusted where count < size; key columns (as_index off) pass through.
template <class Adjust>
DataFrame adjust_by_count_and_size(const FrameGrouping& gb, const DataFrame& result, std::string_view op,
                                   Adjust adjust) {
  const DataFrame counts = groupby_count(gb);
  const Series sizes = groupby_size(gb);
  const std::span<const types::IndexLabel> rl = index_values_slice(result.index);
  const std::span<const types::IndexLabel> cl = index_values_slice(counts.index);
  bool same = rl.size() == cl.size() && index::index_len(sizes.index) == rl.size() &&
              column_labels_len(counts.columns) == column_labels_len(result.columns);
  for (std::size_t i = 0; same && i < rl.size(); ++i) same = types::label_eq(rl[i], cl[i]);
  if (!same) {
    throw FrameError::compatibility_rejected(fmt::format("{}: count and size grouped differently from the result", op));
  }
  const std::span<const Scalar> size_values = columnar::column_values(sizes.values);
  const std::uint64_t width = column_labels_len(result.columns);
  std::vector<Column> out;
  out.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* r = frame_column_at(result, j);
    const Column* c = frame_column_at(counts, j);
    if (!r || !c) throw FrameError::compatibility_rejected(fmt::format("{}: no column {}", op, j));
    const std::optional<std::string> name = column_name_at(result, j);
    if (name && is_key_column_name(gb, *name)) {
      out.push_back(*r);
      continue;
    }
    out.push_back(adjust_short_groups(*r, *c, size_values, adjust));
  }
  return frame_with_columns(result, std::move(out));
}

// ---- nunique kernels ----

struct I64ValueColumn {
  std::string name;
  std::span<const std::int64_t> values;
  std::int64_t minimum;
  std::uint64_t span;
};

constexpr std::uint64_t kNuniqueBitLimit = 64'000'000;

std::optional<DataFrame> nunique_i64_kernel(const FrameGrouping& gb, const std::vector<ValueColumnRef>& values) {
  std::vector<I64ValueColumn> columns;
  for (const ValueColumnRef& v : values) {
    auto slice = columnar::column_i64_slice(*v.column);
    if (!slice || slice->empty()) return std::nullopt;
    auto ms = i64_key_min_span(*slice, dense_span_limit(slice->size()));
    if (!ms) return std::nullopt;
    columns.push_back({v.name, *slice, ms->first, ms->second});
  }
  if (gb.keys.size() == 1 && !columnar::column_i64_slice(grouping_key_column(gb, 0))) return std::nullopt;
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  for (const I64ValueColumn& c : columns) {
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(groups.slots, c.span, &bits) || bits > kNuniqueBitLimit) return std::nullopt;
  }
  NamedColumns out;
  for (const I64ValueColumn& c : columns) {
    std::vector<std::uint64_t> seen((groups.slots * c.span + 63) / 64, 0);
    std::vector<std::int64_t> counts(groups.slots, 0);
    for (std::uint64_t r = 0; r < c.values.size(); ++r) {
      const std::uint64_t id = groups.ids[r];
      const std::uint64_t bit =
          (static_cast<std::uint64_t>(c.values[r]) - static_cast<std::uint64_t>(c.minimum)) + c.span * id;
      const std::uint64_t word = 1ULL << (bit & 63);
      if (!(seen[bit >> 6] & word)) {
        seen[bit >> 6] |= word;
        ++counts[id];
      }
    }
    out.emplace_back(c.name, columnar::column_from_i64_vec(in_group_order(counts, groups.order)));
  }
  return dense_result_frame(*grouping, std::move(out));
}

std::optional<DataFrame> nunique_text_kernel(const FrameGrouping& gb, const std::vector<ValueColumnRef>& values) {
  auto views = text_value_views(values);
  if (!views) return std::nullopt;
  std::optional<SelectedGrouping> grouping = single_int_or_text_key_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  NamedColumns out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const columnar::Utf8View& view = (*views)[k];
    std::vector<std::int64_t> counts(groups.slots, 0);
    // One set of (group, text) pairs stands for one set of texts per group.
    absl::flat_hash_set<std::pair<std::uint64_t, std::string_view>> seen;
    for (std::uint64_t r = 0; r < groups.ids.size(); ++r) {
      if (seen.emplace(groups.ids[r], utf8_text_at(view, r)).second) ++counts[groups.ids[r]];
    }
    out.emplace_back(values[k].name, columnar::column_from_i64_vec(in_group_order(counts, groups.order)));
  }
  return dense_result_frame(*grouping, std::move(out));
}

// ---- any / all kernel ----

// Truth of every row of a Bool, Int64 or Float64 column without missing rows.
std::optional<std::vector<std::uint8_t>> truth_of(const Column& column) {
  if (columnar::column_has_nulls(column)) return std::nullopt;
  std::vector<std::uint8_t> t;
  if (auto b = columnar::column_bool_slice(column)) {
    t.reserve(b->size());
    for (std::uint8_t x : *b) t.push_back(x != 0);
    return t;
  }
  if (auto i = columnar::column_i64_slice(column)) {
    t.reserve(i->size());
    for (std::int64_t x : *i) t.push_back(x != 0);
    return t;
  }
  if (auto f = columnar::column_f64_slice(column)) {
    t.reserve(f->size());
    for (double x : *f) {
      // A NaN kept as a valid value is still missing to any/all.
      if (std::isnan(x)) return std::nullopt;
      t.push_back(x != 0.0);
    }
    return t;
  }
  return std::nullopt;
}

// ---- min_count ----

// The Float64 values of a Bool, Int64 or Float64 column, NaN where missing.
std::vector<double> numeric_as_f64(const Column& column) {
  const std::span<const Scalar> values = columnar::column_values(column);
  std::vector<double> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Bool)) out.push_back(v.as_bool() ? 1.0 : 0.0);
    else if (v.is(ScalarTag::Int64)) out.push_back(static_cast<double>(v.as_int64()));
    else if (v.is(ScalarTag::Float64)) out.push_back(v.as_f64());
    else out.push_back(std::numeric_limits<double>::quiet_NaN());
  }
  return out;
}

}  // namespace group_counts_local
}  // namespace

// ---- shared services ----

bool is_key_column_name(const FrameGrouping& gb, std::string_view name) {
  return std::any_of(gb.keys.begin(), gb.keys.end(), [&](const std::string& k) { return k == name; });
}

std::vector<ValueColumnRef> grouped_value_columns(const FrameGrouping& gb) {
  const DataFrame& df = gb.df();
  const std::vector<std::string_view> names = frame_column_names(df);
  std::vector<ValueColumnRef> out;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (is_key_column_name(gb, names[j])) continue;
    const Column* column = frame_column_at(df, j);
    QV_CHECK(column != nullptr, "value column position within the frame");
    out.push_back({std::string(names[j]), column});
  }
  return out;
}

DataFrame dense_result_frame(const SelectedGrouping& grouping, NamedColumns columns) {
  return frame_of_named_columns(index_clone(grouping.index), copy_multiindex(grouping.row_multiindex),
                                std::move(columns));
}

std::optional<std::vector<columnar::Utf8View>> text_value_views(const std::vector<ValueColumnRef>& values) {
  std::vector<columnar::Utf8View> views;
  for (const ValueColumnRef& v : values) {
    if (columnar::column_has_nulls(*v.column)) return std::nullopt;
    auto view = columnar::column_utf8_view(*v.column);
    if (!view) return std::nullopt;
    views.push_back(*view);
  }
  return views;
}

std::optional<SelectedGrouping> single_int_or_text_key_grouping(const FrameGrouping& gb) {
  if (gb.keys.size() != 1) return std::nullopt;
  const Column& key = grouping_key_column(gb, 0);
  if (columnar::column_i64_slice(key)) return select_fast_grouping(gb);
  if (!key.dtype().is(types::DTypeKind::Utf8) || columnar::column_has_nulls(key) || !columnar::column_utf8_view(key)) {
    return std::nullopt;
  }
  return select_fast_grouping(gb);
}

Column mask_group_column(const Column& column, const std::vector<bool>& mask, bool text_flag) {
  using types::DTypeKind;
  const std::uint64_t n = std::min<std::uint64_t>(columnar::column_len(column), mask.size());
  bool any = false;
  for (std::uint64_t i = 0; i < n && !any; ++i) any = mask[i];
  if (!any) return column;
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Utf8 && !text_flag) return column;
  if (kind == DTypeKind::Bool || kind == DTypeKind::Int64 || kind == DTypeKind::Float64) {
    std::vector<double> values = group_counts_local::numeric_as_f64(column);
    for (std::uint64_t i = 0; i < n; ++i) {
      if (mask[i]) values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return columnar::column_from_f64_vec(std::move(values));
  }
  std::vector<columnar::OptPosition> positions(columnar::column_len(column));
  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    if (i >= n || !mask[i]) positions[i] = i;
  }
  return columnar::column_take_or_null(column, positions);
}

// ---- count and size ----

DataFrame groupby_count(const FrameGrouping& gb) {
  if (std::optional<DataFrame> fast = group_counts_local::count_fast(gb)) return std::move(*fast);
  return groupby_aggregate_by_name(gb, "count");
}

Series groupby_size(const FrameGrouping& gb) {
  if (std::optional<Series> fast = group_counts_local::size_fast(gb)) return std::move(*fast);
  return group_counts_local::size_general(gb);
}

// ---- min_count ----

DataFrame groupby_apply_min_count(const FrameGrouping& gb, const DataFrame& result, std::uint64_t min_count,
                                  bool text_flag) {
  if (min_count == 0) return result;
  const DataFrame counts = groupby_count(gb);
  const std::span<const types::IndexLabel> cl = index_values_slice(counts.index);
  const std::span<const types::IndexLabel> rl = index_values_slice(result.index);
  bool same = cl.size() == rl.size();
  for (std::size_t i = 0; same && i < rl.size(); ++i) same = types::label_eq(cl[i], rl[i]);
  if (!same) {
    throw FrameError::compatibility_rejected("groupby min_count: the counts and the reduction disagree on the groups");
  }
  // The k-th result column of a name is masked by the k-th counts column of that name:
  // namesakes hold different values, so each keeps its own counts.
  absl::flat_hash_map<std::string, std::vector<std::uint64_t>> count_positions;
  const std::uint64_t count_width = column_labels_len(counts.columns);
  for (std::uint64_t j = 0; j < count_width; ++j) {
    if (std::optional<std::string> name = column_name_at(counts, j)) count_positions[*name].push_back(j);
  }
  absl::flat_hash_map<std::string, std::uint64_t> seen;
  DataFrame out = result;
  const std::uint64_t width = column_labels_len(result.columns);
  for (std::uint64_t j = 0; j < width; ++j) {
    const std::optional<std::string> name = column_name_at(result, j);
    if (!name || is_key_column_name(gb, *name)) continue;
    const std::uint64_t k = seen[*name]++;
    auto it = count_positions.find(*name);
    if (it == count_positions.end() || k >= it->second.size()) continue;
    const Column* count_column = frame_column_at(counts, it->second[k]);
    const std::span<const types::Scalar> cv = columnar::column_values(*count_column);
    std::vector<bool> mask(cv.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < cv.size(); ++i) {
      if (!cv[i].is(types::ScalarTag::Int64)) continue;
      const std::int64_t c = cv[i].as_int64();
      mask[i] = c >= 0 && static_cast<std::uint64_t>(c) < min_count;
      any = any || mask[i];
    }
    if (!any) continue;
    const Column* column = frame_column_at(out, j);
    Column masked = mask_group_column(*column, mask, text_flag);
    out = frame_isetitem(out, j, std::move(masked));
  }
  return out;
}

// ---- nunique ----

DataFrame groupby_nunique_fast(const FrameGrouping& gb) {
  using namespace group_counts_local;
  if (gb.as_index && !gb.keys.empty()) {
    const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
    if (!values.empty()) {
      if (std::optional<DataFrame> r = nunique_i64_kernel(gb, values)) return std::move(*r);
      if (std::optional<DataFrame> r = nunique_text_kernel(gb, values)) return std::move(*r);
    }
  }
  return groupby_aggregate_by_name(gb, "nunique");
}

DataFrame groupby_nunique(const FrameGrouping& gb, bool dropna) {
  DataFrame r = groupby_nunique_fast(gb);
  if (dropna) return r;
  // A group's missing values count as one more distinct value.
  return group_counts_local::adjust_by_count_and_size(gb, r, "nunique", [](const types::Scalar& cell, bool short_of_size) {
    if (cell.is(types::ScalarTag::Int64) && short_of_size) return types::Scalar::int64(cell.as_int64() + 1);
    return cell;
  });
}

// ---- any / all ----

std::optional<DataFrame> groupby_any_all_fast(const FrameGrouping& gb, bool is_all) {
  if (!gb.as_index || gb.keys.empty()) return std::nullopt;
  const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
  if (values.empty()) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> truths;
  truths.reserve(values.size());
  for (const ValueColumnRef& v : values) {
    auto t = group_counts_local::truth_of(*v.column);
    if (!t) return std::nullopt;
    truths.push_back(std::move(*t));
  }
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  NamedColumns out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::vector<std::uint8_t> acc(groups.slots, is_all ? 1 : 0);
    const std::vector<std::uint8_t>& t = truths[k];
    if (is_all) {
      for (std::uint64_t r = 0; r < t.size(); ++r) acc[groups.ids[r]] &= t[r];
    } else {
      for (std::uint64_t r = 0; r < t.size(); ++r) acc[groups.ids[r]] |= t[r];
    }
    out.emplace_back(values[k].name, columnar::column_from_bool_vec(in_group_order(acc, groups.order)));
  }
  return dense_result_frame(*grouping, std::move(out));
}

DataFrame groupby_any_all(const FrameGrouping& gb, bool is_all, bool skipna) {
  std::optional<DataFrame> fast = groupby_any_all_fast(gb, is_all);
  DataFrame r = fast ? std::move(*fast) : groupby_aggregate_by_name(gb, is_all ? "all" : "any");
  if (is_all || skipna) return r;
  // A missing value counts as true to any when it is not skipped.
  return group_counts_local::adjust_by_count_and_size(gb, r, "any", [](const types::Scalar& cell, bool short_of_size) {
    if (cell.is(types::ScalarTag::Bool)) return types::Scalar::boolean(cell.as_bool() || short_of_size);
    return cell;
  });
}

}  // namespace qv::frame
