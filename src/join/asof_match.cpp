#include "join/asof_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "join/join_workers.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::join {

namespace {
namespace asof_match_local {


template <class K>
struct KeyOps;

template <>
struct KeyOps<double> {
  using Distance = double;
  static Distance distance(double l, double r) { return std::fabs(l - r); }
  // A NaN tolerance fails the comparison, so it admits nothing.
  static bool within(Distance d, const AsofMatchParams& p) { return !p.tolerance_present || d <= p.tolerance; }
};

template <>
struct KeyOps<std::int64_t> {
  using Distance = std::uint64_t;
  // Exact in unsigned arithmetic for any two int64 values.
  static Distance distance(std::int64_t l, std::int64_t r) {
    const auto ul = static_cast<std::uint64_t>(l);
    const auto ur = static_cast<std::uint64_t>(r);
    return l >= r ? ul - ur : ur - ul;
  }
  // An integer distance is within a tolerance exactly when it is within its floor; the
  // distance is never rounded to a float, so 2^53 + 1 stays apart from 2^53.
  static bool within(Distance d, const AsofMatchParams& p) {
    if (!p.tolerance_present) return true;
    const double t = p.tolerance;
    if (std::isnan(t) || t < 0.0) return false;
    if (t >= 18446744073709551616.0) return true;  // 2^64: beyond every distance
    return d <= static_cast<std::uint64_t>(std::floor(t));
  }
};

// The right keys that are present, with their row positions.
template <class K>
struct Compacted {
  std::vector<K> keys;
  std::vector<std::uint64_t> positions;
};

template <class K, class Has>
Compacted<K> compact_right(std::span<const K> right, Has has) {
  Compacted<K> out;
  out.keys.reserve(right.size());
  out.positions.reserve(right.size());
  for (std::uint64_t i = 0; i < right.size(); ++i) {
    if (!has(i)) continue;
    out.keys.push_back(right[i]);
    out.positions.push_back(i);
  }
  return out;
}

template <class K, class Has>
MatchVector match_sorted(std::span<const K> left, Has left_has, const Compacted<K>& right,
                             const AsofMatchParams& p) {
  using Ops = KeyOps<K>;
  const bool exact = p.allow_exact_matches;
  const auto before = [exact](K r, K l) { return exact ? r <= l : r < l; };
  const auto after = [exact](K r, K l) { return exact ? r >= l : r > l; };
  const std::vector<K>& rk = right.keys;
  const std::size_t n = rk.size();
  MatchVector out(left.size());
  const auto take = [&](std::size_t i, std::size_t c, K l) {
    if (Ops::within(Ops::distance(l, rk[c]), p)) out[i] = right.positions[c];
  };
  // The left keys ascend, so each range starts its walk where a binary search puts it
  // and the ranges run apart.
  const auto first_present = [&](std::size_t start, std::size_t end) {
    while (start < end && !left_has(start)) ++start;
    return start;
  };
  switch (p.direction) {
    case AsofDirection::Backward:
      for_join_ranges(left.size(), [&](std::uint64_t start, std::uint64_t end) {
        const std::size_t i0 = first_present(start, end);
        if (i0 == end) return;
        std::size_t ptr = static_cast<std::size_t>(
            std::partition_point(rk.begin(), rk.end(), [&](K r) { return before(r, left[i0]); }) - rk.begin());
        std::optional<std::size_t> candidate;
        if (ptr > 0) candidate = ptr - 1;
        for (std::size_t i = i0; i < end; ++i) {
          if (!left_has(i)) continue;
          const K l = left[i];
          const std::size_t from = ptr;
          while (ptr < n && before(rk[ptr], l)) ++ptr;
          if (ptr != from) candidate = ptr - 1;
          if (candidate) take(i, *candidate, l);
        }
      });
      break;
    case AsofDirection::Forward:
      for_join_ranges(left.size(), [&](std::uint64_t start, std::uint64_t end) {
        std::size_t ptr = 0;
        const std::size_t i0 = first_present(start, end);
        if (i0 < end)
          ptr = static_cast<std::size_t>(
              std::partition_point(rk.begin(), rk.end(), [&](K r) { return !after(r, left[i0]); }) - rk.begin());
        for (std::size_t i = i0; i < end; ++i) {
          if (!left_has(i)) continue;
          const K l = left[i];
          while (ptr < n && !after(rk[ptr], l)) ++ptr;
          if (ptr < n) take(i, ptr, l);
        }
      });
      break;
    case AsofDirection::Nearest:
      for_join_ranges(left.size(), [&](std::uint64_t start, std::uint64_t end) {
        for (std::size_t i = start; i < end; ++i) {
          if (!left_has(i)) continue;
          const K l = left[i];
          const auto b = static_cast<std::size_t>(
              (exact ? std::upper_bound(rk.begin(), rk.end(), l) : std::lower_bound(rk.begin(), rk.end(), l)) -
              rk.begin());
          const auto f = static_cast<std::size_t>(
              (exact ? std::lower_bound(rk.begin(), rk.end(), l) : std::upper_bound(rk.begin(), rk.end(), l)) -
              rk.begin());
          std::optional<std::size_t> chosen;
          if (b > 0) chosen = b - 1;
          // The forward one wins only when strictly closer.
          if (f < n && (!chosen || Ops::distance(l, rk[f]) < Ops::distance(l, rk[*chosen]))) chosen = f;
          if (chosen) take(i, *chosen, l);
        }
      });
      break;
  }
  return out;
}

template <class Has>
void check_instants_sorted(std::span<const std::int64_t> v, Has has, std::string_view side, std::string_view key) {
  bool seen = false;
  std::int64_t prev = 0;
  for (std::uint64_t i = 0; i < v.size(); ++i) {
    if (!has(i)) continue;
    if (seen && v[i] < prev) {
      throw frame::FrameError::compatibility_rejected(
          fmt::format("merge_asof: {} column '{}' must be sorted", side, key));
    }
    prev = v[i];
    seen = true;
  }
}

}  // namespace asof_match_local
}  // namespace

using namespace asof_match_local;

MatchVector asof_match_values(std::span<const double> left, std::span<const double> right,
                                  const AsofMatchParams& params) {
  const auto right_has = [right](std::uint64_t i) { return !std::isnan(right[i]); };
  const auto left_has = [left](std::uint64_t i) { return !std::isnan(left[i]); };
  return match_sorted<double>(left, left_has, compact_right<double>(right, right_has), params);
}

MatchVector asof_match_ints(std::span<const std::int64_t> left, std::span<const std::uint8_t> left_has,
                                std::span<const std::int64_t> right, std::span<const std::uint8_t> right_has,
                                const AsofMatchParams& params) {
  QV_CHECK(left.size() == left_has.size() && right.size() == right_has.size(), "asof keys and their presence flags differ in length");
  const auto rh = [right_has](std::uint64_t i) { return right_has[i] != 0; };
  const auto lh = [left_has](std::uint64_t i) { return left_has[i] != 0; };
  return match_sorted<std::int64_t>(left, lh, compact_right<std::int64_t>(right, rh), params);
}

MatchVector asof_match_keys(const AsofKeys& left, const AsofKeys& right, const AsofMatchParams& params) {
  QV_CHECK(left.exact == right.exact, "asof key sequences must share one form");
  if (left.exact) return asof_match_ints(left.ints, left.has_key, right.ints, right.has_key, params);
  return asof_match_values(left.floats, right.floats, params);
}

MatchVector asof_match_instants(std::span<const std::int64_t> left, const columnar::ValidityMask& left_validity,
                                    bool left_all_valid, std::span<const std::int64_t> right,
                                    const columnar::ValidityMask& right_validity, bool right_all_valid,
                                    std::string_view key, const AsofMatchParams& params) {
  const auto lh = [&](std::uint64_t i) {
    return left[i] != types::kNaT && (left_all_valid || columnar::validity_is_valid(left_validity, i));
  };
  const auto rh = [&](std::uint64_t i) {
    return right[i] != types::kNaT && (right_all_valid || columnar::validity_is_valid(right_validity, i));
  };
  check_instants_sorted(left, lh, "left", key);
  check_instants_sorted(right, rh, "right", key);
  return match_sorted<std::int64_t>(left, lh, compact_right<std::int64_t>(right, rh), params);
}

}  // namespace qv::join
