// Groups of a categorical key from its 32-bit codes: one group per distinct category
// key that rows use, numbered by first row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "types/scalar.h"

namespace qv::frame {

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
