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

std::vector<types::IndexLabel> first_row_labels(const FrameGrouping& gb, const GroupKeys& groups) {
  std::vector<types::IndexLabel> labels;
  labels.reserve(groups.group_count());
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    labels.push_back(group_key_value(gb, groups.rows_of(groups.keys[g]).front()));
  }
  return labels;
}

// The q-quantile of the values in `work` (n >= 2), reordering them in place.
double select_quantile(std::vector<double>& work, double q) {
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
Column quantile_dense(std::span<const T> values, const GroupKeys& groups, double q) {
  std::vector<Scalar> cells;
  cells.reserve(groups.group_count());
  std::vector<double> work;
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    work.clear();
    for (const std::uint64_t r : groups.rows_of(groups.keys[g])) {
      QV_CHECK(r < values.size(), "index out of bounds");
      const double x = static_cast<double>(values[r]);
      if constexpr (std::is_same_v<T, double>) {
        if (std::isnan(x)) continue;
      }
      work.push_back(x);
    }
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
  const std::span<const Scalar> values = columnar::column_values(column);
  std::vector<Scalar> cells;
  cells.reserve(groups.group_count());
  std::vector<Scalar> buffer;
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    buffer.clear();
    for (const std::uint64_t r : groups.rows_of(groups.keys[g])) {
      QV_CHECK(r < values.size(), "index out of bounds");
      buffer.push_back(values[r]);
    }
    cells.push_back(types::scalar_values_quantile(buffer, q));
  }
  return columnar::column_from_scalars(std::move(cells));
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

void ohlc_int_group(std::span<const std::int64_t> values, const std::vector<std::uint64_t>& rows, OhlcCells& out) {
  std::int64_t high = values[rows.front()];
  std::int64_t low = high;
  for (const std::uint64_t r : rows) {
    high = std::max(high, values[r]);
    low = std::min(low, values[r]);
  }
  out.stats[0].push_back(Scalar::int64(values[rows.front()]));
  out.stats[1].push_back(Scalar::int64(high));
  out.stats[2].push_back(Scalar::int64(low));
  out.stats[3].push_back(Scalar::int64(values[rows.back()]));
}

void ohlc_float_group(const NumberRows& numbers, const std::vector<std::uint64_t>& rows, OhlcCells& out) {
  std::optional<double> open;
  double close = kNaN;
  double high = -std::numeric_limits<double>::infinity();
  double low = std::numeric_limits<double>::infinity();
  for (const std::uint64_t r : rows) {
    if (!numbers.present[r]) continue;
    const double x = numbers.values[r];
    if (!open) open = x;
    close = x;
    high = std::max(high, x);
    low = std::min(low, x);
  }
  if (!open) high = low = close = kNaN;
  out.stats[0].push_back(Scalar::float64(open.value_or(kNaN)));
  out.stats[1].push_back(Scalar::float64(high));
  out.stats[2].push_back(Scalar::float64(low));
  out.stats[3].push_back(Scalar::float64(close));
}

}  // namespace group_quantile_ohlc_local
}  // namespace

DataFrame groupby_quantile(const FrameGrouping& gb, double q) {
  using namespace group_quantile_ohlc_local;
  if (!(q >= 0.0 && q <= 1.0)) {
    throw FrameError::compatibility_rejected("quantile must be between 0 and 1, got " + shortest_text(q));
  }
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = first_row_labels(gb, groups);
  NamedColumns columns;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const Column& column = *v.column;
    const auto floats = columnar::column_f64_slice(column);
    const auto ints = floats ? std::nullopt : columnar::column_i64_slice(column);
    if (nullable_dtype(column.dtype().kind()) || (!floats && !ints)) {
      columns.emplace_back(v.name, quantile_general(column, groups, q));
    } else if (floats) {
      columns.emplace_back(v.name, quantile_dense(*floats, groups, q));
    } else {
      columns.emplace_back(v.name, quantile_dense(*ints, groups, q));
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
  std::vector<types::IndexLabel> labels = first_row_labels(gb, groups);
  NamedColumns columns;
  NameList names;
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const DTypeKind kind = v.column->dtype().kind();
    if (kind != DTypeKind::Int64 && kind != DTypeKind::Float64) continue;
    std::optional<std::span<const std::int64_t>> ints;
    std::vector<std::int64_t> int_copy;
    if (kind == DTypeKind::Int64 && !columnar::column_has_nulls(*v.column)) {
      ints = columnar::column_i64_slice(*v.column);
      if (!ints) {
        // Int64 held as loose values: read them once.
        for (const Scalar& x : columnar::column_values(*v.column)) int_copy.push_back(x.as_int64());
        ints = std::span<const std::int64_t>(int_copy);
      }
    }
    std::optional<NumberRows> numbers;
    if (!ints) numbers = number_rows(*v.column);
    OhlcCells cells;
    for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
      const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
      QV_CHECK(!rows.empty(), "index out of bounds: group without rows");
      for (const std::uint64_t r : rows) QV_CHECK(r < columnar::column_len(*v.column), "index out of bounds");
      if (ints) {
        ohlc_int_group(*ints, rows, cells);
      } else {
        ohlc_float_group(*numbers, rows, cells);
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
