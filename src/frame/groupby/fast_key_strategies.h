// The fast strategies of group_frame_by_keys: direct tables, typed maps and category
// codes. Each gives exactly the GroupKeys of the general strategy, or declines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/groupby/group_keys.h"
#include "types/scalar.h"

namespace qv::frame {

// The GroupKeys of a fast strategy (already sorted when the grouping sorts), or none
// when no strategy applies.
std::optional<GroupKeys> fast_group_frame_by_keys(const FrameGrouping& grouping);

// Category codes -> groups, numbered by first row; equal category keys share a group.
struct CategoryGroups {
  std::vector<std::uint64_t> category_group;  // per category; UINT64_MAX when unused
  std::vector<std::uint64_t> group_category;  // per group: its first category
};
CategoryGroups factorize_category_codes(std::span<const std::int32_t> codes, std::span<const types::Scalar> categories);

// factorize_category_codes plus each group's rows in row order (negative codes skipped).
struct CategoryGroupRows {
  CategoryGroups groups;
  std::vector<std::vector<std::uint64_t>> rows;
};
CategoryGroupRows group_rows_by_category_codes(std::span<const std::int32_t> codes,
                                               std::span<const types::Scalar> categories);

}  // namespace qv::frame
