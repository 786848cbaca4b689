#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/frame_test_support.h"
#include "join/asof_match.h"

namespace qv::join::asof_match_test_local {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// Matches as text: "-" for absent, the right row otherwise.
std::string shown(const MatchVector& m) {
  std::string out;
  for (const auto& e : m) out += (out.empty() ? "" : ",") + (e ? std::to_string(*e) : std::string("-"));
  return out;
}

AsofMatchParams params(AsofDirection d, bool exact = true, std::optional<double> tol = std::nullopt) {
  return AsofMatchParams{d, exact, tol.has_value(), tol.value_or(0.0)};
}

std::vector<std::uint8_t> all_present(std::size_t n) { return std::vector<std::uint8_t>(n, 1); }

// Runs the float and the exact kernel on the same integral keys; both must agree.
std::string both(const std::vector<double>& left, const std::vector<double>& right, const AsofMatchParams& p) {
  const std::string f = shown(asof_match_values(left, right, p));
  std::vector<std::int64_t> li, ri;
  std::vector<std::uint8_t> lh, rh;
  for (double v : left) { li.push_back(std::isnan(v) ? 0 : static_cast<std::int64_t>(v)); lh.push_back(!std::isnan(v)); }
  for (double v : right) { ri.push_back(std::isnan(v) ? 0 : static_cast<std::int64_t>(v)); rh.push_back(!std::isnan(v)); }
  const std::string i = shown(asof_match_ints(li, lh, ri, rh, p));
  EXPECT_EQ(f, i) << "float and exact kernels differ";
  return f;
}

TEST(AsofMatch, DirectionsToleranceAndExactness) {
  struct Case {
    std::vector<double> left, right;
    AsofMatchParams p;
    std::string want;
  };
  const std::vector<double> l{1, 5, 10}, r{2, 3, 7}, dup{1, 2, 2, 3};
  const std::vector<Case> cases{
      {l, r, params(AsofDirection::Backward), "-,1,2"},
      {l, r, params(AsofDirection::Forward), "0,2,-"},
      {l, r, params(AsofDirection::Nearest), "0,1,2"},
      {l, r, params(AsofDirection::Backward, true, 3.0), "-,1,2"},
      {l, r, params(AsofDirection::Backward, true, 2.9), "-,1,-"},
      {l, r, params(AsofDirection::Forward, true, 0.0), "-,-,-"},
      {l, r, params(AsofDirection::Nearest, true, 1.0), "0,-,-"},
      {{2}, dup, params(AsofDirection::Backward), "2"},
      {{2}, dup, params(AsofDirection::Forward), "1"},
      {{2}, dup, params(AsofDirection::Nearest), "2"},
      {{2}, dup, params(AsofDirection::Backward, false), "0"},
      {{2}, dup, params(AsofDirection::Forward, false), "3"},
      {{2}, dup, params(AsofDirection::Nearest, false), "0"},
      {{2}, {2}, params(AsofDirection::Backward, false), "-"},
      {{2}, {2}, params(AsofDirection::Forward, false), "-"},
      {{2}, {2}, params(AsofDirection::Nearest, false), "-"},
      {{5, 5}, {5}, params(AsofDirection::Backward, false), "-,-"},
      {{6, 6}, {5}, params(AsofDirection::Backward, false), "0,0"},
      {{2}, {1, kNaN, 3}, params(AsofDirection::Backward), "0"},
      {{2}, {1, kNaN, 3}, params(AsofDirection::Forward), "2"},
      {{2}, {1, kNaN, 3}, params(AsofDirection::Nearest, true, 0.5), "-"},
      {{kNaN, 4}, {1, 3}, params(AsofDirection::Backward), "-,1"},
      {{1, kNaN, 4}, {1, 3}, params(AsofDirection::Forward), "0,-,-"},
      {{1, 2}, {}, params(AsofDirection::Nearest), "-,-"},
      {{1, 2}, {kNaN, kNaN}, params(AsofDirection::Backward), "-,-"},
      {{}, {1, 2}, params(AsofDirection::Forward), ""},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(both(cases[k].left, cases[k].right, cases[k].p), cases[k].want) << "case " << k;
  }
}

TEST(AsofMatch, NanToleranceAdmitsNothing) {
  for (auto d : {AsofDirection::Backward, AsofDirection::Forward, AsofDirection::Nearest}) {
    EXPECT_EQ(shown(asof_match_values(std::vector<double>{1, 5, 10}, std::vector<double>{1, 5, 10},
                                      params(d, true, kNaN))),
              "-,-,-");
    std::vector<std::int64_t> k{1, 5, 10};
    EXPECT_EQ(shown(asof_match_ints(k, all_present(3), k, all_present(3), params(d, true, kNaN))), "-,-,-");
  }
}

// Beyond 2^53 neighbouring integers share a float; the exact kernel keeps them apart.
TEST(AsofMatch, IntegerKeysBeyondFloatPrecisionStayExact) {
  const std::int64_t big = std::int64_t{1} << 53;
  const std::vector<std::int64_t> at{big}, above{big + 1};
  // A right key one above the left key is not before it.
  EXPECT_EQ(shown(asof_match_ints(at, all_present(1), above, all_present(1), params(AsofDirection::Backward))), "-");
  // Without exact matches 2^53 is still strictly before 2^53 + 1.
  EXPECT_EQ(shown(asof_match_ints(above, all_present(1), at, all_present(1), params(AsofDirection::Backward, false))),
            "0");
  // Tolerance 0 admits only the equal key.
  EXPECT_EQ(shown(asof_match_ints(above, all_present(1), at, all_present(1),
                                  params(AsofDirection::Nearest, true, 0.0))),
            "-");
  // Nearest picks the truly closer neighbour: 2^53 + 3 is 1 from 2^53 + 4 and 2 from 2^53 + 1.
  const std::vector<std::int64_t> l{big + 3}, r{big + 1, big + 4};
  EXPECT_EQ(shown(asof_match_ints(l, all_present(1), r, all_present(2), params(AsofDirection::Nearest))), "1");
  // The extremes of int64 measure their distance without overflow.
  const std::int64_t lo = std::numeric_limits<std::int64_t>::min() + 1, hi = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(shown(asof_match_ints(std::vector<std::int64_t>{hi}, all_present(1), std::vector<std::int64_t>{lo},
                                  all_present(1), params(AsofDirection::Backward, true, 1e300))),
            "0");
  EXPECT_EQ(shown(asof_match_ints(std::vector<std::int64_t>{hi}, all_present(1), std::vector<std::int64_t>{lo},
                                  all_present(1), params(AsofDirection::Backward, true, 1e18))),
            "-");
}

TEST(AsofMatch, InstantsSkipNatAndCheckOrder) {
  const auto all = columnar::validity_new_all_valid(0);
  const auto p0 = params(AsofDirection::Nearest, true, 0.0);
  EXPECT_EQ(shown(asof_match_instants(std::vector<std::int64_t>{100}, all, true, std::vector<std::int64_t>{101}, all,
                                      true, "t", p0)),
            "-");
  EXPECT_EQ(shown(asof_match_instants(std::vector<std::int64_t>{100}, all, true, std::vector<std::int64_t>{100}, all,
                                      true, "t", p0)),
            "0");
  EXPECT_EQ(shown(asof_match_instants(std::vector<std::int64_t>{kNaT, 7}, all, true,
                                      std::vector<std::int64_t>{5, kNaT, 6}, all, true, "t",
                                      params(AsofDirection::Backward))),
            "-,2");
  EXPECT_EQ(frame::testing::rejection_of([&] {
              asof_match_instants(std::vector<std::int64_t>{1, 2}, all, true, std::vector<std::int64_t>{10, 5}, all,
                                  true, "t", params(AsofDirection::Backward));
            }),
            "merge_asof: right column 't' must be sorted");
  EXPECT_EQ(frame::testing::rejection_of([&] {
              asof_match_instants(std::vector<std::int64_t>{3, 2}, all, true, std::vector<std::int64_t>{10, 5}, all,
                                  true, "t", params(AsofDirection::Backward));
            }),
            "merge_asof: left column 't' must be sorted");
}

}  // namespace
}  // namespace qv::join::asof_match_test_local

namespace qv::join::asof_match_test_local {
namespace {

// One left key against all right keys by brute force: the reference every split of the
// left rows over workers must agree with.
MatchVector brute_force(const std::vector<std::int64_t>& left, const std::vector<std::int64_t>& right,
                        const AsofMatchParams& p) {
  MatchVector out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::optional<std::size_t> best;
    std::uint64_t best_d = 0;
    for (std::size_t j = 0; j < right.size(); ++j) {
      const std::int64_t l = left[i], r = right[j];
      if (!p.allow_exact_matches && l == r) continue;
      if (p.direction == AsofDirection::Backward && r > l) continue;
      if (p.direction == AsofDirection::Forward && r < l) continue;
      const std::uint64_t d = l >= r ? static_cast<std::uint64_t>(l - r) : static_cast<std::uint64_t>(r - l);
      // Ties: backward keeps the last row, forward the first, nearest prefers backward.
      const bool better = !best || d < best_d || (d == best_d && p.direction == AsofDirection::Backward) ||
                          (d == best_d && p.direction == AsofDirection::Nearest && r <= l);
      if (better) {
        best = j;
        best_d = d;
      }
    }
    if (best && (!p.tolerance_present || static_cast<double>(best_d) <= p.tolerance)) out[i] = *best;
  }
  return out;
}

TEST(AsofMatch, ManyRowsOverWorkersMatchBruteForce) {
  std::mt19937_64 rng(9);
  std::vector<std::int64_t> left(60'000), right(64);
  for (auto& v : left) v = static_cast<std::int64_t>(rng() % 100'000);
  for (auto& v : right) v = static_cast<std::int64_t>(rng() % 100'000);
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  right.erase(std::unique(right.begin(), right.end()), right.end());
  std::vector<double> lf(left.begin(), left.end()), rf(right.begin(), right.end());
  for (const auto d : {AsofDirection::Backward, AsofDirection::Forward, AsofDirection::Nearest})
    for (const bool exact : {true, false})
      for (const std::optional<double> tol : {std::optional<double>{}, std::optional<double>{40.0}}) {
        const auto p = params(d, exact, tol);
        const std::string want = shown(brute_force(left, right, p));
        EXPECT_EQ(shown(asof_match_values(lf, rf, p)), want) << static_cast<int>(d) << exact << tol.has_value();
        EXPECT_EQ(shown(asof_match_ints(left, all_present(left.size()), right, all_present(right.size()), p)), want);
      }
}

}  // namespace
}  // namespace qv::join::asof_match_test_local
