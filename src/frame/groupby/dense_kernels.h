// Typed group kernels over dense group ids: one pass over a Float64 or Int64 span (with
// its validity) accumulates per slot; a finisher turns the slots of the output order
// into the result column.
//
// Missing rows and Float64 NaN are skipped. Sums of Float64 are compensated (Kahan, the
// compensation reset when it turns NaN and never added back), Int64 sums run in 128
// bits, Int64 products track overflow, variances use Welford's update. The row-parallel
// variance calls the same welford_push so that both give identical bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/groupby/group_aggregate.h"

namespace qv::frame::dense {

enum class DenseOp : std::uint8_t { Sum, Min, Max, Var, Std, Mean, Last, Prod, Count, First, Median };

// The kernel of a fast-path name; none for every other name.
std::optional<DenseOp> dense_op_of(std::string_view name);

// Float64 or Int64 values of one column with the validity words (null: every row valid).
template <class T>
struct TypedValues {
  std::span<const T> values;
  const std::uint64_t* valid = nullptr;
};

struct WelfordState {
  std::uint64_t n = 0;
  double mean = 0.0;
  double m2 = 0.0;
};

// n += 1; mean' = mean + (x - mean) / n; M2 += (x - mean') * (x - mean).
inline void welford_push(WelfordState& w, double x) {
  w.n += 1;
  const double next = w.mean + (x - w.mean) / static_cast<double>(w.n);
  const double d_new = x - next;
  const double d_old = x - w.mean;
  w.m2 += d_new * d_old;
  w.mean = next;
}

// M2 / (n - 1), its square root for std; NaN below two rows.
double variance_from_welford(const WelfordState& w, bool std_dev);

// Compensated sum: y = x - c, t = s + y, c = (t - s) - y (reset when NaN), s = t.
inline void kahan_push(double& s, double& c, double x) {
  const double y = x - c;
  const double t = s + y;
  double next_c = (t - s) - y;
  if (next_c != next_c) next_c = 0.0;
  c = next_c;
  s = t;
}

// Per-slot accumulators; each skips missing rows and NaN.
std::vector<double> group_sum_f64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                  const TypedValues<double>& values);
std::vector<WelfordState> group_var_f64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                        const TypedValues<double>& values);
struct I64MeanParts {
  std::vector<__int128> sums;
  std::vector<std::uint64_t> counts;
};
I64MeanParts group_mean_i64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                            const TypedValues<std::int64_t>& values);

// out[k] = values[order[k]]; an id past the values is a bounds panic.
template <class T>
std::vector<T> gather_in_group_order(std::span<const T> values, std::span<const std::uint64_t> order);

// The values of present rows regrouped per slot (a counting sort): slot s owns
// values[offsets[s], offsets[s + 1]), in row order.
struct BucketedValues {
  std::vector<double> values;
  std::vector<std::uint64_t> offsets;
};
BucketedValues bucket_values_by_group(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                      const TypedValues<double>& values);

// One output cell per group in output order: Float64 cells, or Int64 cells where the
// accumulator fits; missing cells are NaN. All-Int64 gives an Int64 column, all-Float64
// a Float64 column, a mix goes through column_from_scalars.
struct FinishedCells {
  std::vector<double> f64;
  std::vector<std::int64_t> i64;
  std::vector<std::uint8_t> is_int;  // empty: every cell Float64
  std::vector<std::uint8_t> missing;  // empty: no missing cell
  bool int_input = false;             // an Int64 column without groups stays Int64
};
Column dense_group_finishers(FinishedCells cells);

// Group ids in one of three widths; exactly one span is set (an empty list: u64).
struct DenseIdsView {
  std::span<const std::uint16_t> u16;
  std::span<const std::uint32_t> u32;
  std::span<const std::uint64_t> u64;
};
struct NarrowIds {
  std::vector<std::uint16_t> u16;
  std::vector<std::uint32_t> u32;
};
// The ids in the narrowest width that holds the slot count, kept in `storage` (copied on
// up to `workers` threads): several columns reading one id list move a quarter of the
// bytes over 16-bit ids.
DenseIdsView narrow_group_ids(std::span<const std::uint64_t> ids, std::uint64_t slots, NarrowIds& storage,
                              std::uint64_t workers);
inline DenseIdsView wide_group_ids(std::span<const std::uint64_t> ids) { return DenseIdsView{{}, {}, ids}; }

// One value column reduced over dense ids: the column must be Float64 or Int64 in a
// typed store (missing rows allowed).
Column dense_kernel_of_column(const Column& column, DenseOp op, const DenseIdsView& ids, std::uint64_t slots,
                              std::span<const std::uint64_t> order);

// Test hook: while set, the fan-out worker that takes column 0 panics, so tests can see
// how a worker failure surfaces.
extern std::atomic<bool> fan_out_worker_panic_for_testing;

}  // namespace qv::frame::dense
