// Reductions of a slice of loose Scalars to one Scalar, for groups, bins and windows
// that hold object or mixed values instead of a typed column.
//
// None of them fails: values that cannot take part are skipped, and an impossible
// result is Null(NaN), or NaT of the temporal kind. Durations, instants and periods
// are reduced in their own kind where that makes sense.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "types/period_freq.h"
#include "types/scalar.h"

namespace qv::types {

// The kind a slice's temporal values share: Timedelta64, Datetime64, or Period
// (with `freq`).
struct TemporalKind {
  ScalarTag tag = ScalarTag::Timedelta64;
  PeriodFreq freq{};
};

struct TemporalValues {
  TemporalKind kind;
  std::vector<double> payloads;  // the non-NaT payloads, in order
};

// Non-missing Bool, Int64 and Float64 values as f64, in slice order.
std::vector<double> numeric_values_f64(std::span<const Scalar> values);
// None unless every non-missing value is of one temporal kind (periods of one
// frequency) and at least one value of that kind, NaT included, is present.
std::optional<TemporalValues> collect_temporal_values(std::span<const Scalar> values);
// The same payloads as collect_temporal_values, as integers.
std::optional<std::pair<TemporalKind, std::vector<std::int64_t>>> temporal_payloads_i64(
    std::span<const Scalar> values);

struct WelfordState {
  std::uint64_t n = 0;
  double mean = 0.0;
  double m2 = 0.0;
};
// Welford's one-pass count, mean and sum of squared deviations of the numbers.
WelfordState scalar_values_welford(std::span<const Scalar> values);

// The moments below over numbers already read from a typed column (no missing value,
// no NaN): the same steps as their Scalar namesakes, so both give the same bits.
WelfordState f64_values_welford(std::span<const double> xs);
Scalar f64_values_var(std::span<const double> xs, std::uint64_t ddof);
Scalar f64_values_std(std::span<const double> xs, std::uint64_t ddof);
Scalar f64_values_sem(std::span<const double> xs, std::uint64_t ddof);
Scalar f64_values_skew(std::span<const double> xs);
Scalar f64_values_kurt(std::span<const double> xs);

Scalar scalar_values_count(std::span<const Scalar> values);
Scalar scalar_values_sum(std::span<const Scalar> values);
Scalar scalar_values_timedelta_sum(std::span<const Scalar> values);
Scalar scalar_values_prod(std::span<const Scalar> values);
Scalar scalar_values_mean(std::span<const Scalar> values);
Scalar scalar_values_temporal_mean(std::span<const Scalar> values);
Scalar scalar_values_median(std::span<const Scalar> values);
Scalar scalar_values_numeric_median(std::span<const Scalar> values);
Scalar scalar_values_quantile(std::span<const Scalar> values, double q);
Scalar scalar_values_var(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_std(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_sem(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_var_two_pass(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_std_two_pass(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_sem_two_pass(std::span<const Scalar> values, std::uint64_t ddof);
Scalar scalar_values_skew(std::span<const Scalar> values);
Scalar scalar_values_skew_two_pass(std::span<const Scalar> values);
Scalar scalar_values_kurt(std::span<const Scalar> values);
Scalar scalar_values_min(std::span<const Scalar> values);
Scalar scalar_values_max(std::span<const Scalar> values);
Scalar scalar_values_concat_text(std::span<const Scalar> values);

}  // namespace qv::types
