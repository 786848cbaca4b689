#include "frame/reshape/pivot_table_pair.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/row_group_counts.h"
#include "frame/reshape/pivot_cells.h"
#include "frame/select/column_take.h"
#include "frame/select/index_columns.h"
#include "frame/sort/frame_sort.h"
#include "index/label_name.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace pivot_table_pair_local {

// The rows' groups over one key column, numbered in ascending key order (missing keys get
// -1), and the key column holding one row per group in that order.
struct SortedKeyGroups {
  std::vector<std::int64_t> group_of_row;
  std::uint64_t count = 0;
  Column keys;
};

SortedKeyGroups sorted_key_groups(const DataFrame& frame, std::string_view name) {
  std::uint64_t position = 0;
  const std::vector<std::string_view> names = frame_column_names(frame);
  while (position < names.size() && names[position] != name) ++position;
  const std::uint64_t positions[] = {position};
  const RowGroupCounts g = frame_row_group_counts(frame, positions, /*dropna=*/true);
  const DataFrame firsts = frame_set_column_names(
      frame_take_rows(frame_take_columns(frame, positions), g.first_rows), NameList{std::string("k")});
  const std::string key_name[] = {"k"};
  const bool ascending[] = {true};
  const std::vector<std::uint64_t> order = frame_sort_positions(firsts, key_name, ascending, NaPosition::Last);
  std::vector<std::int64_t> rank(order.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<std::int64_t>(r);
  SortedKeyGroups out{g.group_of_row, order.size(), *frame_column_at(frame_take_rows(firsts, order), 0)};
  for (std::int64_t& group : out.group_of_row) {
    if (group >= 0) group = rank[static_cast<std::size_t>(group)];
  }
  return out;
}

// Aggregations the cell kernel does not offer, over the numbers of the value column.
enum class ExtraAgg : std::uint8_t { Std, Var, Prod, First, Last };

std::optional<ExtraAgg> extra_agg_from_name(std::string_view name) {
  if (name == "std") return ExtraAgg::Std;
  if (name == "var") return ExtraAgg::Var;
  if (name == "prod") return ExtraAgg::Prod;
  if (name == "first") return ExtraAgg::First;
  if (name == "last") return ExtraAgg::Last;
  return std::nullopt;
}

bool is_numeric(const types::DType& d) {
  using types::DTypeKind;
  return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64) ||
         d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
}

// Cell (r, c) column by column; NaN where no row reached the cell. Rows with a negative
// group are left out; missing values take no part.
std::vector<std::vector<double>> extra_cells(const Column& values, std::span<const std::int64_t> row_group,
                                             std::uint64_t row_groups, std::span<const std::int64_t> col_group,
                                             std::uint64_t col_groups, ExtraAgg agg) {
  const Column f64 = values.dtype().is(types::DTypeKind::Float64)
                         ? values
                         : columnar::column_astype(values, types::DType(types::DTypeKind::Float64));
  const auto view = columnar::column_f64_with_validity(f64);
  QV_CHECK(view.has_value(), "float64 values");
  const std::uint64_t cells = row_groups * col_groups;
  std::vector<std::uint64_t> n(cells, 0);
  std::vector<std::uint8_t> reached(cells, 0);
  std::vector<double> mean(cells, 0.0), m2(cells, 0.0), acc(cells, agg == ExtraAgg::Prod ? 1.0 : 0.0);
  for (std::uint64_t i = 0; i < row_group.size(); ++i) {
    if (row_group[i] < 0 || col_group[i] < 0) continue;
    const std::uint64_t cell =
        static_cast<std::uint64_t>(col_group[i]) * row_groups + static_cast<std::uint64_t>(row_group[i]);
    reached[cell] = 1;
    if (!columnar::validity_is_valid(*view->validity, i)) continue;
    const double x = view->values[i];
    if (std::isnan(x)) continue;
    const std::uint64_t k = ++n[cell];
    switch (agg) {
      case ExtraAgg::Std:
      case ExtraAgg::Var: {
        // Welford's update keeps the sum of squares stable.
        const double delta = x - mean[cell];
        mean[cell] += delta / static_cast<double>(k);
        m2[cell] += delta * (x - mean[cell]);
        break;
      }
      case ExtraAgg::Prod: acc[cell] *= x; break;
      case ExtraAgg::First: if (k == 1) acc[cell] = x; break;
      case ExtraAgg::Last: acc[cell] = x; break;
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<double>> out(col_groups, std::vector<double>(row_groups, nan));
  for (std::uint64_t c = 0; c < col_groups; ++c) {
    for (std::uint64_t r = 0; r < row_groups; ++r) {
      const std::uint64_t cell = c * row_groups + r;
      if (!reached[cell]) continue;
      switch (agg) {
        case ExtraAgg::Std: if (n[cell] > 1) out[c][r] = std::sqrt(m2[cell] / static_cast<double>(n[cell] - 1)); break;
        case ExtraAgg::Var: if (n[cell] > 1) out[c][r] = m2[cell] / static_cast<double>(n[cell] - 1); break;
        case ExtraAgg::Prod: out[c][r] = acc[cell]; break;
        case ExtraAgg::First:
        case ExtraAgg::Last: if (n[cell] > 0) out[c][r] = acc[cell]; break;
      }
    }
  }
  return out;
}

}  // namespace pivot_table_pair_local
}  // namespace

DataFrame pivot_table_pair(const DataFrame& frame, std::string_view value, std::string_view index_key,
                           std::string_view column_key, std::string_view agg) {
  using namespace pivot_table_pair_local;
  for (std::string_view name : {value, index_key, column_key}) {
    if (frame_column(frame, name) == nullptr) {
      throw FrameError::compatibility_rejected(fmt::format("pivot_table: column '{}' not found", name),
                                               qv::ErrorCategory::KeyError);
    }
  }
  const std::optional<PivotAgg> aggregate = pivot_agg_from_name(agg);
  const std::optional<ExtraAgg> extra = extra_agg_from_name(agg);
  if (!aggregate && !(extra && is_numeric(frame_column(frame, value)->dtype()))) {
    throw FrameError::compatibility_rejected(fmt::format("pivot_table: aggregation '{}' is not offered", agg));
  }
  const SortedKeyGroups rows = sorted_key_groups(frame, index_key);
  const SortedKeyGroups cols = sorted_key_groups(frame, column_key);
  const Column& values = *frame_column(frame, value);
  std::vector<std::vector<double>> cells =
      aggregate ? pivot_cells(values, rows.group_of_row, rows.count, cols.group_of_row, cols.count, *aggregate)
                : extra_cells(values, rows.group_of_row, rows.count, cols.group_of_row, cols.count, *extra);
  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  pairs.reserve(cols.count);
  for (std::uint64_t c = 0; c < cols.count; ++c) {
    const std::optional<types::Scalar> key = columnar::column_scalar_at(cols.keys, c);
    std::string text = key ? types::label_to_string(types::scalar_to_index_label(*key)) : std::string("NaN");
    names.push_back(text);
    pairs.emplace_back(std::move(text), columnar::column_from_f64_vec(std::move(cells[c])));
  }
  Index row_index = index_from_column(rows.keys);
  row_index.set_name(index::label_name_from_label(frame_column_label(frame, index_key)));
  return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

DataFrame frame_sort_rows_by_index(const DataFrame& frame, bool ascending) {
  return frame_sort_index(frame, ascending, NaPosition::Last);
}

}  // namespace qv::frame
