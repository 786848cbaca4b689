#include "frame/reductions/rank_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "columnar/sort/position_sort.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace rank_kernels_local {

using types::Scalar;
using types::ScalarTag;

enum class Method : std::uint8_t { Average, Min, Max, First, Dense };
enum class NaPlace : std::uint8_t { Keep, Top, Bottom };

std::optional<Method> parse_method(std::string_view m) {
  if (m == "average") return Method::Average;
  if (m == "min") return Method::Min;
  if (m == "max") return Method::Max;
  if (m == "first") return Method::First;
  if (m == "dense") return Method::Dense;
  return std::nullopt;
}

NaPlace parse_na_place(std::string_view na) {
  if (na == "top") return NaPlace::Top;
  if (na == "bottom") return NaPlace::Bottom;
  return NaPlace::Keep;
}

[[noreturn]] void panic_unknown_method() {
  QV_PANIC("internal error: entered unreachable code: rank method should be validated before ranking");
}

// Maps a float to an unsigned key whose order is the IEEE total order.
inline std::uint64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

inline bool is_negative_zero(double x) { return std::bit_cast<std::uint64_t>(x) == (std::uint64_t{1} << 63); }

// The rank of one item of a tied run of c values with b values ranked before it.
inline double run_rank(Method method, std::uint64_t b, std::uint64_t c) {
  switch (method) {
    case Method::Min: return static_cast<double>(b + 1);
    case Method::Max: return static_cast<double>(b + c);
    case Method::Average: return static_cast<double>(2 * b + c + 1) / 2.0;
    default: return 0.0;  // First and Dense are placed by the callers
  }
}

void divide_all(std::vector<double>& out, double divisor) {
  for (double& v : out)
    if (!std::isnan(v)) v /= divisor;
}

// The class of a value in the rank order of distinct values.
int rank_class(ScalarTag tag) {
  switch (tag) {
    case ScalarTag::Bool:
    case ScalarTag::Int64:
    case ScalarTag::Float64: return 0;
    case ScalarTag::Utf8: return 1;
    case ScalarTag::Datetime64: return 2;
    case ScalarTag::Timedelta64: return 3;
    case ScalarTag::Period: return 4;
    case ScalarTag::Interval: return 5;
    case ScalarTag::Object: return 6;
    case ScalarTag::Null: return 7;
  }
  return 7;
}

inline double number_of(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ScalarTag::Int64: return static_cast<double>(v.as_int64());
    default: return v.as_f64();
  }
}

inline bool is_number(ScalarTag tag) {
  return tag == ScalarTag::Bool || tag == ScalarTag::Int64 || tag == ScalarTag::Float64;
}

constexpr std::int64_t kExactLimit = std::int64_t{1} << 53;

}  // namespace rank_kernels_local
}  // namespace

using namespace rank_kernels_local;

std::vector<double> rank_values(std::uint64_t n, std::vector<RankItem> items, std::span<const std::uint64_t> missing,
                                std::string_view method_text, bool ascending, std::string_view na_option, bool pct) {
  const std::optional<Method> method = parse_method(method_text);
  struct Keyed {
    std::uint64_t order;
    RankItem item;
  };
  std::vector<Keyed> sorted;
  sorted.reserve(items.size());
  for (const RankItem& it : items) sorted.push_back({total_order_key(it.key), it});
  std::vector<RankItem>().swap(items);
  if (ascending) {
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
  } else {
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.order > b.order; });
  }

  std::vector<double> out(n, std::numeric_limits<double>::quiet_NaN());
  auto put = [&](std::uint64_t pos, double rank) {
    QV_CHECK(pos < n, "rank position out of range");
    out[pos] = rank;
  };

  const std::uint64_t total = sorted.size();
  std::uint64_t runs = 0;
  for (std::uint64_t i = 0; i < total;) {
    const double first_key = sorted[i].item.key;
    std::uint64_t j = i + 1;
    while (j < total && sorted[j].item.key == first_key) ++j;
    ++runs;
    if (!method) panic_unknown_method();
    for (std::uint64_t k = i; k < j; ++k) {
      double rank = 0.0;
      switch (*method) {
        case Method::First: rank = static_cast<double>(k + 1); break;
        case Method::Dense: rank = static_cast<double>(runs); break;
        default: rank = run_rank(*method, i, j - i); break;
      }
      put(sorted[k].item.position, rank);
    }
    i = j;
  }

  const NaPlace place = parse_na_place(na_option);
  const std::uint64_t m = missing.size();
  const bool missing_ranked = m > 0 && place != NaPlace::Keep;
  if (missing_ranked) {
    if (!method) panic_unknown_method();
    std::uint64_t offset = total;
    if (place == NaPlace::Top) {
      const double raise = *method == Method::Dense ? 1.0 : static_cast<double>(m);
      for (const Keyed& k : sorted) out[k.item.position] += raise;
      offset = 0;
    }
    std::uint64_t next = 0;
    for (const std::uint64_t pos : missing) {
      double rank = 0.0;
      switch (*method) {
        case Method::Average: rank = static_cast<double>(offset) + static_cast<double>(m + 1) / 2.0; break;
        case Method::Min: rank = static_cast<double>(offset + 1); break;
        case Method::Max: rank = static_cast<double>(offset + m); break;
        case Method::First: rank = static_cast<double>(offset + ++next); break;
        case Method::Dense: rank = place == NaPlace::Top ? 1.0 : static_cast<double>(runs + 1); break;
      }
      put(pos, rank);
    }
  }

  if (pct) {
    std::uint64_t divisor;
    if (method == Method::Dense) {
      divisor = runs + (missing_ranked ? 1 : 0);
    } else {
      divisor = missing_ranked ? n : total;
    }
    if (divisor != 0 && n != 0) divide_all(out, static_cast<double>(divisor));
  }
  return out;
}

std::vector<double> rank_f64_values(std::span<const double> values, std::string_view method, bool ascending,
                                    std::string_view na_option, bool pct) {
  std::vector<RankItem> items(values.size());
  for (std::uint64_t i = 0; i < values.size(); ++i) items[i] = {i, values[i]};
  return rank_values(values.size(), std::move(items), {}, method, ascending, na_option, pct);
}

std::optional<std::vector<double>> rank_f64_no_missing(std::span<const double> values, std::string_view method_text,
                                                       bool ascending, bool pct) {
  for (const double v : values)
    if (is_negative_zero(v)) return std::nullopt;
  const std::uint64_t n = values.size();
  if (n == 0) return std::vector<double>{};
  if (n > 1) {
    for (const double v : values) QV_CHECK(!std::isnan(v), "finite non-NaN values compare totally");
  }
  // Sorting by (value, position) is the stable sort that "first" needs and costs the
  // other methods nothing: neither NaN nor -0.0 is present, so the order is strict.
  std::vector<std::pair<double, std::uint64_t>> pairs(n);
  for (std::uint64_t i = 0; i < n; ++i) pairs[i] = {values[i], i};
  std::sort(pairs.begin(), pairs.end());

  const std::optional<Method> method = parse_method(method_text);
  if (!method) return std::nullopt;

  std::uint64_t distinct = 0;
  for (std::uint64_t i = 0; i < n; ++i)
    if (i == 0 || pairs[i].first != pairs[i - 1].first) ++distinct;

  std::vector<double> out(n);
  std::uint64_t k = 0;
  for (std::uint64_t i = 0; i < n; ++k) {
    std::uint64_t j = i + 1;
    while (j < n && pairs[j].first == pairs[i].first) ++j;
    const std::uint64_t c = j - i;
    const std::uint64_t b = ascending ? i : n - j;
    for (std::uint64_t t = i; t < j; ++t) {
      double rank = 0.0;
      switch (*method) {
        case Method::First: rank = static_cast<double>(b + (t - i) + 1); break;
        case Method::Dense: rank = static_cast<double>(ascending ? k + 1 : distinct - k); break;
        default: rank = run_rank(*method, b, c); break;
      }
      out[pairs[t].second] = rank;
    }
    i = j;
  }
  if (pct) {
    const std::uint64_t divisor = *method == Method::Dense ? distinct : n;
    if (divisor != 0) divide_all(out, static_cast<double>(divisor));
  }
  return out;
}

std::optional<std::vector<double>> rank_i64_counting(std::span<const std::int64_t> values, std::string_view method_text,
                                                     bool ascending, bool pct) {
  const std::uint64_t n = values.size();
  // Tables hold 32-bit counts.
  if (n == 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  constexpr std::uint64_t kBlock = 4096;
  const unsigned __int128 limit = std::min<unsigned __int128>(static_cast<unsigned __int128>(n) * 16, 1u << 24);
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  for (std::uint64_t start = 0; start < n; start += kBlock) {
    const std::uint64_t end = std::min(n, start + kBlock);
    for (std::uint64_t i = start; i < end; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    const auto span = static_cast<unsigned __int128>(static_cast<__int128>(hi) - static_cast<__int128>(lo)) + 1;
    if (span > limit) return std::nullopt;
  }
  if (lo < -kExactLimit || hi > kExactLimit) return std::nullopt;

  const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
  std::vector<std::uint32_t> count(span, 0);
  for (const std::int64_t v : values) ++count[static_cast<std::uint64_t>(v - lo)];
  std::vector<std::uint32_t> less(span, 0);
  std::vector<std::uint32_t> dense(span, 0);
  std::vector<std::uint32_t> seen(span, 0);
  std::uint32_t running = 0;
  std::uint32_t distinct = 0;
  for (std::uint64_t s = 0; s < span; ++s) {
    less[s] = running;
    running += count[s];
    if (count[s] > 0) dense[s] = ++distinct;
  }

  const std::optional<Method> method = parse_method(method_text);
  if (!method) return std::nullopt;
  std::vector<double> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto s = static_cast<std::uint64_t>(values[i] - lo);
    const std::uint64_t c = count[s];
    const std::uint64_t b = ascending ? less[s] : n - less[s] - c;
    switch (*method) {
      case Method::First: out[i] = static_cast<double>(b + seen[s] + 1); ++seen[s]; break;
      case Method::Dense: out[i] = static_cast<double>(ascending ? dense[s] : distinct + 1 - dense[s]); break;
      default: out[i] = run_rank(*method, b, c); break;
    }
  }
  if (pct) {
    const std::uint64_t divisor = *method == Method::Dense ? distinct : n;
    if (divisor != 0) divide_all(out, static_cast<double>(divisor));
  }
  return out;
}

std::weak_ordering scalar_rank_cmp(const Scalar& a, const Scalar& b) {
  const int ca = rank_class(a.tag());
  const int cb = rank_class(b.tag());
  if (ca != cb) return ca <=> cb;
  switch (ca) {
    case 0: return total_order_key(number_of(a)) <=> total_order_key(number_of(b));
    case 1: return a.as_utf8().compare(b.as_utf8()) <=> 0;
    case 2: return a.as_datetime_ns() <=> b.as_datetime_ns();
    case 3: return a.as_timedelta_ns() <=> b.as_timedelta_ns();
    case 4: {
      const auto& x = a.as_period();
      const auto& y = b.as_period();
      if (x.freq.kind != y.freq.kind) return x.freq.kind <=> y.freq.kind;
      if (x.freq.uses_anchor() && x.freq.anchor != y.freq.anchor) return x.freq.anchor <=> y.freq.anchor;
      return x.ordinal <=> y.ordinal;
    }
    case 5: {
      const auto& x = a.as_interval();
      const auto& y = b.as_interval();
      if (auto c = total_order_key(x.left) <=> total_order_key(y.left); c != 0) return c;
      return total_order_key(x.right) <=> total_order_key(y.right);
    }
    case 6: return types::object_value_cmp(a.as_object(), b.as_object());
    default: return std::weak_ordering::equivalent;
  }
}

RankKeys scalar_rank_keys(std::span<const Scalar> values) {
  RankKeys keys;
  std::vector<std::uint64_t> present;
  present.reserve(values.size());
  bool all_numbers = true;
  bool all_integers = true;  // Int64 or Bool
  bool needs_exact = false;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is_missing()) {
      keys.missing.push_back(i);
      continue;
    }
    present.push_back(i);
    const ScalarTag tag = v.tag();
    all_numbers = all_numbers && is_number(tag);
    all_integers = all_integers && (tag == ScalarTag::Int64 || tag == ScalarTag::Bool);
    if (tag == ScalarTag::Int64 && (v.as_int64() < -kExactLimit || v.as_int64() > kExactLimit)) needs_exact = true;
  }
  keys.items.reserve(present.size());

  if (needs_exact && all_integers) {
    // Integers beyond 2^53 keep distinct keys: rank by index among the distinct values.
    auto int_of = [&](std::uint64_t i) {
      const Scalar& v = values[i];
      return v.tag() == ScalarTag::Bool ? std::int64_t{v.as_bool() ? 1 : 0} : v.as_int64();
    };
    std::vector<std::int64_t> distinct;
    distinct.reserve(present.size());
    for (const std::uint64_t i : present) distinct.push_back(int_of(i));
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::uint64_t i : present) {
      const auto at = std::lower_bound(distinct.begin(), distinct.end(), int_of(i)) - distinct.begin();
      keys.items.push_back({i, static_cast<double>(at)});
    }
    return keys;
  }
  if (all_numbers) {
    for (const std::uint64_t i : present) keys.items.push_back({i, number_of(values[i])});
    return keys;
  }

  std::vector<std::uint64_t> order = present;
  columnar::stable_sort_positions(order, [&](std::uint64_t a, std::uint64_t b) {
    return scalar_rank_cmp(values[a], values[b]) < 0;
  });
  // The sorted distinct values, each as the position of its first holder.
  std::vector<std::uint64_t> distinct;
  for (const std::uint64_t p : order)
    if (distinct.empty() || scalar_rank_cmp(values[distinct.back()], values[p]) != 0) distinct.push_back(p);
  for (std::uint64_t d = 1; d < distinct.size(); ++d) {
    const Scalar& lower = values[distinct[d - 1]];
    const Scalar& upper = values[distinct[d]];
    if (types::scalar_partial_order(lower, upper) != std::partial_ordering::unordered) continue;
    // Name the first present value and the first value it cannot be compared with;
    // failing that, the incomparable pair itself.
    const Scalar& head = values[present.front()];
    std::pair<std::string, std::string> names = types::scalar_mismatch_type_names(lower, upper);
    for (const std::uint64_t i : present) {
      if (types::scalar_partial_order(head, values[i]) == std::partial_ordering::unordered) {
        names = types::scalar_mismatch_type_names(head, values[i]);
        break;
      }
    }
    throw FrameError::compatibility_rejected(
        "'<' not supported between instances of '" + names.first + "' and '" + names.second + "'",
        ErrorCategory::TypeError);
  }

  std::vector<double> key_of(values.size(), 0.0);
  std::uint64_t index = 0;
  for (std::uint64_t k = 0; k < order.size(); ++k) {
    if (k > 0 && scalar_rank_cmp(values[order[k - 1]], values[order[k]]) != 0) ++index;
    key_of[order[k]] = static_cast<double>(index);
  }
  for (const std::uint64_t i : present) keys.items.push_back({i, key_of[i]});
  return keys;
}

}  // namespace qv::frame
