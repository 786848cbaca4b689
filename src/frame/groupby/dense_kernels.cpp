#include "frame/groupby/dense_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "columnar/parallel/fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::frame::dense {

std::atomic<bool> fan_out_worker_panic_for_testing{false};

namespace {
namespace dense_kernels_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool row_valid(const std::uint64_t* words, std::size_t r) { return ((words[r >> 6] >> (r & 63)) & 1U) != 0; }

// Calls f(slot, value) for every present row in row order: valid, and not NaN for Float64.
template <class Id, class T, class F>
inline void for_each_present(std::span<const Id> ids, const TypedValues<T>& v, F&& f) {
  const T* x = v.values.data();
  const Id* id = ids.data();
  const std::size_t n = ids.size();
  if (v.valid == nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      const T val = x[i];
      if constexpr (std::is_same_v<T, double>) {
        if (val != val) continue;
      }
      f(id[i], val);
    }
  } else {
    const std::uint64_t* words = v.valid;
    for (std::size_t i = 0; i < n; ++i) {
      if (!row_valid(words, i)) continue;
      const T val = x[i];
      if constexpr (std::is_same_v<T, double>) {
        if (val != val) continue;
      }
      f(id[i], val);
    }
  }
}

bool fits_i64(__int128 v) {
  return v >= static_cast<__int128>(std::numeric_limits<std::int64_t>::min()) &&
         v <= static_cast<__int128>(std::numeric_limits<std::int64_t>::max());
}

FinishedCells float_cells(std::uint64_t n) {
  FinishedCells cells;
  cells.f64.assign(n, 0.0);
  return cells;
}

// Cells that are Int64 where `is_int`, else Float64 (NaN when missing).
FinishedCells mixed_cells(std::uint64_t n) {
  FinishedCells cells;
  cells.f64.assign(n, 0.0);
  cells.i64.assign(n, 0);
  cells.is_int.assign(n, 0);
  cells.int_input = true;
  return cells;
}

void mark_missing(FinishedCells& cells, std::size_t k) {
  if (cells.missing.empty()) cells.missing.assign(cells.f64.size(), 0);
  cells.missing[k] = 1;
  cells.f64[k] = kNaN;
  if (!cells.is_int.empty()) cells.is_int[k] = 0;
}

// The column's values and validity words; `owned` keeps a materialised bitmap alive.
template <class T>
struct ColumnInput {
  TypedValues<T> typed;
  columnar::WordVec owned;
};

template <class T, class View>
ColumnInput<T> column_input(const View& view) {
  ColumnInput<T> in;
  in.typed.values = view.values;
  const columnar::ValidityMask& mask = *view.validity;
  if (!columnar::validity_all_valid(mask)) {
    if (!mask.has_runs() && mask.words().size() >= columnar::word_count_for(view.values.size())) {
      in.typed.valid = mask.words().data();
    } else {
      in.owned = columnar::validity_to_bitmap(mask);
      in.owned.resize(std::max<std::size_t>(in.owned.size(), columnar::word_count_for(view.values.size())), 0);
      in.typed.valid = in.owned.data();
    }
  }
  return in;
}

// One value per slot (where `seen`) gathered in output order; unseen slots are missing.
template <class T>
FinishedCells picked_cells(const std::vector<T>& value, const std::vector<std::uint8_t>& seen,
                           std::span<const std::uint64_t> order) {
  const std::uint64_t n = order.size();
  FinishedCells cells = std::is_same_v<T, double> ? float_cells(n) : mixed_cells(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t s = order[k];
    if (!seen[s]) {
      mark_missing(cells, k);
    } else if constexpr (std::is_same_v<T, double>) {
      cells.f64[k] = value[s];
    } else {
      cells.i64[k] = value[s];
      cells.is_int[k] = 1;
    }
  }
  return cells;
}

template <class Id, class T>
FinishedCells min_max_cells(std::span<const Id> ids, std::uint64_t slots, const TypedValues<T>& v,
                            std::span<const std::uint64_t> order, bool is_max) {
  std::vector<T> best(slots);
  std::vector<std::uint8_t> seen(slots, 0);
  if (is_max) {
    for_each_present(ids, v, [&](std::uint64_t s, T x) {
      if (!seen[s] || x > best[s]) best[s] = x;
      seen[s] = 1;
    });
  } else {
    for_each_present(ids, v, [&](std::uint64_t s, T x) {
      if (!seen[s] || x < best[s]) best[s] = x;
      seen[s] = 1;
    });
  }
  return picked_cells(best, seen, order);
}

template <class Id, class T>
FinishedCells first_last_cells(std::span<const Id> ids, std::uint64_t slots, const TypedValues<T>& v,
                               std::span<const std::uint64_t> order, bool last) {
  std::vector<T> pick(slots);
  std::vector<std::uint8_t> seen(slots, 0);
  if (last) {
    for_each_present(ids, v, [&](std::uint64_t s, T x) {
      pick[s] = x;
      seen[s] = 1;
    });
  } else {
    for_each_present(ids, v, [&](std::uint64_t s, T x) {
      if (!seen[s]) pick[s] = x;
      seen[s] = 1;
    });
  }
  return picked_cells(pick, seen, order);
}

template <class Id, class T>
std::vector<std::uint64_t> group_counts(std::span<const Id> ids, std::uint64_t slots,
                                        const TypedValues<T>& v) {
  std::vector<std::uint64_t> counts(slots, 0);
  for_each_present(ids, v, [&](std::uint64_t s, T) { ++counts[s]; });
  return counts;
}

template <class Id, class T>
std::vector<WelfordState> group_welford(std::span<const Id> ids, std::uint64_t slots,
                                        const TypedValues<T>& v) {
  std::vector<WelfordState> states(slots);
  for_each_present(ids, v, [&](std::uint64_t s, T x) { welford_push(states[s], static_cast<double>(x)); });
  return states;
}

FinishedCells variance_cells(const std::vector<WelfordState>& states, std::span<const std::uint64_t> order,
                             bool std_dev) {
  FinishedCells cells = float_cells(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) cells.f64[k] = variance_from_welford(states[order[k]], std_dev);
  return cells;
}

FinishedCells median_cells(BucketedValues buckets, std::span<const std::uint64_t> order) {
  FinishedCells cells = float_cells(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint64_t s = order[k];
    const auto lo = static_cast<std::ptrdiff_t>(buckets.offsets[s]);
    const auto hi = static_cast<std::ptrdiff_t>(buckets.offsets[s + 1]);
    const std::size_t n = static_cast<std::size_t>(hi - lo);
    if (n == 0) {
      mark_missing(cells, k);
      continue;
    }
    auto first = buckets.values.begin() + lo;
    auto mid = first + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(first, mid, buckets.values.begin() + hi);
    const double a = *mid;
    if (n % 2 == 1) {
      cells.f64[k] = a;
    } else {
      const double b = *std::max_element(first, mid);
      cells.f64[k] = (a + b) * 0.5;
    }
  }
  return cells;
}

template <class Id>
std::vector<double> sum_f64(std::span<const Id> ids, std::uint64_t slots, const TypedValues<double>& values) {
  // Sum and compensation side by side: one cache line per slot update.
  std::vector<double> sc(2 * slots, 0.0);
  for_each_present(ids, values, [&](std::uint64_t g, double x) { kahan_push(sc[2 * g], sc[2 * g + 1], x); });
  std::vector<double> sums(slots);
  for (std::uint64_t g = 0; g < slots; ++g) sums[g] = sc[2 * g];
  return sums;
}

template <class Id>
I64MeanParts mean_i64(std::span<const Id> ids, std::uint64_t slots, const TypedValues<std::int64_t>& values) {
  I64MeanParts parts{std::vector<__int128>(slots, 0), std::vector<std::uint64_t>(slots, 0)};
  for_each_present(ids, values, [&](std::uint64_t g, std::int64_t x) {
    parts.sums[g] += x;
    ++parts.counts[g];
  });
  return parts;
}

template <class Id>
BucketedValues bucket_by_group(std::span<const Id> ids, std::uint64_t slots, const TypedValues<double>& values) {
  BucketedValues out;
  out.offsets.assign(slots + 1, 0);
  for_each_present(ids, values, [&](std::uint64_t g, double) { ++out.offsets[g + 1]; });
  for (std::uint64_t g = 0; g < slots; ++g) out.offsets[g + 1] += out.offsets[g];
  out.values.resize(out.offsets[slots]);
  std::vector<std::uint64_t> cursor(out.offsets.begin(), out.offsets.end() - 1);
  for_each_present(ids, values, [&](std::uint64_t g, double x) { out.values[cursor[g]++] = x; });
  return out;
}

template <class Id>
FinishedCells f64_cells(std::span<const Id> ids, std::uint64_t slots, const TypedValues<double>& v,
                        DenseOp op, std::span<const std::uint64_t> order) {
  const std::uint64_t n = order.size();
  switch (op) {
    case DenseOp::Sum: {
      const std::vector<double> sums = sum_f64(ids, slots, v);
      FinishedCells cells;
      cells.f64 = gather_in_group_order<double>(sums, order);
      return cells;
    }
    case DenseOp::Mean: {
      std::vector<double> s(slots, 0.0), c(slots, 0.0);
      std::vector<std::uint64_t> counts(slots, 0);
      for_each_present(ids, v, [&](std::uint64_t g, double x) {
        kahan_push(s[g], c[g], x);
        ++counts[g];
      });
      FinishedCells cells = float_cells(n);
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t g = order[k];
        if (counts[g] == 0) {
          mark_missing(cells, k);
        } else {
          cells.f64[k] = s[g] / static_cast<double>(counts[g]);
        }
      }
      return cells;
    }
    case DenseOp::Min:
    case DenseOp::Max:
      return min_max_cells(ids, slots, v, order, op == DenseOp::Max);
    case DenseOp::First:
    case DenseOp::Last:
      return first_last_cells(ids, slots, v, order, op == DenseOp::Last);
    case DenseOp::Var:
    case DenseOp::Std:
      return variance_cells(group_welford(ids, slots, v), order, op == DenseOp::Std);
    case DenseOp::Prod: {
      std::vector<double> p(slots, 1.0);
      for_each_present(ids, v, [&](std::uint64_t g, double x) { p[g] *= x; });
      FinishedCells cells;
      cells.f64 = gather_in_group_order<double>(p, order);
      return cells;
    }
    case DenseOp::Count:
      break;
    case DenseOp::Median:
      return median_cells(bucket_by_group(ids, slots, v), order);
  }
  QV_PANIC("count cells are built from counts");
}

template <class Id>
FinishedCells i64_cells(std::span<const Id> ids, std::uint64_t slots,
                        const TypedValues<std::int64_t>& v, DenseOp op, std::span<const std::uint64_t> order) {
  const std::uint64_t n = order.size();
  switch (op) {
    case DenseOp::Sum: {
      std::vector<__int128> sums(slots, 0);
      for_each_present(ids, v, [&](std::uint64_t g, std::int64_t x) { sums[g] += x; });
      FinishedCells cells = mixed_cells(n);
      for (std::size_t k = 0; k < n; ++k) {
        const __int128 s = sums[order[k]];
        if (fits_i64(s)) {
          cells.i64[k] = static_cast<std::int64_t>(s);
          cells.is_int[k] = 1;
        } else {
          cells.f64[k] = static_cast<double>(s);
        }
      }
      return cells;
    }
    case DenseOp::Mean: {
      const I64MeanParts parts = mean_i64(ids, slots, v);
      FinishedCells cells = float_cells(n);
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t g = order[k];
        if (parts.counts[g] == 0) {
          mark_missing(cells, k);
        } else {
          cells.f64[k] = static_cast<double>(parts.sums[g]) / static_cast<double>(parts.counts[g]);
        }
      }
      return cells;
    }
    case DenseOp::Min:
    case DenseOp::Max:
      return min_max_cells(ids, slots, v, order, op == DenseOp::Max);
    case DenseOp::First:
    case DenseOp::Last:
      return first_last_cells(ids, slots, v, order, op == DenseOp::Last);
    case DenseOp::Var:
    case DenseOp::Std:
      return variance_cells(group_welford(ids, slots, v), order, op == DenseOp::Std);
    case DenseOp::Prod: {
      std::vector<std::int64_t> p(slots, 1);
      std::vector<double> fp(slots, 1.0);
      std::vector<std::uint8_t> overflow(slots, 0);
      for_each_present(ids, v, [&](std::uint64_t g, std::int64_t x) {
        fp[g] *= static_cast<double>(x);
        if (!overflow[g]) {
          std::int64_t r = 0;
          if (__builtin_mul_overflow(p[g], x, &r)) {
            overflow[g] = 1;
          } else {
            p[g] = r;
          }
        }
      });
      FinishedCells cells = mixed_cells(n);
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t g = order[k];
        if (overflow[g]) {
          cells.f64[k] = fp[g];
        } else {
          cells.i64[k] = p[g];
          cells.is_int[k] = 1;
        }
      }
      return cells;
    }
    case DenseOp::Count:
      break;
    case DenseOp::Median: {
      // Widened to Float64 first, as the median of Int64 values is a Float64.
      std::vector<double> widened(v.values.size());
      for (std::size_t i = 0; i < widened.size(); ++i) widened[i] = static_cast<double>(v.values[i]);
      const TypedValues<double> as_f64{widened, v.valid};
      return median_cells(bucket_by_group(ids, slots, as_f64), order);
    }
  }
  QV_PANIC("count cells are built from counts");
}

template <class Id, class T>
Column count_column(std::span<const Id> ids, std::uint64_t slots, const TypedValues<T>& v,
                    std::span<const std::uint64_t> order) {
  const std::vector<std::uint64_t> counts = group_counts(ids, slots, v);
  std::vector<std::int64_t> out(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) out[k] = static_cast<std::int64_t>(counts.at(order[k]));
  return columnar::column_from_i64_vec(std::move(out));
}

template <class Id>
Column f64_kernel(const TypedValues<double>& typed, DenseOp op, std::span<const Id> ids, std::uint64_t slots,
                  std::span<const std::uint64_t> order) {
  QV_CHECK(typed.values.size() == ids.size(), "dense kernel: one group id per row");
  if (op == DenseOp::Count) return count_column(ids, slots, typed, order);
  return dense_group_finishers(f64_cells(ids, slots, typed, op, order));
}

template <class Id>
Column i64_kernel(const TypedValues<std::int64_t>& typed, DenseOp op, std::span<const Id> ids, std::uint64_t slots,
                  std::span<const std::uint64_t> order) {
  QV_CHECK(typed.values.size() == ids.size(), "dense kernel: one group id per row");
  if (op == DenseOp::Count) return count_column(ids, slots, typed, order);
  return dense_group_finishers(i64_cells(ids, slots, typed, op, order));
}

template <class Id>
Column kernel_of_column(const Column& column, DenseOp op, std::span<const Id> ids, std::uint64_t slots,
                        std::span<const std::uint64_t> order) {
  if (auto f = columnar::column_f64_with_validity(column)) {
    const ColumnInput<double> in = column_input<double>(*f);
    return f64_kernel(in.typed, op, ids, slots, order);
  }
  if (auto i = columnar::column_i64_with_validity(column)) {
    const ColumnInput<std::int64_t> in = column_input<std::int64_t>(*i);
    return i64_kernel(in.typed, op, ids, slots, order);
  }
  // A complete column over a shifted or strided backing (a row slice of a frame): the
  // gates admit it by its plain slice, so read it that way.
  if (auto f = columnar::column_f64_slice(column)) return f64_kernel(TypedValues<double>{*f, nullptr}, op, ids, slots, order);
  if (auto i = columnar::column_i64_slice(column)) {
    return i64_kernel(TypedValues<std::int64_t>{*i, nullptr}, op, ids, slots, order);
  }
  QV_PANIC(
      "internal error: entered unreachable code: caller gates value columns to "
      "f64/i64/nullable-f64/nullable-i64 dense slices");
}

}  // namespace dense_kernels_local
}  // namespace

using namespace dense_kernels_local;

std::optional<DenseOp> dense_op_of(std::string_view name) {
  if (name == "sum") return DenseOp::Sum;
  if (name == "min") return DenseOp::Min;
  if (name == "max") return DenseOp::Max;
  if (name == "var") return DenseOp::Var;
  if (name == "std") return DenseOp::Std;
  if (name == "mean") return DenseOp::Mean;
  if (name == "last") return DenseOp::Last;
  if (name == "prod") return DenseOp::Prod;
  if (name == "count") return DenseOp::Count;
  if (name == "first") return DenseOp::First;
  if (name == "median") return DenseOp::Median;
  return std::nullopt;
}

double variance_from_welford(const WelfordState& w, bool std_dev) {
  if (w.n < 2) return kNaN;
  const double var = w.m2 / static_cast<double>(w.n - 1);
  return std_dev ? std::sqrt(var) : var;
}

std::vector<double> group_sum_f64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                  const TypedValues<double>& values) {
  return sum_f64(ids, slots, values);
}

std::vector<WelfordState> group_var_f64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                        const TypedValues<double>& values) {
  return group_welford(ids, slots, values);
}

I64MeanParts group_mean_i64(std::span<const std::uint64_t> ids, std::uint64_t slots,
                            const TypedValues<std::int64_t>& values) {
  return mean_i64(ids, slots, values);
}

template <class T>
std::vector<T> gather_in_group_order(std::span<const T> values, std::span<const std::uint64_t> order) {
  std::vector<T> out(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    QV_CHECK(order[k] < values.size(), "index out of bounds: group id past the group values");
    out[k] = values[order[k]];
  }
  return out;
}
template std::vector<double> gather_in_group_order<double>(std::span<const double>, std::span<const std::uint64_t>);
template std::vector<std::int64_t> gather_in_group_order<std::int64_t>(std::span<const std::int64_t>,
                                                                       std::span<const std::uint64_t>);
template std::vector<std::uint64_t> gather_in_group_order<std::uint64_t>(std::span<const std::uint64_t>,
                                                                         std::span<const std::uint64_t>);
template std::vector<std::uint8_t> gather_in_group_order<std::uint8_t>(std::span<const std::uint8_t>,
                                                                       std::span<const std::uint64_t>);

BucketedValues bucket_values_by_group(std::span<const std::uint64_t> ids, std::uint64_t slots,
                                      const TypedValues<double>& values) {
  return bucket_by_group(ids, slots, values);
}

Column dense_group_finishers(FinishedCells cells) {
  const std::size_t n = cells.f64.size();
  const bool any_int = std::any_of(cells.is_int.begin(), cells.is_int.end(), [](std::uint8_t b) { return b != 0; });
  const bool all_int = !cells.is_int.empty() &&
                       std::all_of(cells.is_int.begin(), cells.is_int.end(), [](std::uint8_t b) { return b != 0; });
  if (n == 0 && cells.int_input) return columnar::column_from_i64_vec({});
  if (all_int) return columnar::column_from_i64_vec(std::move(cells.i64));
  if (!any_int) return columnar::column_from_f64_vec(std::move(cells.f64));
  std::vector<types::Scalar> scalars;
  scalars.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (cells.is_int[k]) {
      scalars.push_back(types::Scalar::int64(cells.i64[k]));
    } else if (!cells.missing.empty() && cells.missing[k]) {
      scalars.push_back(types::Scalar::null(types::NullKind::NaN));
    } else {
      scalars.push_back(types::Scalar::float64(cells.f64[k]));
    }
  }
  return columnar::column_from_scalars(std::move(scalars));
}

Column dense_kernel_of_column(const Column& column, DenseOp op, const DenseIdsView& ids, std::uint64_t slots,
                              std::span<const std::uint64_t> order) {
  if (!ids.u16.empty()) return kernel_of_column(column, op, ids.u16, slots, order);
  if (!ids.u32.empty()) return kernel_of_column(column, op, ids.u32, slots, order);
  return kernel_of_column(column, op, ids.u64, slots, order);
}

DenseIdsView narrow_group_ids(std::span<const std::uint64_t> ids, std::uint64_t slots, NarrowIds& storage,
                              std::uint64_t workers) {
  auto narrow = [&](auto& out) {
    using Id = typename std::remove_reference_t<decltype(out)>::value_type;
    out.resize(ids.size());
    auto cast = [](std::span<Id> to, std::span<const std::uint64_t> from) {
      for (std::size_t i = 0; i < from.size(); ++i) to[i] = static_cast<Id>(from[i]);
    };
    if (workers >= 2 && ids.size() >= (std::size_t{1} << 20)) {
      columnar::par_chunks_zip(ids, std::span<Id>(out), columnar::ceil_div(ids.size(), workers), cast);
    } else {
      cast(out, ids);
    }
  };
  DenseIdsView view;
  if (ids.empty() || slots > (std::uint64_t{1} << 32)) {
    view.u64 = ids;
  } else if (slots <= 0x10000) {
    narrow(storage.u16);
    view.u16 = storage.u16;
  } else {
    narrow(storage.u32);
    view.u32 = storage.u32;
  }
  return view;
}

}  // namespace qv::frame::dense
