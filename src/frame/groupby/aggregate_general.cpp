// The general path of the aggregation by name: any grouping, any dtype. Groups come
// from GroupKeys; where the keys allow a dense coding, complete Float64 and Int64
// columns are reduced by typed loops in one pass over the rows, every other column
// group by group over Scalars.
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/compare_helpers.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/all_any.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/scalar_reductions.h"

namespace qv::frame {

namespace {
namespace aggregate_general_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;
using i128 = __int128;

constexpr std::array<std::string_view, 22> kSupportedNames = {
    "sum",  "min",  "max",   "std",     "var",      "sem",  "mean",    "median", "quantile", "skew",   "kurt",
    "kurtosis", "prod", "count", "nunique", "size", "first", "last", "any",    "all",      "idxmax", "idxmin"};

constexpr std::uint64_t kDenseCodeLimit = std::uint64_t{1} << 24;

// A group id per row, numbered by first appearance, below `slots`.
struct RowCodes {
  std::vector<std::uint32_t> ids;
  std::uint64_t slots = 0;
};

std::uint64_t code_limit(std::uint64_t rows) {
  return std::min<std::uint64_t>(kDenseCodeLimit, rows > kDenseCodeLimit ? kDenseCodeLimit : rows * 16);
}

// One component of a mixed-radix code: per-row digits below `span`.
struct Digits {
  std::span<const std::int64_t> ints;  // Int64 component: value - minimum
  std::int64_t minimum = 0;
  std::vector<std::uint32_t> text_codes;  // text component: codes by first appearance
  std::uint64_t span = 0;
  bool is_text = false;

  std::uint64_t at(std::uint64_t row) const {
    return is_text ? text_codes[row]
                   : static_cast<std::uint64_t>(static_cast<i128>(ints[row]) - static_cast<i128>(minimum));
  }
};

std::optional<Digits> int_digits(const Column& key) {
  const auto values = columnar::column_i64_slice(key);
  if (!values) return std::nullopt;
  Digits d;
  d.ints = *values;
  if (values->empty()) return d;
  const auto [lo, hi] = std::minmax_element(values->begin(), values->end());
  d.minimum = *lo;
  const i128 span = static_cast<i128>(*hi) - static_cast<i128>(*lo) + 1;
  if (span > static_cast<i128>(kDenseCodeLimit)) return std::nullopt;
  d.span = static_cast<std::uint64_t>(span);
  return d;
}

std::optional<Digits> text_digits(const Column& key) {
  const auto view = columnar::column_utf8_view(key);
  if (!view) return std::nullopt;
  Digits d;
  d.is_text = true;
  const std::uint64_t rows = view->rows();
  d.text_codes.resize(rows);
  absl::flat_hash_map<std::string_view, std::uint32_t> codes;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::string_view text(view->bytes.data() + view->offsets[r], view->offsets[r + 1] - view->offsets[r]);
    auto [it, inserted] = codes.try_emplace(text, static_cast<std::uint32_t>(codes.size()));
    d.text_codes[r] = it->second;
    if (codes.size() > kDenseCodeLimit) return std::nullopt;
  }
  d.span = codes.size();
  return d;
}

// Mixed-radix codes, the last component varying fastest, through a table of the
// product of the spans (unset entries take the next id).
std::optional<RowCodes> mixed_radix_codes(const std::vector<Digits>& digits, std::uint64_t rows) {
  i128 product = 1;
  for (const Digits& d : digits) product *= static_cast<i128>(std::max<std::uint64_t>(d.span, 1));
  if (product > static_cast<i128>(code_limit(rows))) return std::nullopt;
  std::vector<std::uint64_t> strides(digits.size());
  std::uint64_t stride = 1;
  for (std::size_t k = digits.size(); k-- > 0;) {
    strides[k] = stride;
    stride *= std::max<std::uint64_t>(digits[k].span, 1);
  }
  // Ids stay below 2^24, so 32-bit entries halve the table.
  std::vector<std::int32_t> table(static_cast<std::size_t>(product), -1);
  RowCodes out;
  out.ids.resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint64_t code = 0;
    for (std::size_t k = 0; k < digits.size(); ++k) code += digits[k].at(r) * strides[k];
    std::int32_t& id = table[code];
    if (id < 0) id = static_cast<std::int32_t>(out.slots++);
    out.ids[r] = static_cast<std::uint32_t>(id);
  }
  return out;
}

template <class K>
RowCodes hashed_codes(std::uint64_t rows, K&& key_at) {
  using Key = decltype(key_at(std::uint64_t{0}));
  absl::flat_hash_map<Key, std::uint32_t> ids;
  RowCodes out;
  out.ids.resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    auto [it, inserted] = ids.try_emplace(key_at(r), static_cast<std::uint32_t>(ids.size()));
    out.ids[r] = it->second;
  }
  out.slots = ids.size();
  return out;
}

// The dense codes the keys allow, in the order: all-Int64 mixed radix; one Int64 or
// text key hashed; Int64 and text keys mixed radix; else none.
std::optional<RowCodes> dense_row_codes(const FrameGrouping& gb) {
  const std::uint64_t rows = frame_row_count(gb.df());
  if (rows >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  std::vector<const Column*> keys;
  for (std::size_t k = 0; k < gb.keys.size(); ++k) keys.push_back(&grouping_key_column(gb, k));

  std::vector<Digits> ints;
  for (const Column* key : keys) {
    auto d = int_digits(*key);
    if (!d) break;
    ints.push_back(std::move(*d));
  }
  if (ints.size() == keys.size()) {
    if (auto codes = mixed_radix_codes(ints, rows)) return codes;
  }
  if (keys.size() == 1) {
    if (const auto values = columnar::column_i64_slice(*keys[0])) {
      return hashed_codes(rows, [&](std::uint64_t r) { return (*values)[r]; });
    }
    if (const auto view = columnar::column_utf8_view(*keys[0])) {
      return hashed_codes(rows, [&](std::uint64_t r) {
        return std::string_view(view->bytes.data() + view->offsets[r], view->offsets[r + 1] - view->offsets[r]);
      });
    }
    return std::nullopt;
  }
  std::vector<Digits> mixed;
  bool any_text = false;
  for (const Column* key : keys) {
    std::optional<Digits> d = columnar::column_i64_slice(*key) ? int_digits(*key) : text_digits(*key);
    if (!d) return std::nullopt;
    any_text = any_text || d->is_text;
    mixed.push_back(std::move(*d));
  }
  if (!any_text) return std::nullopt;
  return mixed_radix_codes(mixed, rows);
}

// ---- typed group loops: one pass over the rows into per-slot state, then the slots
// read out in group order ----

struct Welford {
  std::uint64_t n = 0;
  double mean = 0.0;
  double m2 = 0.0;
  void add(double x) {
    ++n;
    const double delta = x - mean;
    mean += delta / static_cast<double>(n);
    m2 += (x - mean) * delta;
  }
  double var() const { return n < 2 ? std::numeric_limits<double>::quiet_NaN() : m2 / static_cast<double>(n - 1); }
};

struct TypedLoop {
  std::span<const std::uint32_t> ids;
  std::uint64_t slots;
  std::span<const std::uint32_t> order;  // the slot of each group, in group order
};

template <class T, class Out, class F>
std::vector<Out> per_group(const TypedLoop& loop, const std::vector<T>& state, F&& finish) {
  std::vector<Out> out;
  out.reserve(loop.order.size());
  for (const std::uint32_t s : loop.order) out.push_back(finish(state[s]));
  return out;
}

std::vector<std::uint64_t> slot_counts(const TypedLoop& loop) {
  std::vector<std::uint64_t> n(loop.slots, 0);
  for (const std::uint32_t id : loop.ids) ++n[id];
  return n;
}

// The values gathered into contiguous per-slot runs (counting sort, row order kept).
std::vector<double> bucket_by_slot(const TypedLoop& loop, std::span<const double> x,
                                   std::vector<std::uint64_t>& starts) {
  const std::vector<std::uint64_t> n = slot_counts(loop);
  starts.assign(loop.slots + 1, 0);
  for (std::uint64_t s = 0; s < loop.slots; ++s) starts[s + 1] = starts[s] + n[s];
  std::vector<std::uint64_t> cursor(starts.begin(), starts.end() - 1);
  std::vector<double> out(x.size());
  for (std::size_t r = 0; r < x.size(); ++r) out[cursor[loop.ids[r]]++] = x[r];
  return out;
}

Column median_loop(const TypedLoop& loop, std::span<const double> x) {
  std::vector<std::uint64_t> starts;
  std::vector<double> buckets = bucket_by_slot(loop, x, starts);
  std::vector<double> out;
  out.reserve(loop.order.size());
  for (const std::uint32_t s : loop.order) {
    double* lo = buckets.data() + starts[s];
    const std::uint64_t n = starts[s + 1] - starts[s];
    if (n == 0) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const std::uint64_t mid = n / 2;
    std::nth_element(lo, lo + mid, lo + n);
    double m = lo[mid];
    if (n % 2 == 0) {
      const double below = *std::max_element(lo, lo + mid);
      m = (below + m) / 2.0;
    }
    out.push_back(m);
  }
  return columnar::column_from_f64_vec(std::move(out));
}

template <class T>
Column first_last_loop(const TypedLoop& loop, std::span<const T> x, bool first) {
  constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> row(loop.slots, kUnset);
  for (std::size_t r = 0; r < x.size(); ++r) {
    std::size_t& at = row[loop.ids[r]];
    if (!first || at == kUnset) at = r;
  }
  std::vector<T> out;
  out.reserve(loop.order.size());
  for (const std::uint32_t s : loop.order) out.push_back(x[row[s]]);
  if constexpr (std::is_same_v<T, double>) {
    return columnar::column_from_f64_vec(std::move(out));
  } else {
    return columnar::column_from_i64_vec(std::move(out));
  }
}

Column count_loop(const TypedLoop& loop) {
  const std::vector<std::uint64_t> n = slot_counts(loop);
  return columnar::column_from_i64_vec(
      per_group<std::uint64_t, std::int64_t>(loop, n, [](std::uint64_t c) { return static_cast<std::int64_t>(c); }));
}

template <class T>
Column welford_loop(const TypedLoop& loop, std::span<const T> x, bool std_dev) {
  std::vector<Welford> w(loop.slots);
  for (std::size_t r = 0; r < x.size(); ++r) w[loop.ids[r]].add(static_cast<double>(x[r]));
  return columnar::column_from_f64_vec(per_group<Welford, double>(loop, w, [&](const Welford& s) {
    const double v = s.var();
    return std_dev ? std::sqrt(v) : v;
  }));
}

Column f64_loop(std::string_view name, const TypedLoop& loop, std::span<const double> x) {
  const std::size_t rows = x.size();
  if (name == "sum" || name == "mean") {
    // Kahan: the compensation restarts after a NaN and is not added back at the end.
    std::vector<double> s(loop.slots, 0.0), c(loop.slots, 0.0);
    std::vector<std::uint64_t> n(loop.slots, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint32_t g = loop.ids[r];
      const double y = x[r] - c[g];
      const double t = s[g] + y;
      c[g] = (t - s[g]) - y;
      if (std::isnan(c[g])) c[g] = 0.0;
      s[g] = t;
      ++n[g];
    }
    std::vector<double> out;
    out.reserve(loop.order.size());
    for (const std::uint32_t g : loop.order) out.push_back(name == "sum" ? s[g] : s[g] / static_cast<double>(n[g]));
    return columnar::column_from_f64_vec(std::move(out));
  }
  if (name == "min" || name == "max") {
    const bool is_max = name == "max";
    std::vector<double> m(loop.slots, is_max ? -std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::infinity());
    for (std::size_t r = 0; r < rows; ++r) {
      double& cur = m[loop.ids[r]];
      cur = is_max ? std::max(cur, x[r]) : std::min(cur, x[r]);
    }
    return columnar::column_from_f64_vec(per_group<double, double>(loop, m, [](double v) { return v; }));
  }
  if (name == "var" || name == "std") return welford_loop(loop, x, name == "std");
  if (name == "prod") {
    std::vector<double> p(loop.slots, 1.0);
    for (std::size_t r = 0; r < rows; ++r) p[loop.ids[r]] *= x[r];
    return columnar::column_from_f64_vec(per_group<double, double>(loop, p, [](double v) { return v; }));
  }
  if (name == "count") return count_loop(loop);
  if (name == "first" || name == "last") return first_last_loop(loop, x, name == "first");
  if (name == "median") return median_loop(loop, x);
  QV_PANIC("typed group loops cover every fast-path name");
}

Column i64_loop(std::string_view name, const TypedLoop& loop, std::span<const std::int64_t> x) {
  const std::size_t rows = x.size();
  if (name == "sum" || name == "mean") {
    std::vector<i128> s(loop.slots, 0);
    std::vector<std::uint64_t> n(loop.slots, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      s[loop.ids[r]] += x[r];
      ++n[loop.ids[r]];
    }
    if (name == "mean") {
      std::vector<double> out;
      out.reserve(loop.order.size());
      for (const std::uint32_t g : loop.order) out.push_back(static_cast<double>(s[g]) / static_cast<double>(n[g]));
      return columnar::column_from_f64_vec(std::move(out));
    }
    bool fits = true;
    for (const std::uint32_t g : loop.order) {
      fits = fits && s[g] >= std::numeric_limits<std::int64_t>::min() &&
             s[g] <= std::numeric_limits<std::int64_t>::max();
    }
    if (fits) {
      return columnar::column_from_i64_vec(
          per_group<i128, std::int64_t>(loop, s, [](i128 v) { return static_cast<std::int64_t>(v); }));
    }
    return columnar::column_from_f64_vec(
        per_group<i128, double>(loop, s, [](i128 v) { return static_cast<double>(v); }));
  }
  if (name == "min" || name == "max") {
    const bool is_max = name == "max";
    std::vector<std::int64_t> m(loop.slots, is_max ? std::numeric_limits<std::int64_t>::min()
                                                   : std::numeric_limits<std::int64_t>::max());
    for (std::size_t r = 0; r < rows; ++r) {
      std::int64_t& cur = m[loop.ids[r]];
      cur = is_max ? std::max(cur, x[r]) : std::min(cur, x[r]);
    }
    return columnar::column_from_i64_vec(
        per_group<std::int64_t, std::int64_t>(loop, m, [](std::int64_t v) { return v; }));
  }
  if (name == "var" || name == "std") return welford_loop(loop, x, name == "std");
  if (name == "prod") {
    struct Product {
      std::int64_t exact = 1;
      bool overflow = false;
      double approx = 1.0;
    };
    std::vector<Product> p(loop.slots);
    for (std::size_t r = 0; r < rows; ++r) {
      Product& cur = p[loop.ids[r]];
      cur.approx *= static_cast<double>(x[r]);
      if (!cur.overflow) cur.overflow = __builtin_mul_overflow(cur.exact, x[r], &cur.exact);
    }
    bool exact = true;
    for (const std::uint32_t g : loop.order) exact = exact && !p[g].overflow;
    if (exact) {
      return columnar::column_from_i64_vec(
          per_group<Product, std::int64_t>(loop, p, [](const Product& v) { return v.exact; }));
    }
    return columnar::column_from_f64_vec(per_group<Product, double>(
        loop, p, [](const Product& v) { return v.overflow ? v.approx : static_cast<double>(v.exact); }));
  }
  if (name == "count") return count_loop(loop);
  if (name == "first" || name == "last") return first_last_loop(loop, x, name == "first");
  if (name == "median") {
    std::vector<double> wide(x.begin(), x.end());
    return median_loop(loop, wide);
  }
  QV_PANIC("typed group loops cover every fast-path name");
}

// ---- per-group Scalar reductions of the names only the general path knows ----

bool truthy(const Scalar& v, std::string_view name) {
  const std::optional<bool> t = cell_truth(v, name);
  return t && *t;
}

bool falsy(const Scalar& v, std::string_view name) {
  const std::optional<bool> t = cell_truth(v, name);
  return t && !*t;
}

// How idxmax and idxmin read a column: numbers exactly (an Int64 is never rounded
// through a float), durations, instants and periods by their counts, an all-text column
// bytewise.
enum class ArgMode : std::uint8_t { Numbers, Counts, Texts };

ArgMode arg_mode_of(const Column& column) {
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64 || kind == DTypeKind::Period) {
    return ArgMode::Counts;
  }
  if (kind != DTypeKind::Utf8) return ArgMode::Numbers;
  bool any_text = false;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (!v.is(ScalarTag::Utf8)) return ArgMode::Numbers;
    any_text = true;
  }
  return any_text ? ArgMode::Texts : ArgMode::Numbers;
}

bool arg_readable(ArgMode mode, const Scalar& v) {
  switch (mode) {
    case ArgMode::Numbers:
      return v.is(ScalarTag::Bool) || v.is(ScalarTag::Int64) ||
             (v.is(ScalarTag::Float64) && !std::isnan(v.as_f64()));
    case ArgMode::Counts:
      return !v.is_missing() &&
             (v.is(ScalarTag::Timedelta64) || v.is(ScalarTag::Datetime64) || v.is(ScalarTag::Period));
    case ArgMode::Texts: return v.is(ScalarTag::Utf8);
  }
  return false;
}

std::int64_t arg_count(const Scalar& v) {
  if (v.is(ScalarTag::Timedelta64)) return v.as_timedelta_ns();
  if (v.is(ScalarTag::Datetime64)) return v.as_datetime_ns();
  return v.as_period().ordinal;
}

std::strong_ordering arg_compare(ArgMode mode, const Scalar& a, const Scalar& b) {
  if (mode == ArgMode::Counts) return arg_count(a) <=> arg_count(b);
  if (mode == ArgMode::Texts) return a.as_utf8().compare(b.as_utf8()) <=> 0;
  const auto as_int = [](const Scalar& v) -> std::optional<std::int64_t> {
    if (v.is(ScalarTag::Int64)) return v.as_int64();
    if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1 : 0;
    return std::nullopt;
  };
  const auto ia = as_int(a);
  const auto ib = as_int(b);
  if (ia && ib) return *ia <=> *ib;
  if (ia) return three_way_i64_f64(*ia, b.as_f64()) <=> 0;
  if (ib) return 0 <=> three_way_i64_f64(*ib, a.as_f64());
  const double x = a.as_f64(), y = b.as_f64();
  return x < y ? std::strong_ordering::less : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

struct GroupContext {
  const FrameGrouping& gb;
  const Column& column;
  NullKind empty_first_last;
  ArgMode arg_mode;
};

Scalar reduce_group(std::string_view name, const GroupContext& ctx, std::span<const Scalar> values,
                    std::span<const std::uint64_t> rows) {
  if (name == "first" || name == "last") {
    const bool forward = name == "first";
    for (std::size_t k = 0; k < values.size(); ++k) {
      const Scalar& v = values[forward ? k : values.size() - 1 - k];
      if (!is_missing_for_first_last(v)) return v;
    }
    return Scalar::null(ctx.empty_first_last);
  }
  if (name == "prod") return group_scalars_prod(values);
  if (name == "quantile") return types::scalar_values_median(values);
  if (name == "any") {
    for (const Scalar& v : values) {
      if (truthy(v, name)) return Scalar::boolean(true);
    }
    return Scalar::boolean(false);
  }
  if (name == "all") {
    for (const Scalar& v : values) {
      if (falsy(v, name)) return Scalar::boolean(false);
    }
    return Scalar::boolean(true);
  }
  if (name == "idxmax" || name == "idxmin") {
    const bool is_max = name == "idxmax";
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!arg_readable(ctx.arg_mode, values[k])) continue;
      if (!best) {
        best = k;
        continue;
      }
      const std::strong_ordering c = arg_compare(ctx.arg_mode, values[k], values[*best]);
      if (is_max ? c > 0 : c < 0) best = k;
    }
    if (!best) return Scalar::null(NullKind::NaN);
    return types::label_scalar(ctx.gb.df().index.labels().label_at(rows[*best]));
  }
  return aggregate_group_values(name, values, ctx.column.dtype());
}

Column scalar_group_column(std::string_view name, const FrameGrouping& gb, const Column& column,
                           const GroupKeys& groups) {
  const DTypeKind kind = column.dtype().kind();
  const bool bool_with_missing =
      (kind == DTypeKind::Bool || kind == DTypeKind::BoolNullable) && columnar::column_has_nulls(column);
  const bool arg_extreme = name == "idxmax" || name == "idxmin";
  const GroupContext ctx{gb, column, kind == DTypeKind::Utf8 || bool_with_missing ? NullKind::Null : NullKind::NaN,
                         arg_extreme ? arg_mode_of(column) : ArgMode::Numbers};
  const std::span<const Scalar> cells = columnar::column_values(column);
  std::vector<Scalar> out;
  out.reserve(groups.group_count());
  std::vector<Scalar> values;
  for (std::uint64_t g = 0; g < groups.group_count(); ++g) {
    const std::vector<std::uint64_t>& rows = groups.rows.at(g);
    values.clear();
    values.reserve(rows.size());
    for (const std::uint64_t r : rows) values.push_back(cells[r]);
    out.push_back(reduce_group(name, ctx, values, rows));
  }
  return column_from_group_scalars(name, column, std::move(out));
}

}  // namespace aggregate_general_local
}  // namespace

using namespace aggregate_general_local;

void require_supported_agg_name(std::string_view name) {
  for (std::string_view n : kSupportedNames) {
    if (n == name) return;
  }
  throw FrameError::compatibility_rejected(fmt::format("unsupported groupby aggregation: '{}'", name));
}

DataFrame aggregate_by_name_general(const FrameGrouping& gb, const std::vector<std::string>& value_columns,
                                    std::string_view name) {
  require_supported_agg_name(name);
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);

  std::optional<RowCodes> codes;
  std::vector<std::uint32_t> slot_of_group;
  if (is_fast_path_agg_name(name) && !value_columns.empty()) {
    codes = dense_row_codes(gb);
    if (codes) {
      slot_of_group.reserve(groups.group_count());
      for (std::uint64_t g = 0; g < groups.group_count(); ++g) slot_of_group.push_back(codes->ids[groups.first_row(g)]);
    }
  }

  const EagerParts& store = frame_column_store(gb.df());
  absl::flat_hash_map<std::string_view, std::size_t> seen;
  NamedColumns out;
  out.reserve(value_columns.size());
  for (const std::string& c : value_columns) {
    auto it = store.name_index->find(c);
    if (it == store.name_index->end() || it->second.empty()) QV_PANIC("no entry found for key");
    std::size_t& k = seen[c];
    const Column& column = (*store.entries)[it->second[k < it->second.size() ? k : 0]].column;
    ++k;
    if (codes) {
      const TypedLoop loop{codes->ids, codes->slots, slot_of_group};
      if (const auto f = columnar::column_f64_slice(column); f && f->size() == codes->ids.size()) {
        out.emplace_back(c, f64_loop(name, loop, *f));
        continue;
      }
      if (const auto i = columnar::column_i64_slice(column); i && i->size() == codes->ids.size()) {
        out.emplace_back(c, i64_loop(name, loop, *i));
        continue;
      }
    }
    if (groups.group_count() == 0 && is_fast_path_agg_name(name)) {
      // No group to infer a dtype from: the typed loops know the result's dtype.
      const TypedLoop none{{}, 0, {}};
      if (columnar::column_f64_with_validity(column)) {
        out.emplace_back(c, f64_loop(name, none, {}));
        continue;
      }
      if (columnar::column_i64_with_validity(column)) {
        out.emplace_back(c, i64_loop(name, none, {}));
        continue;
      }
    }
    out.emplace_back(c, scalar_group_column(name, gb, column, groups));
  }
  return assemble_group_result(gb, std::move(out), std::move(labels), groups);
}

}  // namespace qv::frame
