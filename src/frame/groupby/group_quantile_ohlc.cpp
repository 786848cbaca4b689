// Grouped quantile (linear interpolation) and open/high/low/close.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/group_segments.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar_convert.h"
#include "types/scalar_reductions.h"

namespace qv::frame {

namespace {
namespace group_quantile_ohlc_local {

using types::DTypeKind;
using types::Scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shortest text that reads back as q: 2 for 2.0, inf, NaN.
std::string shortest_text(double q) {
  if (std::isnan(q)) return "NaN";
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), q);
  QV_CHECK(ec == std::errc(), "a double fits 64 characters");
  return std::string(buf.data(), end);
}

// The q-quantile of `work` (n >= 2), reordering it in place.
double select_quantile(std::span<double> work, double q) {
  const double pos = static_cast<double>(work.size() - 1) * q;
  const double lo_f = std::floor(pos);
  const auto lo = static_cast<std::size_t>(lo_f);
  const auto hi = static_cast<std::size_t>(std::ceil(pos));
  std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(lo), work.end());
  const double v = work[lo];
  if (lo == hi) return v;
  const double w = *std::min_element(work.begin() + static_cast<std::ptrdiff_t>(lo) + 1, work.end());
  return v + (w - v) * (pos - lo_f);
}

// NaN is the only value a float group skips: infinities are values like any other, so
// q = 1 gives the maximum whatever it is.
template <class T>
Column quantile_dense(std::span<const T> values, std::span<const std::uint32_t> ids, std::uint64_t group_count,
                      double q) {
  QV_CHECK(values.size() == ids.size(), "index out of bounds");
  GroupSegments segments = bucket_group_numbers(ids, group_count, [&](std::uint64_t r, double& x) {
    x = static_cast<double>(values[r]);
    return !std::isnan(x);
  });
  std::vector<Scalar> cells;
  cells.reserve(group_count);
  for (std::uint64_t g = 0; g < group_count; ++g) {
    const std::span<double> work = segments.group_mut(g);
    if (work.empty()) {
      cells.push_back(Scalar::null(types::NullKind::NaN));
    } else if (work.size() == 1) {
      cells.push_back(Scalar::float64(work[0]));
    } else {
      cells.push_back(Scalar::float64(select_quantile(work, q)));
    }
  }
  return columnar::column_from_scalars(std::move(cells));
}

Column quantile_general(const Column& column, const GroupKeys& groups, double q) {
  return columnar::column_from_scalars(reduce_group_scalars(
      column, groups, [q](std::span<const Scalar> values) { return types::scalar_values_quantile(values, q); }));
}

bool nullable_dtype(DTypeKind kind) {
  return kind == DTypeKind::BoolNullable || kind == DTypeKind::Int64Nullable || kind == DTypeKind::Float64Nullable;
}

// ---- ohlc ----

constexpr std::array<std::string_view, 4> kOhlcStats = {"open", "high", "low", "close"};

struct OhlcCells {
  std::array<std::vector<Scalar>, 4> stats;
};

// A numeric column read as numbers with a flag per row (missing rows and NaN unset).
struct NumberRows {
  std::vector<double> values;
  std::vector<std::uint8_t> present;
};

NumberRows number_rows(const Column& column) {
  NumberRows out;
  const std::uint64_t n = columnar::column_len(column);
  out.values.resize(n);
  out.present.resize(n);
  if (auto fv = columnar::column_f64_with_validity(column)) {
    const columnar::WordVec words = columnar::validity_to_bitmap(*fv->validity);
    for (std::uint64_t r = 0; r < n; ++r) {
      out.values[r] = fv->values[r];
      out.present[r] = ((words[r >> 6] >> (r & 63)) & 1ULL) && !std::isnan(fv->values[r]);
    }
    return out;
  }
  if (auto iv = columnar::column_i64_with_validity(column)) {
    const columnar::WordVec words = columnar::validity_to_bitmap(*iv->validity);
    for (std::uint64_t r = 0; r < n; ++r) {
      out.values[r] = static_cast<double>(iv->values[r]);
      out.present[r] = (words[r >> 6] >> (r & 63)) & 1ULL;
    }
    return out;
  }
  const std::span<const Scalar> cells = columnar::column_values(column);
  for (std::uint64_t r = 0; r < n && r < cells.size(); ++r) {
    if (cells[r].is_missing()) continue;
    if (const std::optional<double> x = types::scalar_to_number(cells[r])) {
      out.values[r] = *x;
      out.present[r] = 1;
    }
  }
  return out;
}

void ohlc_int_group(std::span<const std::int64_t> values, OhlcCells& out) {
  QV_CHECK(!values.empty(), "index out of bounds: group without rows");
  std::int64_t high = values.front();
  std::int64_t low = high;
  for (const std::int64_t x : values) {
    high = std::max(high, x);
    low = std::min(low, x);
  }
  out.stats[0].push_back(Scalar::int64(values.front()));
  out.stats[1].push_back(Scalar::int64(high));
  out.stats[2].push_back(Scalar::int64(low));
  out.stats[3].push_back(Scalar::int64(values.back()));
}

// The group's numbers without missing values; NaN for all four when it has none.
void ohlc_float_group(std::span<const double> values, OhlcCells& out) {
  if (values.empty()) {
    for (auto& stat : out.stats) stat.push_back(Scalar::float64(kNaN));
    return;
  }
  double high = -std::numeric_limits<double>::infinity();
  double low = std::numeric_limits<double>::infinity();
  for (const double x : values) {
    high = std::max(high, x);
    low = std::min(low, x);
  }
  out.stats[0].push_back(Scalar::float64(values.front()));
  out.stats[1].push_back(Scalar::float64(high));
  out.stats[2].push_back(Scalar::float64(low));
  out.stats[3].push_back(Scalar::float64(values.back()));
}

}  // namespace group_quantile_ohlc_local
}  // namespace

DataFrame groupby_quantile(const FrameGrouping& gb, double q) {
  using namespace group_quantile_ohlc_local;
  if (!(q >= 0.0 && q <= 1.0)) {
    throw FrameError::compatibility_rejected("quantile must be between 0 and 1, got " + shortest_text(q));
  }
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);
  NamedColumns columns;
  std::optional<std::vector<std::uint32_t>> ids;
  bool ids_tried = false;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const Column& column = *v.column;
    const auto floats = columnar::column_f64_slice(column);
    const auto ints = floats ? std::nullopt : columnar::column_i64_slice(column);
    const bool dense = !nullable_dtype(column.dtype().kind()) && (floats || ints);
    if (dense && !ids_tried) {
      ids_tried = true;
      ids = group_number_per_row(groups, frame_row_count(gb.df()));
    }
    if (!dense || !ids) {
      columns.emplace_back(v.name, quantile_general(column, groups, q));
    } else if (floats) {
      columns.emplace_back(v.name, quantile_dense(*floats, *ids, groups.group_count(), q));
    } else {
      columns.emplace_back(v.name, quantile_dense(*ints, *ids, groups.group_count(), q));
    }
  }
  return assemble_group_result(gb, std::move(columns), std::move(labels), groups);
}

std::vector<std::string> ohlc_value_column_names(const FrameGrouping& gb) {
  using namespace group_quantile_ohlc_local;
  std::vector<std::string> out;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const DTypeKind kind = v.column->dtype().kind();
    if (kind == DTypeKind::Int64 || kind == DTypeKind::Float64) out.push_back(v.name);
  }
  return out;
}

MultiIndex ohlc_column_multiindex(const FrameGrouping& gb) {
  using namespace group_quantile_ohlc_local;
  const std::vector<std::string> names = ohlc_value_column_names(gb);
  index::LabelVec outer;
  index::LabelVec inner;
  outer.reserve(names.size() * kOhlcStats.size());
  inner.reserve(names.size() * kOhlcStats.size());
  for (const std::string& name : names) {
    for (const std::string_view stat : kOhlcStats) {
      outer.push_back(types::IndexLabel::utf8(name));
      inner.push_back(types::IndexLabel::utf8(std::string(stat)));
    }
  }
  return index::multiindex_from_arrays({std::move(outer), std::move(inner)});
}

DataFrame groupby_ohlc(const FrameGrouping& gb) {
  using namespace group_quantile_ohlc_local;
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);
  NamedColumns columns;
  NameList names;
  const std::uint64_t rows = frame_row_count(gb.df());
  std::optional<std::vector<std::uint32_t>> ids;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const DTypeKind kind = v.column->dtype().kind();
    if (kind != DTypeKind::Int64 && kind != DTypeKind::Float64) continue;
    QV_CHECK(columnar::column_len(*v.column) == rows, "index out of bounds");
    if (!ids) ids = group_number_per_row(groups, rows);
    OhlcCells cells;
    if (kind == DTypeKind::Int64 && !columnar::column_has_nulls(*v.column)) {
      std::optional<std::span<const std::int64_t>> ints = columnar::column_i64_slice(*v.column);
      std::vector<std::int64_t> int_copy;
      if (!ints) {
        // Int64 held as loose values: read them once.
        for (const Scalar& x : columnar::column_values(*v.column)) int_copy.push_back(x.as_int64());
        ints = std::span<const std::int64_t>(int_copy);
      }
      if (ids) {
        const auto segments = bucket_group_numbers<std::int64_t>(*ids, groups.group_count(),
                                                                 [&](std::uint64_t r, std::int64_t& x) {
                                                                   x = (*ints)[r];
                                                                   return true;
                                                                 });
        for (std::uint64_t g = 0; g < groups.group_count(); ++g) ohlc_int_group(segments.group(g), cells);
      } else {
        std::vector<std::int64_t> buffer;
        for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
          buffer.clear();
          for (const std::uint64_t r : groups.rows_of(groups.keys[g])) buffer.push_back((*ints)[r]);
          ohlc_int_group(buffer, cells);
        }
      }
    } else {
      const NumberRows numbers = number_rows(*v.column);
      if (ids) {
        const GroupSegments segments = bucket_group_numbers(*ids, groups.group_count(), [&](std::uint64_t r, double& x) {
          x = numbers.values[r];
          return numbers.present[r] != 0;
        });
        for (std::uint64_t g = 0; g < groups.group_count(); ++g) ohlc_float_group(segments.group(g), cells);
      } else {
        std::vector<double> buffer;
        for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
          buffer.clear();
          for (const std::uint64_t r : groups.rows_of(groups.keys[g])) {
            if (numbers.present[r]) buffer.push_back(numbers.values[r]);
          }
          ohlc_float_group(buffer, cells);
        }
      }
    }
    for (std::size_t s = 0; s < kOhlcStats.size(); ++s) {
      std::string flat = fmt::format("{}_{}", v.name, kOhlcStats[s]);
      columns.emplace_back(flat, columnar::column_from_scalars(std::move(cells.stats[s])));
      names.push_back(std::move(flat));
    }
  }
  std::optional<index::LabelName> index_name;
  if (gb.keys.size() == 1) index_name = gb.key_names.front();
  Index row_index = index_with_name(index::index_new(std::move(labels)), index_name);
  return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(columns)),
                          std::move(names), ohlc_column_multiindex(gb));
}

}  // namespace qv::frame
