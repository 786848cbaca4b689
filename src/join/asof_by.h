// As-of matching within `by` groups: every row gets a group id from its `by` values,
// and each group present on both sides is matched on its own rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "join/asof_match.h"
#include "join/asof_request.h"

namespace qv::join {

// Looks every `by` name up in the left frame, then the right, then checks both columns'
// values can be join keys; the first failure ends the call.
void check_asof_by_columns(const frame::DataFrame& left, const frame::DataFrame& right,
                           const std::vector<std::string>& by);

// Per row, the diagnostic texts of its `by` values in `by` order.
std::vector<std::vector<std::string>> row_key_texts(const frame::DataFrame& frame, const std::vector<std::string>& by);

// Left ids first, numbered in row order from 0, then the right rows through the same
// dictionary: equal `by` values on both sides share an id.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> asof_group_ids(const frame::DataFrame& left,
                                                                                 const frame::DataFrame& right,
                                                                                 const std::vector<std::string>& by);

// The keys of the listed rows, in list order.
AsofKeys keys_at_positions(const AsofKeys& keys, const std::vector<std::uint64_t>& rows);

// One match vector over the left rows; a group without right rows stays unmatched.
MatchVector asof_match_groups(const AsofKeys& left, const AsofKeys& right,
                                  const std::vector<std::uint32_t>& left_ids,
                                  const std::vector<std::uint32_t>& right_ids, const AsofMatchParams& params);

// Every step of an as-of merge before its output: the `by` checks, the key lookups and
// checks, the key sequences and the matching (by groups when `by` is present, even empty).
MatchVector asof_match_frames(const frame::DataFrame& left, const frame::DataFrame& right, std::string_view key,
                                  AsofDirection direction, const AsofOptions& options);

}  // namespace qv::join
