#include "frame/reductions/series_describe.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/compare_helpers.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/describe.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/percentiles.h"
#include "frame/reductions/series_order_stats.h"
#include "frame/reductions/series_quantile.h"
#include "index/index_edit.h"
#include "types/moments.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace series_describe_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDefaultPercentiles[] = {0.25, 0.5, 0.75};

bool is_describe_numeric(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Int64Nullable) ||
         d.is(DTypeKind::Float64Nullable);
}

Series stats_series(const Series& source, std::vector<std::string> labels, Column values) {
  return series_new(label_name_clone(source.name), index::index_from_strings(std::move(labels)), std::move(values));
}

// The Series' values as the one column of a frame over its index, for the frame describes.
DataFrame single_column_frame(const Series& series) {
  ColumnMap columns;
  columns.emplace("values", columnar::column_clone(series.values));
  return frame_new_plain(series.index, std::move(columns), NameList{"values"});
}

Series from_frame_summary(const Series& series, const DataFrame& summary) {
  const Column* column = frame_column_at(summary, 0);
  if (!column) QV_PANIC("column in bounds");
  return series_new(label_name_clone(series.name), index_clone(summary.index), *column);
}

// count, unique, top, freq over the categories; codes outside them (missing) not counted.
Series categorical_layout(const Series& series, std::span<const std::int64_t> codes,
                          std::span<const Scalar> categories) {
  std::vector<std::int64_t> counts(categories.size(), 0);
  std::int64_t count = 0;
  for (const std::int64_t c : codes) {
    if (c < 0 || static_cast<std::uint64_t>(c) >= categories.size()) continue;
    ++counts[static_cast<std::size_t>(c)];
    ++count;
  }
  std::int64_t unique = 0;
  std::optional<std::size_t> top;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    ++unique;
    if (!top || counts[k] > counts[*top]) top = k;
  }
  std::vector<Scalar> cells{Scalar::int64(count), Scalar::int64(unique)};
  cells.push_back(top ? categories[*top] : Scalar::null(NullKind::NaN));
  cells.push_back(top ? Scalar::int64(counts[*top]) : Scalar::null(NullKind::NaN));
  const bool number_top = cells[2].tag() == types::ScalarTag::Int64 || cells[2].tag() == types::ScalarTag::Float64;
  Column values = number_top ? columnar::column_from_scalars(std::move(cells))
                             : columnar::column_object_from_scalars(std::move(cells));
  return stats_series(series, {"count", "unique", "top", "freq"}, std::move(values));
}

// The present nanoseconds of a datetime or duration column, in row order.
std::vector<std::int64_t> present_nanos(const Column& column, bool datetime) {
  std::vector<std::int64_t> out;
  const auto slice =
      datetime ? columnar::column_datetime_i64_slice(column) : columnar::column_timedelta_i64_slice(column);
  if (slice && slice->size() == columnar::column_len(column)) {
    out.reserve(slice->size());
    const columnar::ValidityMask& mask = column.validity();
    if (columnar::validity_all_valid(mask)) {
      for (const std::int64_t v : *slice)
        if (v != types::kNaT) out.push_back(v);
    } else {
      const columnar::WordVec words = columnar::validity_to_bitmap(mask);
      for (std::uint64_t r = 0; r < slice->size(); ++r)
        if (((words[r >> 6] >> (r & 63)) & 1) && (*slice)[r] != types::kNaT) out.push_back((*slice)[r]);
    }
    return out;
  }
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (datetime && v.tag() == types::ScalarTag::Datetime64) out.push_back(v.as_datetime_ns());
    if (!datetime && v.tag() == types::ScalarTag::Timedelta64) out.push_back(v.as_timedelta_ns());
  }
  return out;
}

// A float nanosecond count as a whole one: truncated toward zero, saturating; NaN gives NaT.
std::int64_t nanos_of(double x) {
  if (std::isnan(x)) return types::kNaT;
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

Series temporal_layout(const Series& series, std::span<const double> checked, bool datetime) {
  std::vector<std::int64_t> ns = present_nanos(series.values, datetime);
  const auto make = [datetime](std::int64_t v) {
    return datetime ? Scalar::datetime64(v) : Scalar::timedelta64(v);
  };
  std::vector<std::string> labels{"count", "mean"};
  std::vector<Scalar> cells{Scalar::int64(static_cast<std::int64_t>(ns.size()))};
  const types::Moments m =
      types::moments_accumulate(types::NumericSource::i64_slice(ns), nullptr, 0, false);
  cells.push_back(make(ns.empty() ? types::kNaT : nanos_of(types::moments_mean(m))));
  if (!datetime) {
    labels.emplace_back("std");
    cells.push_back(make(ns.size() < 2 ? types::kNaT : nanos_of(types::moments_std(m, 1))));
  }
  labels.emplace_back("min");
  std::int64_t lo = types::kNaT;
  std::int64_t hi = types::kNaT;
  if (!ns.empty()) {
    lo = *i64_slice_min(ns);
    hi = *i64_slice_max(ns);
  }
  cells.push_back(make(lo));
  for (const double q : checked) {
    labels.push_back(percentile_label(q));
    if (ns.empty()) {
      cells.push_back(make(types::kNaT));
      continue;
    }
    std::vector<std::int64_t> work = ns;
    cells.push_back(make(quantile_timedelta_select(work, QuantileInterpolation::Linear, q).as_timedelta_ns()));
  }
  labels.emplace_back("max");
  cells.push_back(make(hi));
  return stats_series(series, std::move(labels), columnar::column_object_from_scalars(std::move(cells)));
}

// Dtypes outside the plain numbers that still read as numbers (periods, intervals, ...):
// the floats their values give, in row order.
Series loose_numeric_layout(const Series& series, std::span<const double> checked) {
  std::vector<double> xs = collect_scalar_numbers(columnar::column_values(series.values));
  std::vector<std::string> labels{"count", "mean", "std", "min"};
  std::vector<double> stats{static_cast<double>(xs.size())};
  if (xs.empty()) {
    stats.insert(stats.end(), {kNaN, kNaN, kNaN});
  } else {
    double sum = -0.0;
    for (const double x : xs) sum = sum + x;
    const double mean = sum / static_cast<double>(xs.size());
    double m2 = -0.0;
    for (const double x : xs) m2 = m2 + (x - mean) * (x - mean);
    const double std = xs.size() < 2 ? kNaN : std::sqrt(m2 / static_cast<double>(xs.size() - 1));
    sort_f64_ascending(xs);
    stats.insert(stats.end(), {mean, std, xs.front()});
  }
  for (const double q : checked) {
    labels.push_back(percentile_label(q));
    stats.push_back(xs.empty() ? kNaN : sorted_quantile_f64(xs, q));
  }
  labels.emplace_back("max");
  stats.push_back(xs.empty() ? kNaN : xs.back());
  return stats_series(series, std::move(labels), columnar::column_from_f64_vec(std::move(stats)));
}

// Mean and std of a column built from float32 data are shown at that width.
Series round_float32_moments(Series described) {
  std::vector<Scalar> cells(columnar::column_values(described.values).begin(),
                            columnar::column_values(described.values).end());
  for (std::size_t row : {std::size_t{1}, std::size_t{2}}) {
    if (row < cells.size() && cells[row].tag() == types::ScalarTag::Float64) {
      cells[row] = Scalar::float64(static_cast<double>(static_cast<float>(cells[row].as_f64())));
    }
  }
  Column rebuilt = stat_column_from_scalars(described.values, std::move(cells));
  if (described.values.dtype().is(DTypeKind::Float64Nullable) && !rebuilt.dtype().is(DTypeKind::Float64Nullable))
    rebuilt = columnar::column_astype(rebuilt, types::DType(DTypeKind::Float64Nullable));
  return series_from_parts(described.name, index_clone(described.index), std::move(rebuilt));
}

// The numeric layout of a large typed column read in place: the radix counts give the
// extremes and percentiles without a copy of the values. The default layout takes the
// moments from typed storage, the one with given percentiles sums in row order, as the
// frame describe does. None where the frame describe must decide (no values, a -0.0,
// moments it cannot take from typed storage).
std::optional<Series> large_numeric_layout(const Series& series, std::span<const double> checked, bool by_default) {
  const Column& column = series.values;
  const std::optional<NumberCells> cells = large_number_cells(column);
  if (!cells) return std::nullopt;
  const RadixCounts counts = radix_counts(*cells);
  if (counts.count == 0 || counts.negative_zero) return std::nullopt;
  const auto n = static_cast<std::size_t>(counts.count);
  std::pair<double, double> mean_std;
  if (by_default) {
    const std::optional<std::pair<double, double>> mean_var = column_mean_var_fast(column);
    if (!mean_var) return std::nullopt;
    mean_std = {mean_var->first, std::sqrt(mean_var->second)};
  } else {
    mean_std = in_order_mean_std(*cells, n);
  }
  // The extremes are the quantiles at 0 and 1, read in the same pass as the percentiles.
  std::vector<double> fractions{0.0};
  fractions.insert(fractions.end(), checked.begin(), checked.end());
  fractions.push_back(1.0);
  const std::vector<double> order =
      quantiles_of_cells(*cells, counts, QuantileInterpolation::Linear, lerp_f64, fractions);
  std::vector<std::string> labels{"count", "mean", "std", "min"};
  std::vector<Scalar> stats{Scalar::float64(static_cast<double>(n)), Scalar::float64(mean_std.first),
                            Scalar::float64(mean_std.second), Scalar::float64(order.front())};
  for (std::size_t i = 0; i < checked.size(); ++i) {
    labels.push_back(percentile_label(checked[i]));
    stats.push_back(Scalar::float64(order[i + 1]));
  }
  labels.emplace_back("max");
  stats.push_back(Scalar::float64(order.back()));
  return stats_series(series, std::move(labels), stat_column_from_scalars(column, std::move(stats)));
}

// The answers of several fractions, labelled by the fractions.
Series quantile_series(const Series& series, std::span<const double> fractions, std::vector<Scalar> answers) {
  index::LabelVec labels;
  labels.reserve(fractions.size());
  for (const double q : fractions) labels.push_back(types::IndexLabel::float64(q));
  return series_new(label_name_clone(series.name), index::index_new(std::move(labels)),
                    columnar::column_from_scalars(std::move(answers)));
}

}  // namespace series_describe_local
}  // namespace

Series series_describe(const Series& series, std::span<const double> percentiles) {
  using namespace series_describe_local;
  const types::DType& d = series.values.dtype();
  if (series.categorical) {
    if (auto codes = series_category_codes(series)) return categorical_layout(series, *codes, series.categorical->categories);
  }
  if (d.is(DTypeKind::Null) || d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Utf8)) {
    static const std::vector<std::string> kAll{"all"};
    return from_frame_summary(series, describe_selected_columns(single_column_frame(series), kAll, {}));
  }
  const std::vector<double> checked = check_percentiles({percentiles.begin(), percentiles.end()});
  if (d.is(DTypeKind::Datetime64) || d.is(DTypeKind::Timedelta64)) {
    return temporal_layout(series, checked, d.is(DTypeKind::Datetime64));
  }
  if (!is_describe_numeric(d)) return loose_numeric_layout(series, checked);
  std::optional<Series> large = large_numeric_layout(series, checked, false);
  Series described =
      large ? std::move(*large)
            : from_frame_summary(series, describe_numeric_percentiles(single_column_frame(series), percentiles));
  if (series.values.narrow_width() == types::NarrowWidth::Float32) return round_float32_moments(std::move(described));
  return described;
}

Series series_describe_default(const Series& series) {
  using namespace series_describe_local;
  const types::DType& d = series.values.dtype();
  if (is_describe_numeric(d) && !series.categorical) {
    std::optional<Series> large = large_numeric_layout(series, kDefaultPercentiles, true);
    Series described = large ? std::move(*large)
                             : from_frame_summary(series, describe_numeric_default(single_column_frame(series)));
    if (series.values.narrow_width() == types::NarrowWidth::Float32) return round_float32_moments(std::move(described));
    return described;
  }
  return series_describe(series, kDefaultPercentiles);
}

Series series_quantiles(const Series& series, std::span<const double> fractions, std::string_view interpolation) {
  using namespace series_describe_local;
  std::vector<Scalar> answers;
  answers.reserve(fractions.size());
  const std::optional<QuantileInterpolation> how = parse_quantile_interpolation(interpolation);
  bool all_valid = how.has_value();
  for (const double q : fractions) all_valid = all_valid && q >= 0.0 && q <= 1.0;
  const QuantileLerp lerp = series.values.narrow_width() == types::NarrowWidth::Float32 ? lerp_f32_diff : lerp_f64;
  // Large columns are counted once and read in place for each fraction.
  std::optional<NumberCells> cells =
      all_valid && fractions.size() < 8 ? large_number_cells(series.values) : std::nullopt;
  std::optional<RadixCounts> counts;
  if (cells) counts = radix_counts(*cells);
  if (counts && !counts->negative_zero) {
    if (counts->count == 0) {
      answers.assign(fractions.size(), Scalar::null(NullKind::NaN));
    } else {
      for (const double x : quantiles_of_cells(*cells, *counts, *how, lerp, fractions)) answers.push_back(Scalar::float64(x));
    }
    return quantile_series(series, fractions, std::move(answers));
  }
  // The numbers are read once for every fraction; any fault is left to the one-fraction path.
  std::optional<PresentNumbers> numbers = all_valid ? present_numbers(series.values) : std::nullopt;
  if (numbers) {
    // Many fractions pay for one sort; a few take a selection each over the same buffer.
    const bool sort_once = fractions.size() >= 8;
    if (sort_once) {
      // Without -0.0, equal values are the same bits and an unstable sort gives the same result.
      if (numbers->negative_zero) {
        sort_f64_ascending(numbers->values);
      } else {
        std::sort(numbers->values.begin(), numbers->values.end());
      }
    }
    for (const double q : fractions) {
      if (numbers->values.empty()) {
        answers.push_back(Scalar::null(NullKind::NaN));
      } else if (sort_once) {
        answers.push_back(Scalar::float64(sorted_quantile_interp(numbers->values, *how, lerp, q)));
      } else {
        answers.push_back(Scalar::float64(quantile_f64_row_order(*numbers, *how, lerp, q)));
      }
    }
  } else {
    for (const double q : fractions) answers.push_back(series_quantile(series, interpolation, q));
  }
  return quantile_series(series, fractions, std::move(answers));
}

}  // namespace qv::frame
