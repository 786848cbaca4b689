// Grouped idxmax and idxmin: the row label of each group's largest (smallest) value.
// Complete Float64 columns over a dense coding take a typed kernel; every other frame
// walks the groups of GroupKeys. Ties keep the earliest row.
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/compare_helpers.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts.h"
#include "frame/groupby/group_results.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace group_arg_extreme_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::uint64_t kNoRow = std::numeric_limits<std::uint64_t>::max();

Scalar row_label_scalar(std::span<const types::IndexLabel> labels, std::uint64_t row) {
  if (row == kNoRow) return Scalar::null(types::NullKind::NaN);
  QV_CHECK(row < labels.size(), "index out of bounds");
  return types::label_scalar(labels[row]);
}

// A number kept exactly: integers (and Bool as 0/1) stay integers, so 2^53 + 1 and 2^53
// differ.
struct Number {
  bool is_int = true;
  std::int64_t i = 0;
  double d = 0.0;
};

std::strong_ordering compare_numbers(const Number& a, const Number& b) {
  if (a.is_int && b.is_int) return a.i <=> b.i;
  if (!a.is_int && !b.is_int) {
    if (a.d < b.d) return std::strong_ordering::less;
    if (a.d > b.d) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }
  if (a.is_int) return three_way_i64_f64(a.i, b.d) <=> 0;
  return 0 <=> three_way_i64_f64(b.i, a.d);
}

std::optional<Number> number_of(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return Number{true, v.as_bool() ? 1 : 0, 0.0};
    case ScalarTag::Int64: return Number{true, v.as_int64(), 0.0};
    case ScalarTag::Float64:
      if (std::isnan(v.as_f64())) return std::nullopt;
      return Number{false, 0, v.as_f64()};
    default: return std::nullopt;
  }
}

// Durations, instants and periods compare by their 64-bit counts; NaT never counts.
std::optional<std::int64_t> count_of(const Scalar& v) {
  if (v.is_missing()) return std::nullopt;
  switch (v.tag()) {
    case ScalarTag::Timedelta64: return v.as_timedelta_ns();
    case ScalarTag::Datetime64: return v.as_datetime_ns();
    case ScalarTag::Period: return v.as_period().ordinal;
    default: return std::nullopt;
  }
}

enum class Mode { Numbers, Counts, Texts };

// Temporal dtypes by count; a text column whose values are all texts bytewise; every
// other column by its numbers (texts and other values among numbers are skipped).
Mode mode_of(const Column& column, std::span<const Scalar> values) {
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64 || kind == DTypeKind::Period) {
    return Mode::Counts;
  }
  if (kind != DTypeKind::Utf8) return Mode::Numbers;
  bool any_text = false;
  for (const Scalar& v : values) {
    if (v.is_missing()) continue;
    if (!v.is(ScalarTag::Utf8)) return Mode::Numbers;
    any_text = true;
  }
  return any_text ? Mode::Texts : Mode::Numbers;
}

// The best row of one group; a candidate replaces the best only when strictly better.
template <class Key, class Read, class Cmp>
std::uint64_t best_row(const std::vector<std::uint64_t>& rows, bool max, Read read, Cmp cmp) {
  std::optional<Key> best;
  std::uint64_t best_at = kNoRow;
  for (const std::uint64_t r : rows) {
    std::optional<Key> x = read(r);
    if (!x) continue;
    if (!best) {
      best = std::move(x);
      best_at = r;
      continue;
    }
    const std::strong_ordering c = cmp(*x, *best);
    if (max ? c > 0 : c < 0) {
      best = std::move(x);
      best_at = r;
    }
  }
  return best_at;
}

Column arg_extreme_general_column(const Column& column, const GroupKeys& groups,
                                  std::span<const types::IndexLabel> row_labels, bool max) {
  const std::span<const Scalar> values = columnar::column_values(column);
  const Mode mode = mode_of(column, values);
  std::vector<Scalar> cells;
  cells.reserve(groups.group_count());
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
    for (const std::uint64_t r : rows) QV_CHECK(r < values.size(), "index out of bounds");
    std::uint64_t at = kNoRow;
    switch (mode) {
      case Mode::Numbers:
        at = best_row<Number>(rows, max, [&](std::uint64_t r) { return number_of(values[r]); }, compare_numbers);
        break;
      case Mode::Counts:
        at = best_row<std::int64_t>(rows, max, [&](std::uint64_t r) { return count_of(values[r]); },
                                    [](std::int64_t a, std::int64_t b) { return a <=> b; });
        break;
      case Mode::Texts:
        at = best_row<std::string_view>(
            rows, max,
            [&](std::uint64_t r) -> std::optional<std::string_view> {
              if (!values[r].is(ScalarTag::Utf8)) return std::nullopt;
              return std::string_view(values[r].as_utf8());
            },
            // Bytes compare as unsigned, a shorter prefix first.
            [](std::string_view a, std::string_view b) { return a.compare(b) <=> 0; });
        break;
    }
    cells.push_back(row_label_scalar(row_labels, at));
  }
  return columnar::column_from_scalars(std::move(cells));
}

DataFrame arg_extreme_general(const FrameGrouping& gb, bool max) {
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);
  const std::span<const types::IndexLabel> row_labels = index::index_values_slice(gb.df().index);
  NamedColumns columns;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    columns.emplace_back(v.name, arg_extreme_general_column(*v.column, groups, row_labels, max));
  }
  return assemble_group_result(gb, std::move(columns), std::move(labels), groups);
}

bool has_nan(std::span<const double> values) {
  for (const double x : values) {
    if (std::isnan(x)) return true;
  }
  return false;
}

}  // namespace group_arg_extreme_local
}  // namespace

std::optional<DataFrame> groupby_arg_extreme_fast(const FrameGrouping& gb, bool max) {
  using namespace group_arg_extreme_local;
  if (!gb.as_index || gb.keys.empty()) return std::nullopt;
  const std::vector<ValueColumnRef> values = grouped_value_columns(gb);
  if (values.empty()) return std::nullopt;
  std::vector<std::span<const double>> slices;
  slices.reserve(values.size());
  for (const ValueColumnRef& v : values) {
    const auto slice = columnar::column_f64_slice(*v.column);
    // NaN is a missing value here: the general path skips it.
    if (!slice || has_nan(*slice)) return std::nullopt;
    slices.push_back(*slice);
  }
  std::optional<SelectedGrouping> grouping = select_fast_grouping(gb);
  if (!grouping) return std::nullopt;
  const DenseGroupIds& groups = grouping->groups;
  const std::span<const types::IndexLabel> row_labels = index::index_values_slice(gb.df().index);
  NamedColumns out;
  out.reserve(values.size());
  std::vector<double> best(groups.slots);
  std::vector<std::uint64_t> best_at(groups.slots);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::span<const double> v = slices[k];
    QV_CHECK(v.size() == groups.ids.size(), "index out of bounds");
    std::fill(best_at.begin(), best_at.end(), kNoRow);
    for (std::uint64_t r = 0; r < v.size(); ++r) {
      const std::uint64_t id = groups.ids[r];
      std::uint64_t& at = best_at[id];
      if (at == kNoRow || (max ? v[r] > best[id] : v[r] < best[id])) {
        at = r;
        best[id] = v[r];
      }
    }
    std::vector<Scalar> cells;
    cells.reserve(groups.order.size());
    for (const std::uint64_t id : groups.order) cells.push_back(row_label_scalar(row_labels, best_at.at(id)));
    out.emplace_back(values[k].name, columnar::column_from_scalars(std::move(cells)));
  }
  return dense_result_frame(*grouping, std::move(out));
}

DataFrame groupby_idxmax(const FrameGrouping& gb) {
  using namespace group_arg_extreme_local;
  if (std::optional<DataFrame> fast = groupby_arg_extreme_fast(gb, true)) return std::move(*fast);
  return arg_extreme_general(gb, true);
}

DataFrame groupby_idxmin(const FrameGrouping& gb) {
  using namespace group_arg_extreme_local;
  if (std::optional<DataFrame> fast = groupby_arg_extreme_fast(gb, false)) return std::move(*fast);
  return arg_extreme_general(gb, false);
}

}  // namespace qv::frame
