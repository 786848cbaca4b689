#include "frame/reductions/rank_frame.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/reductions/rank_kernels.h"
#include "frame/reductions/rank_series.h"
#include "frame/reductions/row_reduce.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace rank_frame_local {

const Column& column_in_bounds(const DataFrame& frame, std::uint64_t position) {
  const Column* column = frame_column_at(frame, position);
  QV_CHECK(column != nullptr, "column in bounds");
  return *column;
}

enum class DenseMethod : std::uint8_t { Average, Min, Max, First };

std::optional<DenseMethod> dense_method(std::string_view method) {
  if (method == "average") return DenseMethod::Average;
  if (method == "min") return DenseMethod::Min;
  if (method == "max") return DenseMethod::Max;
  if (method == "first") return DenseMethod::First;
  return std::nullopt;
}

}  // namespace rank_frame_local
}  // namespace

using namespace rank_frame_local;

Column rank_column_at(const DataFrame& frame, std::string_view method, bool ascending, std::string_view na_option,
                      bool pct, std::uint64_t position) {
  return column_rank(column_in_bounds(frame, position), method, ascending, na_option, pct);
}

std::vector<Column> collect_ranked_columns(const DataFrame& frame, std::string_view method, bool ascending,
                                           std::string_view na_option, bool pct) {
  const std::uint64_t c = column_labels_len(frame.columns);
  std::vector<Column> out;
  out.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) out.push_back(rank_column_at(frame, method, ascending, na_option, pct, j));
  return out;
}

DataFrame frame_rank_columns(const DataFrame& frame, std::string_view method, bool ascending,
                             std::string_view na_option, bool pct) {
  const std::uint64_t c = column_labels_len(frame.columns);
  const std::uint64_t n = index::index_len(frame.index);
  auto work = [&](std::uint64_t j) { return rank_column_at(frame, method, ascending, na_option, pct, j); };
  std::vector<Column> ranked = columnar::par_map_columns(c, n, work, columnar::column_fan_out::kByPosition);
  return frame_with_columns(frame, std::move(ranked));
}

void dense_rank_rows_chunk(std::span<const std::span<const double>> columns, bool ascending, std::string_view method,
                           std::uint64_t start, std::uint64_t end, std::span<std::vector<double>> out) {
  const std::optional<DenseMethod> m = dense_method(method);
  QV_CHECK(m.has_value(), "dense row rank takes average, min, max or first");
  const std::size_t c = columns.size();
  QV_CHECK(out.size() == c, "one rank list per column");
  std::vector<double> row(c, 0.0);
  for (std::uint64_t r = start; r < end; ++r) {
    for (std::size_t j = 0; j < c; ++j) row[j] = columns[j][r];
    for (std::size_t j = 0; j < c; ++j) {
      const double v = row[j];
      std::uint64_t less = 0;
      std::uint64_t equal = 0;
      std::uint64_t equal_before = 0;  // equal values at positions 0..j
      for (std::size_t k = 0; k < c; ++k) {
        const double x = row[k];
        if (x == v) {
          ++equal;
          if (k <= j) ++equal_before;
        } else if (ascending ? x < v : x > v) {
          ++less;
        }
      }
      double rank = 0.0;
      switch (*m) {
        case DenseMethod::Min: rank = static_cast<double>(less + 1); break;
        case DenseMethod::Max: rank = static_cast<double>(less + equal); break;
        case DenseMethod::First: rank = static_cast<double>(less + equal_before); break;
        case DenseMethod::Average: rank = static_cast<double>(less) + static_cast<double>(equal + 1) / 2.0; break;
      }
      out[j][r] = rank;
    }
  }
}

DataFrame frame_rank_rows(const DataFrame& frame, std::string_view method, bool ascending, std::string_view na_option,
                          bool pct) {
  const std::uint64_t c = column_labels_len(frame.columns);
  const std::uint64_t n = index::index_len(frame.index);
  if (c == 0) return frame_clone(frame);
  std::vector<const Column*> listed;
  listed.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) listed.push_back(&column_in_bounds(frame, j));

  std::vector<std::vector<double>> ranks(c, std::vector<double>(n, std::numeric_limits<double>::quiet_NaN()));
  auto finish = [&] {
    std::vector<Column> columns;
    columns.reserve(c);
    for (auto& list : ranks) columns.push_back(columnar::column_from_f64_vec(std::move(list)));
    return frame_with_columns(frame, std::move(columns));
  };

  if (!pct && dense_method(method)) {
    if (auto dense = classify_dense_f64_columns(listed)) {
      bool any_nan = false;
      for (const auto& view : dense->views) {
        QV_CHECK(view.size() == n, "dense column as long as the index");
        for (const double v : view) any_nan = any_nan || std::isnan(v);
      }
      if (!any_nan) {
        const std::span<const std::span<const double>> views = dense->views;
        const columnar::RowRangePlan plan = columnar::row_range_plan(n);
        if (plan.workers < 2) {
          dense_rank_rows_chunk(views, ascending, method, 0, n, ranks);
        } else {
          columnar::par_row_ranges_scope(
              n, plan.step,
              [&](std::uint64_t start, std::uint64_t end) {
                dense_rank_rows_chunk(views, ascending, method, start, end, ranks);
                return true;
              },
              columnar::fan_out_text::kRankAxis1);
        }
        return finish();
      }
    }
  }

  // General way: each row ranked as its own list of values.
  if (n > 0) {
    validate_rank_method(method);
    validate_rank_na_option(na_option);
  }
  std::vector<std::span<const types::Scalar>> cells;
  cells.reserve(c);
  for (const Column* column : listed) cells.push_back(columnar::column_values(*column));
  std::vector<types::Scalar> row;
  row.reserve(c);
  for (std::uint64_t r = 0; r < n; ++r) {
    row.clear();
    for (const auto& cell : cells) row.push_back(cell[r]);
    RankKeys keys = scalar_rank_keys(row);
    const std::vector<double> row_ranks =
        rank_values(c, std::move(keys.items), keys.missing, method, ascending, na_option, pct);
    for (std::uint64_t j = 0; j < c; ++j) ranks[j][r] = row_ranks[j];
  }
  return finish();
}

}  // namespace qv::frame
