// As-of matching of two ascending key sequences: for every left key at most one right
// row, by direction, exactness and tolerance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/validity.h"
#include "join/asof_request.h"
#include "join/join_keys.h"

namespace qv::join {

struct AsofMatchParams {
  AsofDirection direction = AsofDirection::Backward;
  bool allow_exact_matches = true;
  bool tolerance_present = false;
  double tolerance = 0.0;
};

// Float keys, NaN meaning no key. Both sequences ascending once NaN is left out.
MatchVector asof_match_values(std::span<const double> left, std::span<const double> right,
                                  const AsofMatchParams& params);

// Exact integer keys with their presence flags (1 = key); compared and measured exactly.
MatchVector asof_match_ints(std::span<const std::int64_t> left, std::span<const std::uint8_t> left_has,
                                std::span<const std::int64_t> right, std::span<const std::uint8_t> right_has,
                                const AsofMatchParams& params);

// Either form of AsofKeys; both sides must have the same form.
MatchVector asof_match_keys(const AsofKeys& left, const AsofKeys& right, const AsofMatchParams& params);

// Datetime64 nanoseconds; invalid rows and NaT have no key. Checks sortedness itself.
MatchVector asof_match_instants(std::span<const std::int64_t> left, const columnar::ValidityMask& left_validity,
                                    bool left_all_valid, std::span<const std::int64_t> right,
                                    const columnar::ValidityMask& right_validity, bool right_all_valid,
                                    std::string_view key, const AsofMatchParams& params);

}  // namespace qv::join
