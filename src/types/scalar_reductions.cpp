#include "types/scalar_reductions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "types/scalar_convert.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

using i128 = __int128;

Scalar no_result() { return Scalar::null(NullKind::NaN); }

bool is_temporal_tag(ScalarTag t) {
  return t == ScalarTag::Timedelta64 || t == ScalarTag::Datetime64 || t == ScalarTag::Period;
}

// Payload of a Timedelta64, Datetime64 or Period value.
std::int64_t temporal_payload(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Timedelta64: return v.as_timedelta_ns();
    case ScalarTag::Datetime64: return v.as_datetime_ns();
    default: return v.as_period().ordinal;
  }
}

bool missing(const Scalar& v) { return v.is_missing(); }

TemporalKind kind_of(const Scalar& v) {
  TemporalKind k;
  k.tag = v.tag();
  if (k.tag == ScalarTag::Period) k.freq = v.as_period().freq;
  return k;
}

bool same_kind(const TemporalKind& a, const TemporalKind& b) {
  return a.tag == b.tag && (a.tag != ScalarTag::Period || a.freq == b.freq);
}

Scalar temporal_scalar(const TemporalKind& kind, std::int64_t payload) {
  switch (kind.tag) {
    case ScalarTag::Timedelta64: return Scalar::timedelta64(payload);
    case ScalarTag::Datetime64: return Scalar::datetime64(payload);
    default: return Scalar::period(payload, kind.freq);
  }
}

// f64 to a temporal payload: non-finite gives NaT; otherwise clamped, truncated toward
// zero and saturated at the signed 64-bit range.
std::int64_t f64_to_payload(double x) {
  if (!std::isfinite(x)) return kNaT;
  const double t = std::trunc(std::clamp(x, -kTwoPow63, kTwoPow63));
  if (t >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(t);
}

// A 128-bit result as a payload: NaT when it does not fit or is the NaT value itself.
std::int64_t i128_to_payload(i128 v) {
  if (v < static_cast<i128>(std::numeric_limits<std::int64_t>::min()) ||
      v > static_cast<i128>(std::numeric_limits<std::int64_t>::max())) {
    return kNaT;
  }
  return static_cast<std::int64_t>(v);
}

// The kind shared by the temporal values: every non-missing value of one kind, or,
// when all are missing, every NaT value of one kind.
std::optional<TemporalKind> temporal_kind(std::span<const Scalar> values) {
  std::optional<TemporalKind> present;
  std::optional<TemporalKind> nat;
  bool nat_mixed = false;
  for (const Scalar& v : values) {
    if (!is_temporal_tag(v.tag())) {
      if (missing(v)) continue;
      return std::nullopt;
    }
    const TemporalKind k = kind_of(v);
    if (missing(v)) {
      if (!nat) {
        nat = k;
      } else if (!same_kind(*nat, k)) {
        nat_mixed = true;
      }
      continue;
    }
    if (!present) {
      present = k;
    } else if (!same_kind(*present, k)) {
      return std::nullopt;
    }
  }
  if (present) return present;
  if (nat && !nat_mixed) return nat;
  return std::nullopt;
}

// At least one value with the tag (NaT included) and every other value missing.
bool only_tag_or_missing(std::span<const Scalar> values, ScalarTag tag) {
  bool seen = false;
  for (const Scalar& v : values) {
    if (v.tag() == tag) {
      seen = true;
    } else if (!missing(v)) {
      return false;
    }
  }
  return seen;
}

// Compensated sum of the numbers and their count.
std::pair<double, std::uint64_t> kahan_numbers(std::span<const Scalar> values) {
  double s = 0.0;
  double c = 0.0;
  std::uint64_t n = 0;
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    const std::optional<double> x = scalar_to_number(v);
    if (!x) continue;
    const double y = *x - c;
    const double t = s + y;
    c = (t - s) - y;
    if (std::isnan(c)) c = 0.0;
    s = t;
    ++n;
  }
  return {s, n};
}

// Element of rank k (0-based) of a private copy, the rest partitioned around it.
template <class T>
T select_rank(std::vector<T>& xs, std::size_t k) {
  std::nth_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(k), xs.end());
  return xs[k];
}

// Linear interpolation at p = q (n - 1) over a private copy; n >= 2.
double interpolate_rank(std::vector<double>& xs, double q) {
  const double p = q * static_cast<double>(xs.size() - 1);
  const double fi = std::floor(p);
  const auto i = static_cast<std::size_t>(fi);
  const double lo = select_rank(xs, i);
  if (std::ceil(p) == fi) return lo;
  const double hi = *std::min_element(xs.begin() + static_cast<std::ptrdiff_t>(i) + 1, xs.end());
  return lo + (hi - lo) * (p - fi);
}

enum class Spread { Var, Std, Sem };

// Two-pass mean and sum of squared deviations, plain sums in order.
double two_pass_m2(const std::vector<double>& xs) {
  double sum = 0.0;
  for (double x : xs) sum = sum + x;
  const double mean = sum / static_cast<double>(xs.size());
  double m2 = 0.0;
  for (double x : xs) {
    const double d = x - mean;
    m2 = m2 + d * d;
  }
  return m2;
}

double spread_of(Spread what, double m2, std::uint64_t n, std::uint64_t ddof) {
  const double var = m2 / static_cast<double>(n - ddof);
  switch (what) {
    case Spread::Var: return var;
    case Spread::Std: return std::sqrt(var);
    case Spread::Sem: return std::sqrt(var) / std::sqrt(static_cast<double>(n));
  }
  return var;
}

// Two-pass spread: durations (and, with dates_too, instants) give a Timedelta64;
// any other slice gives Float64 over its numbers.
Scalar two_pass(std::span<const Scalar> values, std::uint64_t ddof, Spread what, bool dates_too) {
  if (std::optional<TemporalValues> tv = collect_temporal_values(values)) {
    const ScalarTag tag = tv->kind.tag;
    if (tag == ScalarTag::Timedelta64 || (dates_too && tag == ScalarTag::Datetime64)) {
      const std::uint64_t n = tv->payloads.size();
      if (ddof >= n) return Scalar::timedelta64(kNaT);
      return Scalar::timedelta64(f64_to_payload(spread_of(what, two_pass_m2(tv->payloads), n, ddof)));
    }
  }
  const std::vector<double> xs = numeric_values_f64(values);
  const std::uint64_t n = xs.size();
  if (ddof >= n) return no_result();
  return Scalar::float64(spread_of(what, two_pass_m2(xs), n, ddof));
}

void welford_add(WelfordState& w, double x) {
  w.n += 1;
  const double next = w.mean + (x - w.mean) / static_cast<double>(w.n);
  w.m2 = w.m2 + (x - next) * (x - w.mean);
  w.mean = next;
}

Scalar welford_spread(const WelfordState& w, std::uint64_t ddof, Spread what) {
  if (ddof >= w.n) return no_result();
  const double var = w.m2 / static_cast<double>(w.n - ddof);
  switch (what) {
    case Spread::Var: return Scalar::float64(var);
    case Spread::Std: return Scalar::float64(std::sqrt(var));
    case Spread::Sem: return Scalar::float64(std::sqrt(var / static_cast<double>(w.n)));
  }
  return no_result();
}

enum class Step { Keep, Replace, Abort };

// Whether x replaces the running best; Abort ends the reduction without a result.
Step extreme_step(const Scalar& x, const Scalar& best, bool want_max) {
  const auto pick = [want_max](auto a, auto b) {
    return (want_max ? b < a : a < b) ? Step::Replace : Step::Keep;
  };
  if (x.tag() == best.tag()) {
    switch (x.tag()) {
      case ScalarTag::Bool: return pick(x.as_bool(), best.as_bool());
      case ScalarTag::Int64: return pick(x.as_int64(), best.as_int64());
      case ScalarTag::Float64: return pick(x.as_f64(), best.as_f64());
      case ScalarTag::Utf8: return pick(std::string_view(x.as_utf8()), std::string_view(best.as_utf8()));
      case ScalarTag::Timedelta64: return pick(x.as_timedelta_ns(), best.as_timedelta_ns());
      case ScalarTag::Datetime64: return pick(x.as_datetime_ns(), best.as_datetime_ns());
      case ScalarTag::Period:
        if (!(x.as_period().freq == best.as_period().freq)) return Step::Abort;
        return pick(x.as_period().ordinal, best.as_period().ordinal);
      case ScalarTag::Interval: {
        const IntervalValue& a = x.as_interval();
        const IntervalValue& b = best.as_interval();
        if (std::isnan(a.left) || std::isnan(a.right) || std::isnan(b.left) || std::isnan(b.right)) {
          return Step::Abort;
        }
        return pick(std::pair(a.left, a.right), std::pair(b.left, b.right));
      }
      default: break;  // two objects compare as numbers, which they never are
    }
  }
  const std::optional<double> a = scalar_to_number(x);
  const std::optional<double> b = scalar_to_number(best);
  if (!a || !b) return Step::Abort;
  return pick(*a, *b);
}

Scalar extreme(std::span<const Scalar> values, bool want_max) {
  const Scalar* best = nullptr;
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    if (best == nullptr) {
      best = &v;
      continue;
    }
    switch (extreme_step(v, *best, want_max)) {
      case Step::Keep: break;
      case Step::Replace: best = &v; break;
      case Step::Abort: return no_result();
    }
  }
  return best != nullptr ? *best : no_result();
}

}  // namespace

std::vector<double> numeric_values_f64(std::span<const Scalar> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    if (const std::optional<double> x = scalar_to_number(v)) out.push_back(*x);
  }
  return out;
}

std::optional<std::pair<TemporalKind, std::vector<std::int64_t>>> temporal_payloads_i64(
    std::span<const Scalar> values) {
  const std::optional<TemporalKind> kind = temporal_kind(values);
  if (!kind) return std::nullopt;
  std::vector<std::int64_t> payloads;
  payloads.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.tag() == kind->tag && !missing(v)) payloads.push_back(temporal_payload(v));
  }
  return std::pair(*kind, std::move(payloads));
}

std::optional<TemporalValues> collect_temporal_values(std::span<const Scalar> values) {
  auto ints = temporal_payloads_i64(values);
  if (!ints) return std::nullopt;
  TemporalValues out{ints->first, {}};
  out.payloads.reserve(ints->second.size());
  for (std::int64_t p : ints->second) out.payloads.push_back(static_cast<double>(p));
  return out;
}

WelfordState scalar_values_welford(std::span<const Scalar> values) {
  WelfordState w;
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    const std::optional<double> x = scalar_to_number(v);
    if (!x) continue;
    welford_add(w, *x);
  }
  return w;
}

Scalar scalar_values_count(std::span<const Scalar> values) {
  std::int64_t n = 0;
  for (const Scalar& v : values) n += missing(v) ? 0 : 1;
  return Scalar::int64(n);
}

Scalar scalar_values_timedelta_sum(std::span<const Scalar> values) {
  i128 total = 0;
  for (const Scalar& v : values) {
    if (v.tag() == ScalarTag::Timedelta64 && v.as_timedelta_ns() != kNaT) total += v.as_timedelta_ns();
  }
  return Scalar::timedelta64(i128_to_payload(total));
}

Scalar scalar_values_sum(std::span<const Scalar> values) {
  if (values.empty()) return Scalar::float64(0.0);
  if (only_tag_or_missing(values, ScalarTag::Timedelta64)) return scalar_values_timedelta_sum(values);
  return Scalar::float64(kahan_numbers(values).first);
}

Scalar scalar_values_prod(std::span<const Scalar> values) {
  bool any_present = false;
  bool only_durations = true;
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    any_present = true;
    only_durations = only_durations && v.tag() == ScalarTag::Timedelta64;
  }
  if (any_present && only_durations) return no_result();
  double p = 1.0;
  for (const Scalar& v : values) {
    if (missing(v)) continue;
    if (const std::optional<double> x = scalar_to_number(v)) p = p * *x;
  }
  return Scalar::float64(p);
}

Scalar scalar_values_temporal_mean(std::span<const Scalar> values) {
  TemporalKind kind;
  if (only_tag_or_missing(values, ScalarTag::Timedelta64)) {
    kind.tag = ScalarTag::Timedelta64;
  } else if (only_tag_or_missing(values, ScalarTag::Datetime64)) {
    kind.tag = ScalarTag::Datetime64;
  } else {
    return no_result();
  }
  i128 total = 0;
  i128 n = 0;
  for (const Scalar& v : values) {
    if (v.tag() == kind.tag && !missing(v)) {
      total += temporal_payload(v);
      ++n;
    }
  }
  if (n == 0) return temporal_scalar(kind, kNaT);
  return temporal_scalar(kind, i128_to_payload(total / n));
}

Scalar scalar_values_mean(std::span<const Scalar> values) {
  if (values.empty()) return no_result();
  if (only_tag_or_missing(values, ScalarTag::Timedelta64) ||
      only_tag_or_missing(values, ScalarTag::Datetime64)) {
    return scalar_values_temporal_mean(values);
  }
  const auto [sum, n] = kahan_numbers(values);
  if (n == 0) return no_result();
  return Scalar::float64(sum / static_cast<double>(n));
}

Scalar scalar_values_numeric_median(std::span<const Scalar> values) {
  std::vector<double> xs = numeric_values_f64(values);
  const std::size_t n = xs.size();
  if (n == 0) return no_result();
  const double a = select_rank(xs, n / 2);
  if (n % 2 == 1) return Scalar::float64(a);
  const double b = *std::max_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n / 2));
  return Scalar::float64((a + b) * 0.5);
}

Scalar scalar_values_median(std::span<const Scalar> values) {
  auto temporal = temporal_payloads_i64(values);
  if (temporal && !temporal->second.empty()) {
    std::vector<std::int64_t>& xs = temporal->second;
    const std::size_t n = xs.size();
    const std::int64_t a = select_rank(xs, n / 2);
    if (n % 2 == 1) return temporal_scalar(temporal->first, a);
    const std::int64_t b = *std::max_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n / 2));
    // The halved sum always lies between a and b, so it fits.
    return temporal_scalar(temporal->first, static_cast<std::int64_t>((static_cast<i128>(a) + b) / 2));
  }
  return scalar_values_numeric_median(values);
}

Scalar scalar_values_quantile(std::span<const Scalar> values, double q) {
  if (!(q >= 0.0 && q <= 1.0)) return no_result();
  if (auto temporal = temporal_payloads_i64(values)) {
    const std::vector<std::int64_t>& ints = temporal->second;
    if (ints.empty()) return temporal_scalar(temporal->first, kNaT);
    if (ints.size() == 1) return temporal_scalar(temporal->first, ints[0]);
    std::vector<double> xs(ints.begin(), ints.end());
    return temporal_scalar(temporal->first, f64_to_payload(interpolate_rank(xs, q)));
  }
  std::vector<double> xs = numeric_values_f64(values);
  if (xs.empty()) return no_result();
  if (xs.size() == 1) return Scalar::float64(xs[0]);
  return Scalar::float64(interpolate_rank(xs, q));
}

Scalar scalar_values_var(std::span<const Scalar> values, std::uint64_t ddof) {
  const std::optional<TemporalKind> kind = temporal_kind(values);
  if (kind && kind->tag == ScalarTag::Timedelta64) return scalar_values_var_two_pass(values, ddof);
  return welford_spread(scalar_values_welford(values), ddof, Spread::Var);
}

Scalar scalar_values_std(std::span<const Scalar> values, std::uint64_t ddof) {
  if (temporal_kind(values)) return scalar_values_std_two_pass(values, ddof);
  return welford_spread(scalar_values_welford(values), ddof, Spread::Std);
}

Scalar scalar_values_sem(std::span<const Scalar> values, std::uint64_t ddof) {
  const std::optional<TemporalKind> kind = temporal_kind(values);
  if (kind && kind->tag == ScalarTag::Timedelta64) return scalar_values_sem_two_pass(values, ddof);
  return welford_spread(scalar_values_welford(values), ddof, Spread::Sem);
}

Scalar scalar_values_var_two_pass(std::span<const Scalar> values, std::uint64_t ddof) {
  return two_pass(values, ddof, Spread::Var, false);
}

Scalar scalar_values_std_two_pass(std::span<const Scalar> values, std::uint64_t ddof) {
  const std::optional<TemporalKind> kind = temporal_kind(values);
  if (kind && (kind->tag == ScalarTag::Timedelta64 || kind->tag == ScalarTag::Datetime64)) {
    return two_pass(values, ddof, Spread::Std, true);
  }
  Scalar var = scalar_values_var_two_pass(values, ddof);
  if (var.is(ScalarTag::Float64)) return Scalar::float64(std::sqrt(var.as_f64()));
  return var;
}

Scalar scalar_values_sem_two_pass(std::span<const Scalar> values, std::uint64_t ddof) {
  return two_pass(values, ddof, Spread::Sem, false);
}

Scalar scalar_values_skew(std::span<const Scalar> values) { return f64_values_skew(numeric_values_f64(values)); }

Scalar scalar_values_skew_two_pass(std::span<const Scalar> values) {
  const std::vector<double> xs = numeric_values_f64(values);
  if (xs.size() <= 2) return no_result();
  const double n = static_cast<double>(xs.size());
  double sum = 0.0;
  for (double x : xs) sum = sum + x;
  const double mean = sum / n;
  double m2 = 0.0;
  double m3 = 0.0;
  for (double x : xs) {
    const double d = x - mean;
    m2 = m2 + d * d;
    m3 = m3 + d * d * d;
  }
  const double v = m2 / (n - 1.0);
  if (v == 0.0) return Scalar::float64(0.0);
  return Scalar::float64(m3 / std::pow(v, 1.5) * n / ((n - 1.0) * (n - 2.0)));
}

Scalar scalar_values_kurt(std::span<const Scalar> values) { return f64_values_kurt(numeric_values_f64(values)); }

WelfordState f64_values_welford(std::span<const double> xs) {
  WelfordState w;
  for (const double x : xs) welford_add(w, x);
  return w;
}

Scalar f64_values_var(std::span<const double> xs, std::uint64_t ddof) {
  return welford_spread(f64_values_welford(xs), ddof, Spread::Var);
}

Scalar f64_values_std(std::span<const double> xs, std::uint64_t ddof) {
  return welford_spread(f64_values_welford(xs), ddof, Spread::Std);
}

Scalar f64_values_sem(std::span<const double> xs, std::uint64_t ddof) {
  return welford_spread(f64_values_welford(xs), ddof, Spread::Sem);
}

Scalar f64_values_skew(std::span<const double> xs) {
  std::uint64_t count = 0;
  double m = 0.0;
  double m2 = 0.0;
  double m3 = 0.0;
  for (const double x : xs) {
    const double n = static_cast<double>(count);
    const double delta = x - m;
    const double dn = delta / (n + 1.0);
    const double t = delta * dn * n;
    m3 = m3 + t * dn * (n + 1.0 - 2.0) - 3.0 * dn * m2;
    m2 = m2 + t;
    m = m + dn;
    ++count;
  }
  if (count < 3) return no_result();
  if (m2 == 0.0) return Scalar::float64(0.0);
  const double n = static_cast<double>(count);
  return Scalar::float64(m3 / std::pow(m2, 1.5) * std::sqrt(n - 1.0) * n / (n - 2.0));
}

Scalar f64_values_kurt(std::span<const double> xs) {
  if (xs.size() <= 3) return no_result();
  const double n = static_cast<double>(xs.size());
  double sum = 0.0;
  for (double x : xs) sum = sum + x;
  const double mean = sum / n;
  double m2 = 0.0;
  double m4 = 0.0;
  for (double x : xs) {
    const double d2 = (x - mean) * (x - mean);
    m2 = m2 + d2;
    m4 = m4 + d2 * d2;
  }
  const double v = m2 / (n - 1.0);
  if (v == 0.0) return Scalar::float64(0.0);  // a NaN v goes on and gives NaN
  const double lead = m4 / (v * v) * (n * (n + 1.0)) / ((n - 1.0) * (n - 2.0) * (n - 3.0));
  const double tail = 3.0 * (n - 1.0) * (n - 1.0) / ((n - 2.0) * (n - 3.0));
  return Scalar::float64(lead - tail);
}

Scalar scalar_values_min(std::span<const Scalar> values) { return extreme(values, false); }

Scalar scalar_values_max(std::span<const Scalar> values) { return extreme(values, true); }

Scalar scalar_values_concat_text(std::span<const Scalar> values) {
  std::string out;
  bool any = false;
  for (const Scalar& v : values) {
    if (!v.is(ScalarTag::Utf8)) continue;
    any = true;
    out += v.as_utf8();
  }
  return any ? Scalar::utf8(std::move(out)) : Scalar::int64(0);
}

}  // namespace qv::types
