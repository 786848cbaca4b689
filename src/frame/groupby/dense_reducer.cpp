// The dense group reducer: one pass per value column (two with kurtosis) over dense
// group ids, keeping per-slot accumulators only for the statistics asked for.
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/dense_kernels.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace dense_reducer_local {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The statistics asked of one column.
struct Wanted {
  bool sum = false, count = false, mean = false, min = false, max = false, prod = false, first = false,
       last = false, var = false, std = false, sem = false, skew = false, kurt = false, kurtosis = false;

  bool kahan() const { return sum || mean; }
  bool welford() const { return var || std || sem; }
  bool extremes() const { return min || max; }
  bool fourth() const { return kurt || kurtosis; }

  void add(std::string_view name) {
    if (name == "sum") sum = true;
    else if (name == "count") count = true;
    else if (name == "mean") mean = true;
    else if (name == "min") min = true;
    else if (name == "max") max = true;
    else if (name == "prod") prod = true;
    else if (name == "first") first = true;
    else if (name == "last") last = true;
    else if (name == "var") var = true;
    else if (name == "std") std = true;
    else if (name == "sem") sem = true;
    else if (name == "skew") skew = true;
    else if (name == "kurt") kurt = true;
    else if (name == "kurtosis") kurtosis = true;
  }
};

// Per-slot accumulators of one column; the unrequested ones stay empty.
struct Accumulators {
  std::vector<std::uint64_t> count;
  std::vector<double> plain;
  std::vector<double> first, last, min, max, prod;
  std::vector<double> kahan_sum, kahan_comp;
  std::vector<double> w_mean, w_m2;
  std::vector<double> s_mean, s_m2, s_m3;
  std::vector<double> k_m2, k_m4;

  Accumulators(const Wanted& w, std::uint64_t slots) : count(slots, 0) {
    if (w.fourth()) plain.assign(slots, 0.0);
    if (w.first) first.assign(slots, 0.0);
    if (w.last) last.assign(slots, 0.0);
    if (w.extremes()) {
      min.assign(slots, kInf);
      max.assign(slots, -kInf);
    }
    if (w.prod) prod.assign(slots, 1.0);
    if (w.kahan()) {
      kahan_sum.assign(slots, 0.0);
      kahan_comp.assign(slots, 0.0);
    }
    if (w.welford()) {
      w_mean.assign(slots, 0.0);
      w_m2.assign(slots, 0.0);
    }
    if (w.skew) {
      s_mean.assign(slots, 0.0);
      s_m2.assign(slots, 0.0);
      s_m3.assign(slots, 0.0);
    }
    if (w.fourth()) {
      k_m2.assign(slots, 0.0);
      k_m4.assign(slots, 0.0);
    }
  }
};

// Statistic sets with a loop of their own; any other set runs the loop that tests
// its flags per row.
constexpr unsigned kFirst = 1;
constexpr unsigned kLast = 2;
constexpr unsigned kKahan = 4;
constexpr unsigned kWelford = 8;
constexpr unsigned kSkew = 16;
constexpr unsigned kExtremes = 32;
constexpr unsigned kProd = 64;
constexpr unsigned kPlain = 128;
constexpr unsigned kRuntime = ~0u;

unsigned mask_of(const Wanted& w) {
  return (w.first ? kFirst : 0) | (w.last ? kLast : 0) | (w.kahan() ? kKahan : 0) | (w.welford() ? kWelford : 0) |
         (w.skew ? kSkew : 0) | (w.extremes() ? kExtremes : 0) | (w.prod ? kProd : 0) | (w.fourth() ? kPlain : 0);
}

template <unsigned Mask, class Id>
void main_pass_as(unsigned mask, std::span<const double> values, std::span<const Id> ids,
                  std::uint64_t slots, Accumulators& a) {
  const unsigned m = Mask == kRuntime ? mask : Mask;
  const bool first = m & kFirst, last = m & kLast, kahan = m & kKahan, welford = m & kWelford, skew = m & kSkew,
             extremes = m & kExtremes, prod = m & kProd, plain = m & kPlain;
  QV_CHECK(ids.size() >= values.size(), "index out of bounds: a row without a group id");
  std::uint64_t* const count = a.count.data();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    const std::uint64_t g = ids[i];
    QV_CHECK(g < slots, "index out of bounds: group id not below the slot count");
    if (first && count[g] == 0) a.first[g] = x;
    if (last) a.last[g] = x;
    // The plain sum only feeds the kurtosis mean.
    if (plain) a.plain[g] += x;
    const std::uint64_t n = ++count[g];
    const double nf = static_cast<double>(n);
    if (kahan) {
      const double sum = a.kahan_sum[g];
      const double y = x - a.kahan_comp[g];
      const double s = sum + y;
      const double c = (s - sum) - y;
      // A NaN compensation would poison every later value of the group.
      a.kahan_comp[g] = std::isnan(c) ? 0.0 : c;
      a.kahan_sum[g] = s;
    }
    if (welford) {
      const double old_mean = a.w_mean[g];
      const double new_mean = old_mean + (x - old_mean) / nf;
      a.w_mean[g] = new_mean;
      a.w_m2[g] += (x - new_mean) * (x - old_mean);
    }
    if (skew) {
      const double before = nf - 1.0;
      const double d = x - a.s_mean[g];
      const double dn = d / nf;
      const double term = d * dn * before;
      a.s_mean[g] += dn;
      a.s_m3[g] += term * dn * (nf - 2.0) - 3.0 * dn * a.s_m2[g];
      a.s_m2[g] += term;
    }
    if (extremes && !std::isnan(x)) {
      if (!(a.min[g] < x)) a.min[g] = x;
      if (!(a.max[g] > x)) a.max[g] = x;
    }
    if (prod) a.prod[g] *= x;
  }
}

// Sum and mean alone: the sum and its compensation of a slot side by side (with the row
// count only when a statistic reads it), so a row touches one cache line instead of
// three; the same steps as the general loop, so the same bits.
template <bool Counted>
struct KahanSlot {
  double sum = 0.0;
  double comp = 0.0;
};
template <>
struct KahanSlot<true> {
  double sum = 0.0;
  double comp = 0.0;
  std::uint64_t count = 0;
  std::uint64_t pad = 0;
};

template <bool Counted, class Id>
void kahan_pass_as(std::span<const double> values, std::span<const Id> ids, std::uint64_t slots, Accumulators& a) {
  QV_CHECK(ids.size() >= values.size(), "index out of bounds: a row without a group id");
  std::vector<KahanSlot<Counted>> acc(slots);
  const double* x = values.data();
  const Id* id = ids.data();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t g = id[i];
    QV_CHECK(g < slots, "index out of bounds: group id not below the slot count");
    KahanSlot<Counted>& k = acc[g];
    if constexpr (Counted) ++k.count;
    const double y = x[i] - k.comp;
    const double s = k.sum + y;
    const double c = (s - k.sum) - y;
    k.comp = std::isnan(c) ? 0.0 : c;
    k.sum = s;
  }
  for (std::uint64_t g = 0; g < slots; ++g) {
    if constexpr (Counted) a.count[g] = acc[g].count;
    a.kahan_sum[g] = acc[g].sum;
    a.kahan_comp[g] = acc[g].comp;
  }
}

// The sum alone reads no count.
template <class Id>
void kahan_pass(const Wanted& w, std::span<const double> values, std::span<const Id> ids, std::uint64_t slots,
                Accumulators& a) {
  if (w.mean || w.count) return kahan_pass_as<true>(values, ids, slots, a);
  kahan_pass_as<false>(values, ids, slots, a);
}

template <class Id>
void main_pass(const Wanted& w, std::span<const double> values, std::span<const Id> ids, std::uint64_t slots,
               Accumulators& a) {
  const unsigned mask = mask_of(w);
  switch (mask) {
    case 0: return main_pass_as<0>(mask, values, ids, slots, a);
    case kKahan: return kahan_pass(w, values, ids, slots, a);
    case kWelford: return main_pass_as<kWelford>(mask, values, ids, slots, a);
    case kKahan | kWelford: return main_pass_as<kKahan | kWelford>(mask, values, ids, slots, a);
    case kExtremes: return main_pass_as<kExtremes>(mask, values, ids, slots, a);
    default: return main_pass_as<kRuntime>(mask, values, ids, slots, a);
  }
}

// Central sums about the plain mean; a second pass because M4 needs the final mean.
template <class Id>
void kurtosis_pass(std::span<const double> values, std::span<const Id> ids, Accumulators& a) {
  const std::size_t slots = a.count.size();
  std::vector<double> mean(slots);
  for (std::size_t g = 0; g < slots; ++g) mean[g] = a.plain[g] / static_cast<double>(a.count[g]);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t g = ids[i];
    const double d = values[i] - mean[g];
    const double d2 = d * d;
    a.k_m2[g] += d2;
    a.k_m4[g] += d2 * d2;
  }
}

// One value per output group; NaN marks a missing (undefined) statistic.
class ColumnFinisher {
 public:
  ColumnFinisher(std::span<const std::uint64_t> order, std::uint64_t slots) : order_(order) {
    for (const std::uint64_t s : order) QV_CHECK(s < slots, "index out of bounds: output slot not below the slot count");
  }

  // `value(slot)` gives the statistic; `defined(slot)` says whether the group has one.
  template <class Value, class Defined>
  Column f64(Value value, Defined defined) const {
    std::vector<double> out;
    out.reserve(order_.size());
    bool any_missing = false;
    for (const std::uint64_t s : order_) {
      if (defined(s)) {
        out.push_back(value(s));
      } else {
        out.push_back(kNaN);
        any_missing = true;
      }
    }
    if (!any_missing && !out.empty()) return columnar::column_from_f64_vec(std::move(out));
    // Missing cells and empty results take the dtype the scalar constructor infers.
    std::vector<types::Scalar> cells;
    cells.reserve(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      cells.push_back(defined(order_[k]) ? types::Scalar::float64(out[k]) : types::Scalar::null(types::NullKind::NaN));
    }
    return columnar::column_from_scalars(std::move(cells));
  }
  template <class Value>
  Column f64(Value value) const {
    return f64(value, [](std::uint64_t) { return true; });
  }

  Column counts(const std::vector<std::uint64_t>& count) const {
    if (order_.empty()) return columnar::column_from_scalars({});
    std::vector<std::int64_t> out;
    out.reserve(order_.size());
    for (const std::uint64_t s : order_) out.push_back(static_cast<std::int64_t>(count[s]));
    return columnar::column_from_i64_values(std::move(out));
  }

 private:
  std::span<const std::uint64_t> order_;
};

// The results of one column, in the finishing order of the statistics.
std::vector<std::pair<std::string, Column>> finish(const Wanted& w, const Accumulators& a,
                                                   std::span<const std::uint64_t> order, std::uint64_t slots) {
  const ColumnFinisher fin(order, slots);
  const auto n_of = [&](std::uint64_t s) { return static_cast<double>(a.count[s]); };
  const auto at_least = [&](std::uint64_t k) { return [&a, k](std::uint64_t s) { return a.count[s] >= k; }; };
  std::vector<std::pair<std::string, Column>> out;
  if (w.sum) out.emplace_back("sum", fin.f64([&](std::uint64_t s) { return a.kahan_sum[s]; }));
  if (w.count) out.emplace_back("count", fin.counts(a.count));
  if (w.mean) out.emplace_back("mean", fin.f64([&](std::uint64_t s) { return a.kahan_sum[s] / n_of(s); }));
  if (w.min) out.emplace_back("min", fin.f64([&](std::uint64_t s) { return a.min[s]; }));
  if (w.max) out.emplace_back("max", fin.f64([&](std::uint64_t s) { return a.max[s]; }));
  if (w.prod) out.emplace_back("prod", fin.f64([&](std::uint64_t s) { return a.prod[s]; }));
  if (w.first) out.emplace_back("first", fin.f64([&](std::uint64_t s) { return a.first[s]; }));
  if (w.last) out.emplace_back("last", fin.f64([&](std::uint64_t s) { return a.last[s]; }));
  const auto variance = [&](std::uint64_t s) { return a.w_m2[s] / (n_of(s) - 1.0); };
  if (w.sem) {
    out.emplace_back("sem", fin.f64([&](std::uint64_t s) { return std::sqrt(variance(s) / n_of(s)); }, at_least(2)));
  }
  if (w.skew) {
    out.emplace_back("skew", fin.f64(
                                 [&](std::uint64_t s) {
                                   const double m2 = a.s_m2[s];
                                   if (m2 == 0.0) return 0.0;
                                   const double n = n_of(s);
                                   return a.s_m3[s] / std::pow(m2, 1.5) * std::sqrt(n - 1.0) * n / (n - 2.0);
                                 },
                                 at_least(3)));
  }
  if (w.fourth()) {
    Column kurt = fin.f64(
        [&](std::uint64_t s) {
          const double n = n_of(s);
          const double v = a.k_m2[s] / (n - 1.0);
          if (v == 0.0) return 0.0;
          return n * (n + 1.0) / ((n - 1.0) * (n - 2.0) * (n - 3.0)) * a.k_m4[s] / (v * v) -
                 3.0 * (n - 1.0) * (n - 1.0) / ((n - 2.0) * (n - 3.0));
        },
        at_least(4));
    if (w.kurt && w.kurtosis) out.emplace_back("kurt", kurt);
    if (w.kurtosis) out.emplace_back("kurtosis", std::move(kurt));
    else out.emplace_back("kurt", std::move(kurt));
  }
  if (w.var) out.emplace_back("var", fin.f64(variance, at_least(2)));
  if (w.std) out.emplace_back("std", fin.f64([&](std::uint64_t s) { return std::sqrt(variance(s)); }, at_least(2)));
  return out;
}

// The values of an all-valid Float64 column in place, or of an all-valid Int64 column
// rounded once into `scratch`.
std::span<const double> column_values_f64(const Column& column, std::vector<double>& scratch) {
  if (auto f = columnar::column_f64_slice(column)) return *f;
  if (auto i = columnar::column_i64_slice(column)) {
    scratch.resize(i->size());
    for (std::size_t r = 0; r < i->size(); ++r) scratch[r] = static_cast<double>((*i)[r]);
    return scratch;
  }
  QV_PANIC("dense moment gate admits only f64/Int64 value columns");
}

}  // namespace dense_reducer_local
}  // namespace

std::vector<std::uint64_t> dense_pair_positions(const DataFrame& frame, const std::vector<AggPair>& pairs) {
  const EagerParts& store = frame_column_store(frame);
  // Occurrences per (column, aggregation): the k-th takes the k-th namesake.
  absl::flat_hash_map<std::pair<std::string_view, std::string_view>, std::size_t> seen;
  std::vector<std::uint64_t> out;
  out.reserve(pairs.size());
  for (const AggPair& p : pairs) {
    const auto it = store.name_index->find(p.column);
    if (it == store.name_index->end() || it->second.empty()) {
      out.push_back(kNoDenseColumn);
      continue;
    }
    std::size_t& k = seen[{p.column, p.name}];
    const auto& positions = it->second;
    out.push_back(positions[k < positions.size() ? k : 0]);
    ++k;
  }
  return out;
}

DenseReduceResults dense_group_reduce(const DataFrame& frame, const std::vector<AggPair>& pairs,
                                      const std::vector<std::string>& columns, const DenseGroupIds& groups) {
  return dense_group_reduce_over(frame, pairs, columns, dense::wide_group_ids(groups.ids), groups.slots, groups.order);
}

DenseReduceResults dense_group_reduce_over(const DataFrame& frame, const std::vector<AggPair>& pairs,
                                           const std::vector<std::string>& columns, const dense::DenseIdsView& ids,
                                           std::uint64_t slots, std::span<const std::uint64_t> order) {
  DenseReduceResults results;
  results.pair_positions = dense_pair_positions(frame, pairs);
  const EagerParts& store = frame_column_store(frame);
  const absl::flat_hash_map<std::string_view, bool> listed = [&] {
    absl::flat_hash_map<std::string_view, bool> m;
    for (const std::string& c : columns) m.emplace(c, true);
    return m;
  }();
  // Distinct column positions in order of first appearance among the pairs.
  std::vector<std::uint64_t> positions;
  absl::flat_hash_map<std::uint64_t, std::size_t> slot_of;
  std::vector<dense_reducer_local::Wanted> wanted;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint64_t p = results.pair_positions[i];
    if (p == kNoDenseColumn || !listed.contains(pairs[i].column)) {
      results.pair_positions[i] = kNoDenseColumn;
      continue;
    }
    auto [it, fresh] = slot_of.try_emplace(p, positions.size());
    if (fresh) {
      positions.push_back(p);
      wanted.emplace_back();
    }
    wanted[it->second].add(pairs[i].name);
  }

  std::vector<double> scratch;
  for (std::size_t c = 0; c < positions.size(); ++c) {
    QV_CHECK(positions[c] < store.entries->size(), "index out of bounds: value column position");
    const StoreEntry& entry = (*store.entries)[positions[c]];
    const std::span<const double> values = dense_reducer_local::column_values_f64(entry.column, scratch);
    const dense_reducer_local::Wanted& w = wanted[c];
    dense_reducer_local::Accumulators acc(w, slots);
    const auto reduce = [&](auto id_span) {
      dense_reducer_local::main_pass(w, values, id_span, slots, acc);
      if (w.fourth()) dense_reducer_local::kurtosis_pass(values, id_span, acc);
    };
    if (!ids.u16.empty()) reduce(ids.u16);
    else if (!ids.u32.empty()) reduce(ids.u32);
    else reduce(ids.u64);
    for (auto& [name, column] : dense_reducer_local::finish(w, acc, order, slots)) {
      results.entries.push_back(DenseReduceEntry{positions[c], AggPair{entry.name, std::move(name)}, std::move(column)});
    }
  }
  return results;
}

NamedColumns dense_reduce_select(const std::vector<AggPair>& pairs, const DenseReduceResults& results) {
  absl::flat_hash_map<std::pair<std::uint64_t, std::string_view>, const Column*> by_key;
  for (const DenseReduceEntry& e : results.entries) by_key[{e.position, e.key.name}] = &e.column;
  NamedColumns out;
  out.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const AggPair& p = pairs[i];
    const std::uint64_t position = i < results.pair_positions.size() ? results.pair_positions[i] : kNoDenseColumn;
    const auto it = by_key.find(std::pair<std::uint64_t, std::string_view>{position, p.name});
    if (position == kNoDenseColumn || it == by_key.end()) {
      throw FrameError::compatibility_rejected(
          fmt::format("agg: dense f64 reducer for '{}' dropped column '{}'", p.name, p.column));
    }
    out.emplace_back(p.column + "_" + p.name, *it->second);
  }
  return out;
}

}  // namespace qv::frame
