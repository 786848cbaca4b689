#include "frame/reductions/series_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/nunique.h"
#include "frame/reductions/series_order_stats.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace series_stats_local {

using columnar::Column;
using types::DTypeKind;
using types::kNaT;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void refuse(std::string_view op) {
  throw FrameError::compatibility_rejected(fmt::format("cannot reduce non-numeric series with {}", op),
                                           ErrorCategory::TypeError);
}

bool is_datetime(const Series& s) { return s.values.dtype().is(DTypeKind::Datetime64); }
bool is_duration(const Series& s) { return s.values.dtype().is(DTypeKind::Timedelta64); }

// The missing value a no-skip reduction answers for the series' kind.
Scalar missing_of_kind(const Series& s, bool temporal_instants) {
  if (temporal_instants && is_datetime(s)) return Scalar::datetime64(kNaT);
  if (is_duration(s)) return Scalar::timedelta64(kNaT);
  return Scalar::float64(kNaN);
}

// The instants that take part (valid, not NaT) of a datetime series.
std::vector<std::int64_t> instants_of(const Column& column) {
  std::vector<std::int64_t> out;
  const auto& validity = column.validity();
  const bool all_valid = columnar::validity_all_valid(validity);
  if (auto s = columnar::column_datetime_i64_slice(column); s && s->size() == columnar::column_len(column)) {
    out.reserve(s->size());
    for (std::size_t i = 0; i < s->size(); ++i) {
      if ((*s)[i] != kNaT && (all_valid || columnar::validity_is_valid(validity, i))) out.push_back((*s)[i]);
    }
    return out;
  }
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is(ScalarTag::Datetime64) && v.as_datetime_ns() != kNaT) out.push_back(v.as_datetime_ns());
  }
  return out;
}

template <bool kMax>
Scalar datetime_extreme(const Column& column) {
  const std::vector<std::int64_t> v = instants_of(column);
  if (v.empty()) return Scalar::datetime64(kNaT);
  return Scalar::datetime64(kMax ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end()));
}

// Categories compare by their codes.
template <bool kMax>
std::optional<Scalar> categorical_extreme(const Series& s) {
  const auto codes = columnar::column_category_codes_view(s.values);
  const columnar::CategoricalMeta* meta = s.categorical ? &*s.categorical : s.values.categories();
  if (!codes || meta == nullptr) return std::nullopt;
  std::int32_t best = -1;
  for (const std::int32_t c : *codes) {
    if (c < 0) continue;
    if (best < 0 || (kMax ? c > best : c < best)) best = c;
  }
  if (best < 0 || static_cast<std::size_t>(best) >= meta->categories.size()) return Scalar::null(NullKind::NaN);
  return meta->categories[static_cast<std::size_t>(best)];
}

// Texts, periods, intervals and other values by the total order of Scalars.
template <bool kMax>
Scalar general_extreme(const Column& column) {
  const Scalar* best = nullptr;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (best == nullptr) {
      best = &v;
      continue;
    }
    const auto order = types::scalar_total_cmp(v, *best);
    if (kMax ? order > 0 : order < 0) best = &v;
  }
  return best == nullptr ? Scalar::null(NullKind::NaN) : *best;
}

template <bool kMax>
Scalar extreme(const Series& s) {
  const Column& column = s.values;
  if (reduce_numeric_kind(column.dtype())) return kMax ? numeric_column_max(column) : numeric_column_min(column);
  if (is_datetime(s)) return datetime_extreme<kMax>(column);
  if (column.dtype().is(DTypeKind::Categorical) || s.categorical) {
    if (auto out = categorical_extreme<kMax>(s)) return *out;
  }
  return general_extreme<kMax>(column);
}

Scalar text_sum(const Column& column, std::string_view op) {
  std::string out;
  bool any = false;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (!v.is(ScalarTag::Utf8)) refuse(op);
    out += v.as_utf8();
    any = true;
  }
  return any ? Scalar::utf8(std::move(out)) : Scalar::int64(0);
}

// The middle of n values from the order statistics at n / 2 - 1 and n / 2.
double median_of_pair(const OrderStatPair& mid, std::size_t n) {
  if (n % 2 == 1) return mid.at;
  return mid.below + (mid.at - mid.below) / 2.0;
}

}  // namespace series_stats_local
}  // namespace

namespace ssl = series_stats_local;

types::Scalar series_sum(const Series& series) {
  const columnar::Column& column = series.values;
  if (auto fv = columnar::column_f64_with_validity(column); fv && fv->values.size() == columnar::column_len(column)) {
    return types::Scalar::float64(f64_compensated_sum(fv->values, fv->validity));
  }
  if (auto f = columnar::column_f64_slice(column)) return types::Scalar::float64(f64_compensated_sum(*f, nullptr));
  if (reduce_numeric_kind(column.dtype())) return numeric_column_sum(column);
  if (column.dtype().is(types::DTypeKind::Utf8) || column.dtype().is(types::DTypeKind::Null)) {
    return ssl::text_sum(column, "sum");
  }
  ssl::refuse("sum");
}

types::Scalar series_sum_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, false);
  return series_sum(series);
}

types::Scalar series_prod(const Series& series) {
  if (!reduce_numeric_kind(series.values.dtype())) ssl::refuse("prod");
  return numeric_column_prod(series.values);
}

types::Scalar series_prod_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, false);
  return series_prod(series);
}

types::Scalar series_mean(const Series& series) {
  const columnar::Column& column = series.values;
  if (reduce_numeric_kind(column.dtype())) {
    if (auto out = numeric_column_mean_chunked(column)) return *out;
    return numeric_column_mean(column);
  }
  if (!ssl::is_datetime(series)) ssl::refuse("mean");
  const std::vector<std::int64_t> v = ssl::instants_of(column);
  if (v.empty()) return types::Scalar::datetime64(types::kNaT);
  __int128 sum = 0;
  for (const std::int64_t x : v) sum += x;
  return types::Scalar::datetime64(static_cast<std::int64_t>(sum / static_cast<__int128>(v.size())));
}

types::Scalar series_mean_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, true);
  return series_mean(series);
}

types::Scalar series_median(const Series& series) {
  const columnar::Column& column = series.values;
  if (reduce_numeric_kind(column.dtype())) {
    // Selection places equal zeros in no fixed order: with a -0.0 present the general path
    // decides the sign.
    if (const std::optional<NumberCells> cells = large_number_cells(column)) {
      const RadixCounts counts = radix_counts(*cells);
      if (counts.count == 0) return types::Scalar::float64(ssl::kNaN);
      if (!counts.negative_zero) {
        const std::size_t n = static_cast<std::size_t>(counts.count);
        return types::Scalar::float64(ssl::median_of_pair(order_stat_pair(*cells, counts, n / 2), n));
      }
    } else if (std::optional<PresentNumbers> numbers = present_numbers(column); numbers && !numbers->negative_zero) {
      if (numbers->values.empty()) return types::Scalar::float64(ssl::kNaN);
      const std::size_t n = numbers->values.size();
      return types::Scalar::float64(ssl::median_of_pair(order_stat_pair(numbers->values, n / 2), n));
    }
    return numeric_column_median(column);
  }
  if (!ssl::is_datetime(series)) ssl::refuse("median");
  std::vector<std::int64_t> v = ssl::instants_of(column);
  if (v.empty()) return types::Scalar::datetime64(types::kNaT);
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const std::int64_t hi = v[mid];
  if (v.size() % 2 == 1) return types::Scalar::datetime64(hi);
  const std::int64_t lo = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return types::Scalar::datetime64(static_cast<std::int64_t>((static_cast<__int128>(lo) + hi) / 2));
}

types::Scalar series_median_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, true);
  return series_median(series);
}

types::Scalar series_max(const Series& series) { return ssl::extreme<true>(series); }
types::Scalar series_min(const Series& series) { return ssl::extreme<false>(series); }

types::Scalar series_max_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, true);
  return series_max(series);
}

types::Scalar series_min_noskip(const Series& series, bool skipna) {
  if (!skipna && columnar::column_any_missing(series.values)) return ssl::missing_of_kind(series, true);
  return series_min(series);
}

double series_skew(const Series& series) {
  if (!reduce_numeric_kind(series.values.dtype())) ssl::refuse("skew");
  return numeric_column_skew(series.values);
}

double series_kurt(const Series& series) {
  if (!reduce_numeric_kind(series.values.dtype())) return ssl::kNaN;
  return numeric_column_kurt(series.values);
}

std::uint64_t series_nunique(const Series& series, bool dropna) {
  // The one-column frame shares the column; the frame's per-column count does the work.
  ColumnMap columns;
  columns.emplace("values", series.values);
  const DataFrame frame = frame_new_plain(index::index_clone(series.index), std::move(columns), NameList{"values"});
  return static_cast<std::uint64_t>(column_nunique(frame, 0, dropna));
}

}  // namespace qv::frame
