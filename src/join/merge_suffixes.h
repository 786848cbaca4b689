// Suffixes that tell overlapping column names apart, and the indicator column that says
// which input each output row came from.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "join/join_keys.h"
#include "join/merge_request.h"

namespace qv::join {

// Refuses a non-empty overlap when neither suffix is usable (present and non-empty):
// "columns overlap but no suffix specified: a, b". The overlap comes sorted by bytes.
void check_overlap_suffixes(std::span<const std::string> overlap, const SuffixPair& suffixes);

// The names both sides carry that are not shared keys, sorted ascending by bytes.
std::vector<std::string> overlap_names(std::span<const std::string> left_names,
                                       std::span<const std::string> right_names,
                                       std::span<const std::string> shared_keys);

// Checks the overlap, then refuses suffixed names that collide with another name of the
// same side ("Passing 'suffixes' which cause duplicate columns {'a_x'} is not allowed.").
// Names that already repeat in the input are not blamed on the suffixes.
void check_suffix_duplicates(std::span<const std::string> left_names, std::span<const std::string> right_names,
                             std::span<const std::string> shared_keys, const SuffixPair& suffixes);

// Categorical "left_only" / "right_only" / "both" per output row (categories in that
// order, not ordered); a row with neither side is missing.
Column build_indicator_column(std::span<const OptPosition> left, std::span<const OptPosition> right);
// The same for rows whose left side is always present: "both" unless the right row is kNoRow.
Column build_indicator_column_of_left_rows(std::span<const std::uint64_t> right_rows);

}  // namespace qv::join
