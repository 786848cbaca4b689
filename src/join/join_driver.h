// The join driver: checks a merge request, pairs the rows of both frames in the row
// order of the join kind and hands the pairs to the output assembly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "join/join_keys.h"
#include "join/key_tuples.h"
#include "join/merge_request.h"

namespace qv::join {

using frame::DataFrame;

// The key columns in key order. Refuses a missing name with "{side} DataFrame missing
// key column '{name}'" and a refused key kind with the key check's message; a name
// refers to the first column of that name.
std::vector<Column> resolve_key_columns(const DataFrame& frame, std::span<const std::string> names,
                                        const char* side);

// Left rows against the right key tuples, in the row order of the join kind; sorted by
// key when `sort` is set (Outer always sorts).
JoinPairs hash_join_pairs(MergeHow how, const KeyTuples& left, const KeyTuples& right, bool sort);

// Every left row with every right row, left-major. A row count past 64 bits or pairs
// that cannot be allocated are the capacity error "merge output row count overflowed".
JoinPairs cross_join_pairs(std::uint64_t left_rows, std::uint64_t right_rows);

// Merges two frames whose non-key labels are unique within each frame. The request's
// key lists, kind and options are the request; the inputs are never changed.
DataFrame hash_merge(const DataFrame& left, const DataFrame& right, const MergeRequest& request);

}  // namespace qv::join
