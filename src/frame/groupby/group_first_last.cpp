#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_counts.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace group_first_last_local {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// A Float64 column held in a plain typed array (possibly with a mask of missing rows).
bool plain_f64_array(const Column& column) {
  const columnar::ColumnStorage& s = column.storage();
  return s.get_if<columnar::F64Buffer>() || s.get_if<columnar::F64SharedVec>() || s.get_if<columnar::F64Window>() ||
         s.get_if<columnar::F64NullableVec>();
}

bool first_last_gate(const std::vector<ValueColumnRef>& values) {
  for (const ValueColumnRef& v : values) {
    if (!columnar::column_has_nulls(*v.column)) continue;
    if (columnar::column_f64_with_validity(*v.column) && plain_f64_array(*v.column)) continue;
    return false;
  }
  return true;
}

// The first (last) non-missing value of every group of a Float64 column with missing
// rows, in group order; NaN for a group without one.
Column first_last_f64(const Column& column, const DenseGroupIds& groups, bool first) {
  const auto fv = columnar::column_f64_with_validity(column);
  QV_CHECK(fv.has_value(), "first/last gate admits typed Float64 columns only");
  const columnar::WordVec words = columnar::validity_to_bitmap(*fv->validity);
  const std::span<const double> v = fv->values;
  std::vector<double> slots(groups.slots, std::numeric_limits<double>::quiet_NaN());
  const std::uint64_t n = v.size();
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t r = first ? k : n - 1 - k;
    const bool valid = (words[r >> 6] >> (r & 63)) & 1ULL;
    if (!valid || std::isnan(v[r])) continue;
    double& slot = slots[groups.ids[r]];
    if (std::isnan(slot)) slot = v[r];
  }
  return columnar::column_from_f64_vec(in_group_order(slots, groups.order));
}

// The first (last) row of every group, or every group's value missing or not.
DataFrame first_last_general(const FrameGrouping& gb, bool first) {
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);
  NamedColumns columns;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const std::span<const types::Scalar> values = columnar::column_values(*v.column);
    std::vector<types::Scalar> cells;
    cells.reserve(groups.group_count());
    for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
      const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
      cells.push_back(values[first ? rows.front() : rows.back()]);
    }
    columns.emplace_back(v.name, columnar::column_from_scalars(std::move(cells)));
  }
  return assemble_group_result(gb, std::move(columns), std::move(labels), groups);
}

}  // namespace group_first_last_local
}  // namespace

std::optional<DataFrame> groupby_first_last_fast(const FrameGrouping& gb, bool first) {
  using namespace group_first_last_local;
  if (!gb.as_index || gb.keys.empty()) return std::nullopt;
  const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
  if (values.empty() || !first_last_gate(values)) return std::nullopt;
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  std::vector<std::uint64_t> positions(groups.slots, kNone);
  for (std::uint64_t r = 0; r < groups.ids.size(); ++r) {
    std::uint64_t& p = positions[groups.ids[r]];
    if (!first || p == kNone) p = r;
  }
  const std::vector<std::uint64_t> ordered = in_group_order(positions, groups.order);
  NamedColumns out;
  out.reserve(values.size());
  for (const ValueColumnRef& v : values) {
    if (columnar::column_has_nulls(*v.column)) {
      out.emplace_back(v.name, first_last_f64(*v.column, groups, first));
    } else {
      out.emplace_back(v.name, columnar::column_take(*v.column, ordered));
    }
  }
  return dense_result_frame(*grouping, std::move(out));
}

std::optional<DataFrame> groupby_text_min_max_fast(const FrameGrouping& gb, bool max) {
  using namespace group_first_last_local;
  if (!gb.as_index || gb.keys.size() != 1) return std::nullopt;
  const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
  if (values.empty()) return std::nullopt;
  const std::optional<std::vector<columnar::Utf8View>> views = text_value_views(values);
  if (!views) return std::nullopt;
  std::optional<SelectedGrouping> grouping = single_int_or_text_key_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  NamedColumns out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const columnar::Utf8View& view = (*views)[k];
    std::vector<std::uint64_t> best(groups.slots, kNone);
    for (std::uint64_t r = 0; r < groups.ids.size(); ++r) {
      std::uint64_t& b = best[groups.ids[r]];
      if (b == kNone) {
        b = r;
        continue;
      }
      // string_view compares bytes as unsigned, a shorter prefix first; ties keep the
      // earlier row.
      const int c = utf8_text_at(view, r).compare(utf8_text_at(view, b));
      if (max ? c > 0 : c < 0) b = r;
    }
    out.emplace_back(values[k].name, columnar::column_take(*values[k].column, in_group_order(best, groups.order)));
  }
  return dense_result_frame(*grouping, std::move(out));
}

DataFrame groupby_max(const FrameGrouping& gb) {
  if (std::optional<DataFrame> fast = groupby_text_min_max_fast(gb, true)) return std::move(*fast);
  return groupby_aggregate_by_name(gb, "max");
}

DataFrame groupby_min(const FrameGrouping& gb) {
  if (std::optional<DataFrame> fast = groupby_text_min_max_fast(gb, false)) return std::move(*fast);
  return groupby_aggregate_by_name(gb, "min");
}

DataFrame groupby_first(const FrameGrouping& gb, bool skipna) {
  if (!skipna) return group_first_last_local::first_last_general(gb, true);
  if (std::optional<DataFrame> fast = groupby_first_last_fast(gb, true)) return std::move(*fast);
  return groupby_aggregate_by_name(gb, "first");
}

DataFrame groupby_last(const FrameGrouping& gb, bool skipna) {
  if (!skipna) return group_first_last_local::first_last_general(gb, false);
  if (std::optional<DataFrame> fast = groupby_first_last_fast(gb, false)) return std::move(*fast);
  return groupby_aggregate_by_name(gb, "last");
}

}  // namespace qv::frame
