#include "frame/reductions/series_order_stats.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <limits>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/reductions/order_stats.h"

namespace qv::frame {

namespace {
namespace series_order_stats_local {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// Largest value before position end, NaN skipped, starting from -inf.
double max_before(std::span<const double> values, std::size_t end) {
  double m = kNegInf;
  for (std::size_t i = 0; i < end; ++i) {
    if (values[i] > m) m = values[i];
  }
  return m;
}

// At an exact half the even index wins, as numpy's round-half-even of the position.
bool nearest_takes_lower(double t, std::uint64_t lower) { return t < 0.5 || (t == 0.5 && lower % 2 == 0); }

double apply_method(double a, double b, const QuantilePosition& p, QuantileInterpolation method, QuantileLerp lerp) {
  switch (method) {
    case QuantileInterpolation::Linear: return lerp(a, b, p.t);
    case QuantileInterpolation::Lower: return a;
    case QuantileInterpolation::Higher: return b;
    case QuantileInterpolation::Nearest: return nearest_takes_lower(p.t, p.lower) ? a : b;
    case QuantileInterpolation::Midpoint: return lerp(a, b, 0.5);
  }
  return a;
}

// Float nanoseconds to a duration by truncation, saturated. The low end stops one above
// the NaT marker: -2^63 is where the smallest real duration lands as a float, and it must
// not read back as missing. The caller has ruled out NaN and infinities.
std::int64_t truncate_saturated(double x) {
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return types::kNaT + 1;
  return static_cast<std::int64_t>(x);
}

}  // namespace series_order_stats_local
}  // namespace

double lerp_f32_diff(double a, double b, double t) {
  const double d = static_cast<double>(static_cast<float>(b) - static_cast<float>(a));
  if (t >= 0.5) return b - d * (1.0 - t);
  return a + d * t;
}

double quantile_f64_select(std::span<double> values, QuantileInterpolation method, QuantileLerp lerp, double q) {
  using namespace series_order_stats_local;
  QV_CHECK(!values.empty(), "quantile of at least one value");
  if (values.size() == 1) return values[0];
  const QuantilePosition p = quantile_position(values.size(), q);
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(p.upper);
  std::nth_element(values.begin(), nth, values.end());
  const double b = *nth;
  if (p.lower == p.upper) return b;
  const double a = max_before(values, p.upper);
  return apply_method(a, b, p, method, lerp);
}

double sorted_quantile_interp(std::span<const double> sorted, QuantileInterpolation method, QuantileLerp lerp,
                              double q) {
  using namespace series_order_stats_local;
  QV_CHECK(!sorted.empty(), "quantile of at least one value");
  if (sorted.size() == 1) return sorted[0];
  const QuantilePosition p = quantile_position(sorted.size(), q);
  if (p.lower == p.upper) return sorted[p.lower];
  return apply_method(sorted[p.lower], sorted[p.upper], p, method, lerp);
}

types::Scalar quantile_i64_select(std::span<std::int64_t> values, QuantileInterpolation method, double q) {
  using namespace series_order_stats_local;
  using types::Scalar;
  QV_CHECK(!values.empty(), "quantile of at least one value");
  const QuantilePosition p = quantile_position(values.size(), q);
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(p.upper);
  std::nth_element(values.begin(), nth, values.end());
  const std::int64_t b = *nth;
  const std::int64_t a = p.lower == p.upper ? b : *std::max_element(values.begin(), nth);
  // The difference of two int64 can need 65 bits.
  const double d = static_cast<double>(static_cast<__int128>(b) - static_cast<__int128>(a));
  const double fa = static_cast<double>(a);
  const double fb = static_cast<double>(b);
  switch (method) {
    case QuantileInterpolation::Lower: return Scalar::int64(a);
    case QuantileInterpolation::Higher: return Scalar::int64(b);
    case QuantileInterpolation::Nearest: return Scalar::int64(nearest_takes_lower(p.t, p.lower) ? a : b);
    case QuantileInterpolation::Linear: return Scalar::float64(p.t >= 0.5 ? fb - (1.0 - p.t) * d : fa + p.t * d);
    case QuantileInterpolation::Midpoint: return Scalar::float64(p.t != 0.0 ? fb + d * -0.5 : fa);
  }
  return Scalar::int64(a);
}

types::Scalar quantile_timedelta_select(std::span<std::int64_t> values, QuantileInterpolation method, double q) {
  using namespace series_order_stats_local;
  const types::Scalar r = quantile_i64_select(values, method, q);
  if (r.tag() == types::ScalarTag::Int64) return types::Scalar::timedelta64(r.as_int64());
  const double x = r.as_f64();
  if (!std::isfinite(x)) return types::Scalar::timedelta64(types::kNaT);
  return types::Scalar::timedelta64(truncate_saturated(x));
}

namespace {
namespace series_order_stats_local {

bool is_negative_zero(double x) { return std::bit_cast<std::uint64_t>(x) == 0x8000000000000000ULL; }

// Appends the cells that are valid (and, for floats, not NaN) in row order.
template <class T, class Keep>
void append_present(std::span<const T> cells, const columnar::ValidityMask* validity, Keep keep,
                    std::vector<double>& out) {
  out.reserve(cells.size());
  if (validity == nullptr || columnar::validity_all_valid(*validity)) {
    for (const T x : cells)
      if (keep(x)) out.push_back(static_cast<double>(x));
    return;
  }
  const columnar::WordVec words = columnar::validity_to_bitmap(*validity);
  for (std::size_t r = 0; r < cells.size(); ++r)
    if (((words[r >> 6] >> (r & 63)) & 1) && keep(cells[r])) out.push_back(static_cast<double>(cells[r]));
}

}  // namespace series_order_stats_local
}  // namespace

std::optional<PresentNumbers> present_numbers(const columnar::Column& column) {
  using namespace series_order_stats_local;
  using types::DTypeKind;
  const types::DType& d = column.dtype();
  const std::uint64_t len = columnar::column_len(column);
  PresentNumbers out;
  if (d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable)) {
    const auto fv = columnar::column_f64_with_validity(column);
    if (!fv || fv->values.size() != len) return std::nullopt;
    append_present<double>(fv->values, fv->validity, [](double x) { return !std::isnan(x); }, out.values);
    out.negative_zero = std::any_of(out.values.begin(), out.values.end(), is_negative_zero);
    return out;
  }
  if (d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable)) {
    const auto iv = columnar::column_i64_with_validity(column);
    if (!iv || iv->values.size() != len) return std::nullopt;
    append_present<std::int64_t>(iv->values, iv->validity, [](std::int64_t) { return true; }, out.values);
    return out;
  }
  if (d.is(DTypeKind::Bool) && columnar::validity_all_valid(column.validity())) {
    const auto bv = columnar::column_bool_slice(column);
    if (!bv || bv->size() != len) return std::nullopt;
    out.values.reserve(bv->size());
    for (const std::uint8_t b : *bv) out.values.push_back(b != 0 ? 1.0 : 0.0);
    return out;
  }
  return std::nullopt;
}

namespace {
namespace series_order_stats_local {

// Below this many values a plain selection is as fast as the radix count.
constexpr std::size_t kRadixMin = std::size_t{1} << 16;
// Fixed chunks, so the partial counts and the gathered order never depend on the workers.
constexpr std::uint64_t kRadixChunk = std::uint64_t{1} << 20;
constexpr std::size_t kBuckets = std::size_t{1} << 16;

// The leading 16 bits of a key whose unsigned order is the order of the floats (-0.0 and
// NaN aside, which callers rule out).
inline std::uint32_t radix_bucket(double x) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t key = (u >> 63) != 0 ? ~u : (u | 0x8000000000000000ULL);
  return static_cast<std::uint32_t>(key >> 48);
}

template <class Work>
auto per_chunk(std::size_t n, const Work& work) {
  const std::uint64_t chunks = (n + kRadixChunk - 1) / kRadixChunk;
  return columnar::par_map_columns(
      chunks, kRadixChunk,
      [&](std::uint64_t c) {
        const std::size_t begin = static_cast<std::size_t>(c * kRadixChunk);
        return work(begin, std::min<std::size_t>(n, begin + kRadixChunk));
      },
      columnar::column_fan_out::kByPosition);
}

// The bucket that holds the value of the given rank, from the running counts.
std::size_t bucket_of_rank(const std::vector<std::uint64_t>& before, std::size_t rank) {
  // before[b] counts the values in buckets below b; the last entry is n.
  const auto it = std::upper_bound(before.begin(), before.end(), static_cast<std::uint64_t>(rank));
  return static_cast<std::size_t>(it - before.begin()) - 1;
}

}  // namespace series_order_stats_local
}  // namespace

OrderStatPair order_stat_pair(std::span<double> values, std::size_t upper) {
  using namespace series_order_stats_local;
  const std::size_t n = values.size();
  QV_CHECK(upper < n, "order statistic in range");
  if (n < kRadixMin) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(upper);
    std::nth_element(values.begin(), nth, values.end());
    return {upper == 0 ? *nth : max_before(values, upper), *nth};
  }
  const std::span<const double> cells = values;
  const auto counts = per_chunk(n, [cells](std::size_t begin, std::size_t end) {
    std::vector<std::uint32_t> h(kBuckets, 0);
    for (std::size_t i = begin; i < end; ++i) ++h[radix_bucket(cells[i])];
    return h;
  });
  std::vector<std::uint64_t> before(kBuckets + 1, 0);
  for (const std::vector<std::uint32_t>& h : counts)
    for (std::size_t b = 0; b < kBuckets; ++b) before[b + 1] += h[b];
  for (std::size_t b = 0; b < kBuckets; ++b) before[b + 1] += before[b];
  const std::size_t first = bucket_of_rank(before, upper == 0 ? 0 : upper - 1);
  const std::size_t last = bucket_of_rank(before, upper);
  const auto lists = per_chunk(n, [cells, first, last](std::size_t begin, std::size_t end) {
    std::vector<double> out;
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t b = radix_bucket(cells[i]);
      if (b >= first && b <= last) out.push_back(cells[i]);
    }
    return out;
  });
  std::vector<double> candidates;
  candidates.reserve(static_cast<std::size_t>(before[last + 1] - before[first]));
  for (const std::vector<double>& list : lists) candidates.insert(candidates.end(), list.begin(), list.end());
  const std::size_t k = upper - static_cast<std::size_t>(before[first]);
  const auto nth = candidates.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(candidates.begin(), nth, candidates.end());
  return {k == 0 ? *nth : max_before(candidates, k), *nth};
}

namespace {
namespace series_order_stats_local {

// Calls fn(values, as_double) with the column's span and its reading as a float.
template <class Fn>
void visit_cells(const NumberCells& c, const Fn& fn) {
  if (!c.f64.empty() || (c.i64.empty() && c.flags.empty())) {
    fn(c.f64, [](double x) { return x; });
  } else if (!c.i64.empty()) {
    fn(c.i64, [](std::int64_t x) { return static_cast<double>(x); });
  } else {
    fn(c.flags, [](std::uint8_t x) { return x != 0 ? 1.0 : 0.0; });
  }
}

// Calls take(x) for every present number of rows [begin, end), in row order.
template <class Take>
void for_present(const NumberCells& c, std::size_t begin, std::size_t end, const Take& take) {
  visit_cells(c, [&](auto values, auto as_double) {
    if (c.words.empty()) {
      for (std::size_t i = begin; i < end; ++i) {
        const double x = as_double(values[i]);
        if (!std::isnan(x)) take(x);
      }
      return;
    }
    const std::uint64_t* words = c.words.data();
    for (std::size_t i = begin; i < end; ++i) {
      const double x = as_double(values[i]);
      if (((words[i >> 6] >> (i & 63)) & 1) && !std::isnan(x)) take(x);
    }
  });
}

}  // namespace series_order_stats_local
}  // namespace

std::optional<NumberCells> large_number_cells(const columnar::Column& column) {
  using namespace series_order_stats_local;
  using types::DTypeKind;
  const types::DType& d = column.dtype();
  const std::uint64_t len = columnar::column_len(column);
  if (len < kRadixMin) return std::nullopt;
  NumberCells c;
  c.rows = static_cast<std::size_t>(len);
  const columnar::ValidityMask* validity = nullptr;
  if (d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable)) {
    const auto fv = columnar::column_f64_with_validity(column);
    if (!fv || fv->values.size() != len) return std::nullopt;
    c.f64 = fv->values;
    validity = fv->validity;
  } else if (d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable)) {
    const auto iv = columnar::column_i64_with_validity(column);
    if (!iv || iv->values.size() != len) return std::nullopt;
    c.i64 = iv->values;
    validity = iv->validity;
  } else if (d.is(DTypeKind::Bool) && columnar::validity_all_valid(column.validity())) {
    const auto bv = columnar::column_bool_slice(column);
    if (!bv || bv->size() != len) return std::nullopt;
    c.flags = *bv;
  } else {
    return std::nullopt;
  }
  if (validity != nullptr && !columnar::validity_all_valid(*validity)) c.words = columnar::validity_to_bitmap(*validity);
  return c;
}

std::pair<double, double> in_order_mean_std(const NumberCells& cells, std::size_t count) {
  using namespace series_order_stats_local;
  const auto n = static_cast<double>(count);
  double sum = -0.0;
  for_present(cells, 0, cells.rows, [&sum](double x) { sum = sum + x; });
  const double mean = sum / n;
  if (count == 1) return {mean, std::numeric_limits<double>::quiet_NaN()};
  double m2 = -0.0;
  for_present(cells, 0, cells.rows, [&m2, mean](double x) {
    const double d = x - mean;
    m2 = m2 + d * d;
  });
  return {mean, std::sqrt(m2 / (n - 1.0))};
}

RadixCounts radix_counts(const NumberCells& cells) {
  using namespace series_order_stats_local;
  struct Partial {
    std::vector<std::uint32_t> h;
    bool negative_zero = false;
  };
  const auto partials = per_chunk(cells.rows, [&cells](std::size_t begin, std::size_t end) {
    Partial p{std::vector<std::uint32_t>(kBuckets, 0)};
    std::uint32_t* h = p.h.data();
    bool negative_zero = false;
    for_present(cells, begin, end, [&](double x) {
      ++h[radix_bucket(x)];
      negative_zero = negative_zero || is_negative_zero(x);
    });
    p.negative_zero = negative_zero;
    return p;
  });
  RadixCounts out;
  out.before.assign(kBuckets + 1, 0);
  for (const Partial& p : partials) {
    out.negative_zero = out.negative_zero || p.negative_zero;
    for (std::size_t b = 0; b < kBuckets; ++b) out.before[b + 1] += p.h[b];
  }
  for (std::size_t b = 0; b < kBuckets; ++b) out.before[b + 1] += out.before[b];
  out.count = out.before[kBuckets];
  return out;
}

OrderStatPair order_stat_pair(const NumberCells& cells, const RadixCounts& counts, std::size_t upper) {
  return order_stat_pairs(cells, counts, std::span<const std::size_t>(&upper, 1)).front();
}

std::vector<OrderStatPair> order_stat_pairs(const NumberCells& cells, const RadixCounts& counts,
                                            std::span<const std::size_t> uppers) {
  using namespace series_order_stats_local;
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // Each rank needs the buckets from its lower neighbour's to its own; overlapping ranges
  // merge into one group, so every bucket feeds at most one candidate list.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const std::size_t upper : uppers) {
    QV_CHECK(upper < counts.count, "order statistic in range");
    ranges.emplace_back(bucket_of_rank(counts.before, upper == 0 ? 0 : upper - 1), bucket_of_rank(counts.before, upper));
  }
  std::vector<std::pair<std::size_t, std::size_t>> groups = ranges;
  std::sort(groups.begin(), groups.end());
  std::vector<std::pair<std::size_t, std::size_t>> merged;
  for (const auto& g : groups) {
    if (!merged.empty() && g.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, g.second);
    } else {
      merged.push_back(g);
    }
  }
  std::vector<std::uint32_t> group_of(kBuckets, kNone);
  for (std::size_t g = 0; g < merged.size(); ++g)
    for (std::size_t b = merged[g].first; b <= merged[g].second; ++b) group_of[b] = static_cast<std::uint32_t>(g);
  const std::size_t ngroups = merged.size();
  const auto lists = per_chunk(cells.rows, [&cells, &group_of, ngroups](std::size_t begin, std::size_t end) {
    std::vector<std::vector<double>> out(ngroups);
    for_present(cells, begin, end, [&](double x) {
      const std::uint32_t g = group_of[radix_bucket(x)];
      if (g != kNone) out[g].push_back(x);
    });
    return out;
  });
  std::vector<std::vector<double>> candidates(ngroups);
  for (std::size_t g = 0; g < ngroups; ++g) {
    candidates[g].reserve(static_cast<std::size_t>(counts.before[merged[g].second + 1] - counts.before[merged[g].first]));
    for (const auto& list : lists) candidates[g].insert(candidates[g].end(), list[g].begin(), list[g].end());
  }
  std::vector<OrderStatPair> out;
  out.reserve(uppers.size());
  for (std::size_t i = 0; i < uppers.size(); ++i) {
    const std::size_t g = group_of[ranges[i].second];
    std::vector<double>& c = candidates[g];
    const std::size_t k = uppers[i] - static_cast<std::size_t>(counts.before[merged[g].first]);
    const auto nth = c.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(c.begin(), nth, c.end());
    out.push_back({k == 0 ? *nth : max_before(c, k), *nth});
  }
  return out;
}

std::vector<double> quantiles_of_cells(const NumberCells& cells, const RadixCounts& counts,
                                       QuantileInterpolation method, QuantileLerp lerp, std::span<const double> qs) {
  using namespace series_order_stats_local;
  QV_CHECK(counts.count != 0 && !counts.negative_zero, "present numbers without -0.0");
  std::vector<QuantilePosition> positions;
  std::vector<std::size_t> uppers;
  for (const double q : qs) {
    positions.push_back(quantile_position(static_cast<std::size_t>(counts.count), q));
    uppers.push_back(static_cast<std::size_t>(positions.back().upper));
  }
  const std::vector<OrderStatPair> pairs = order_stat_pairs(cells, counts, uppers);
  std::vector<double> out;
  out.reserve(qs.size());
  for (std::size_t i = 0; i < qs.size(); ++i) {
    const QuantilePosition& p = positions[i];
    out.push_back(counts.count == 1 || p.lower == p.upper ? pairs[i].at
                                                          : apply_method(pairs[i].below, pairs[i].at, p, method, lerp));
  }
  return out;
}

double quantile_of_cells(const NumberCells& cells, const RadixCounts& counts, QuantileInterpolation method,
                         QuantileLerp lerp, double q) {
  return quantiles_of_cells(cells, counts, method, lerp, std::span<const double>(&q, 1)).front();
}

double quantile_f64_row_order(PresentNumbers& numbers, QuantileInterpolation method, QuantileLerp lerp, double q) {
  using namespace series_order_stats_local;
  if (!numbers.negative_zero) {
    const std::span<double> values = numbers.values;
    QV_CHECK(!values.empty(), "quantile of at least one value");
    if (values.size() == 1) return values[0];
    const QuantilePosition p = quantile_position(values.size(), q);
    const OrderStatPair pair = order_stat_pair(values, p.upper);
    if (p.lower == p.upper) return pair.at;
    return apply_method(pair.below, pair.at, p, method, lerp);
  }
  // Sorted once, the buffer serves every later q as it is.
  if (!std::is_sorted(numbers.values.begin(), numbers.values.end())) sort_f64_ascending(numbers.values);
  return sorted_quantile_interp(numbers.values, method, lerp, q);
}

double median_f64_select(std::span<double> values) {
  using namespace series_order_stats_local;
  QV_CHECK(!values.empty(), "median of at least one value");
  const std::size_t k = values.size() / 2;
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(values.begin(), nth, values.end());
  if (values.size() % 2 == 1) return *nth;
  return (*nth + max_before(values, k)) * 0.5;
}

void sort_f64_unstable(std::span<double> values) { std::sort(values.begin(), values.end()); }

bool all_missing_or_timedelta(std::span<const types::Scalar> values) {
  for (const types::Scalar& v : values) {
    if (v.tag() == types::ScalarTag::Timedelta64 || v.is_missing()) continue;
    return false;
  }
  return true;
}

namespace {
namespace series_order_stats_local {

// Sixteen running extremes so the block loop vectorises, then the tail one by one.
template <class Pick>
std::optional<std::int64_t> i64_extreme(std::span<const std::int64_t> values, std::int64_t start, Pick pick) {
  if (values.empty()) return std::nullopt;
  std::int64_t lanes[16];
  std::fill(std::begin(lanes), std::end(lanes), start);
  const std::size_t blocks = values.size() / 16;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t l = 0; l < 16; ++l) lanes[l] = pick(lanes[l], values[b * 16 + l]);
  }
  std::int64_t r = start;
  for (const std::int64_t v : lanes) r = pick(r, v);
  for (std::size_t i = blocks * 16; i < values.size(); ++i) r = pick(r, values[i]);
  return r;
}

}  // namespace series_order_stats_local
}  // namespace

std::optional<std::int64_t> i64_slice_max(std::span<const std::int64_t> values) {
  return series_order_stats_local::i64_extreme(values, std::numeric_limits<std::int64_t>::min(),
                                               [](std::int64_t a, std::int64_t b) { return a < b ? b : a; });
}

std::optional<std::int64_t> i64_slice_min(std::span<const std::int64_t> values) {
  return series_order_stats_local::i64_extreme(values, std::numeric_limits<std::int64_t>::max(),
                                               [](std::int64_t a, std::int64_t b) { return b < a ? b : a; });
}

types::Scalar datetime_extreme_result(const types::Scalar& extreme) {
  using types::ScalarTag;
  const ScalarTag tag = extreme.tag();
  const bool missing_kind = tag == ScalarTag::Null || tag == ScalarTag::Float64 || tag == ScalarTag::Datetime64 ||
                            tag == ScalarTag::Period;
  if (missing_kind && extreme.is_missing()) return types::Scalar::null(types::NullKind::NaT);
  if (tag == ScalarTag::Timedelta64) return types::Scalar::datetime64(extreme.as_timedelta_ns());
  return extreme;
}

std::pair<double, double> mean_and_sample_std(std::span<const double> values, double count) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (values.empty()) return {-0.0 / count, nan};
  double sum = -0.0;
  for (const double v : values) sum += v;
  const double mean = sum / count;
  if (values.size() == 1) return {mean, nan};
  double ss = -0.0;
  for (const double v : values) ss += (v - mean) * (v - mean);
  return {mean, std::sqrt(ss / (count - 1.0))};
}

FrameError idxmax_empty_error() { return FrameError::compatibility_rejected("idxmax of empty or all-null series"); }
FrameError idxmin_empty_error() { return FrameError::compatibility_rejected("idxmin of empty or all-null series"); }

}  // namespace qv::frame
