// The output frame of a merge from its row pairs: a fresh default row index, the left
// columns in left order (shared keys once, coalesced), then the right columns without
// the shared keys, then the indicator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "join/int_key_join.h"
#include "join/join_keys.h"
#include "join/merge_output.h"
#include "join/merge_request.h"

namespace qv::join {

using frame::DataFrame;

struct PlainPositions {
  std::vector<std::uint64_t> left;
  std::vector<std::uint64_t> right;
};

std::string suffixed_name(const std::string& name, const std::optional<std::string>& suffix);

// "merge indicator column '{}' conflicts with an existing column" when the name is an
// input column of either side or already in the output.
void check_indicator_conflict(const std::string& name, std::span<const std::string> left_names,
                              std::span<const std::string> right_names, const OutputColumns& out);

// Pairs with every side present as plain positions; an absent entry is an internal fault.
PlainPositions all_present_positions(const JoinPairs& pairs);

// `all_present` says the caller knows no position is absent (inner pairs); otherwise
// the pairs are scanned for it.
DataFrame assemble_merge_output(const DataFrame& left, const DataFrame& right, std::span<const std::string> left_on,
                                std::span<const std::string> right_on, const SuffixPair& suffixes,
                                const std::optional<std::string>& indicator, const JoinPairs& pairs,
                                bool all_present = false);

// The rows of an inner or left join on compact row numbers, every left row present.
DataFrame assemble_compact_output(const DataFrame& left, const DataFrame& right, std::span<const std::string> left_on,
                                  std::span<const std::string> right_on, const SuffixPair& suffixes,
                                  const std::optional<std::string>& indicator, const CompactPairs& pairs);

// Every left row against every right row, left-major; no keys are shared.
DataFrame assemble_cross_output(const DataFrame& left, const DataFrame& right, const SuffixPair& suffixes,
                                const std::optional<std::string>& indicator, const PlainPositions& positions);

// One output row per driving row, in that side's order.
DataFrame assemble_left_from_matches(const DataFrame& left, const DataFrame& right,
                                     std::span<const std::string> left_on, std::span<const std::string> right_on,
                                     const SuffixPair& suffixes, const MatchVector& matches);
DataFrame assemble_right_from_matches(const DataFrame& left, const DataFrame& right,
                                      std::span<const std::string> left_on, std::span<const std::string> right_on,
                                      const SuffixPair& suffixes, const MatchVector& matches);
// Rows in the order of the pairs.
DataFrame assemble_left_from_pairs(const DataFrame& left, const DataFrame& right,
                                   std::span<const std::string> left_on, std::span<const std::string> right_on,
                                   const SuffixPair& suffixes, const JoinPairs& pairs);
DataFrame assemble_right_from_pairs(const DataFrame& left, const DataFrame& right,
                                    std::span<const std::string> left_on, std::span<const std::string> right_on,
                                    const SuffixPair& suffixes, const JoinPairs& pairs);
DataFrame assemble_outer_from_pairs(const DataFrame& left, const DataFrame& right,
                                    std::span<const std::string> left_on, std::span<const std::string> right_on,
                                    const SuffixPair& suffixes, const JoinPairs& pairs);

}  // namespace qv::join
