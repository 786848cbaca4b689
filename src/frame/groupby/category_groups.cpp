#include "frame/groupby/category_groups.h"

#include <absl/container/flat_hash_map.h>

#include <limits>

#include "types/error.h"

namespace qv::frame {

namespace {
namespace category_groups_local {
constexpr std::uint64_t kUnassigned = std::numeric_limits<std::uint64_t>::max();
}  // namespace category_groups_local
}  // namespace

CategoryGroups factorize_category_codes(std::span<const std::int32_t> codes, std::span<const types::Scalar> categories) {
  using category_groups_local::kUnassigned;
  CategoryGroups out;
  if (categories.empty()) return out;
  out.category_group.assign(categories.size(), kUnassigned);
  absl::flat_hash_map<types::ScalarKey, std::uint64_t, types::ScalarKeyHash> group_of;
  std::uint64_t remaining = categories.size();
  for (const std::int32_t code : codes) {
    if (code < 0) continue;
    const auto c = static_cast<std::size_t>(code);
    // Codes index the category list; one past it is a broken column.
    QV_CHECK(c < out.category_group.size(), "index out of bounds");
    std::uint64_t& slot = out.category_group[c];
    if (slot != kUnassigned) continue;
    const types::ScalarKey key = types::scalar_key(categories[c]);
    auto [it, fresh] = group_of.try_emplace(key, out.group_category.size());
    if (fresh) out.group_category.push_back(c);
    slot = it->second;
    if (--remaining == 0) break;
  }
  return out;
}

CategoryGroupRows group_rows_by_category_codes(std::span<const std::int32_t> codes,
                                               std::span<const types::Scalar> categories) {
  CategoryGroupRows out;
  out.groups = factorize_category_codes(codes, categories);
  const auto& group_of = out.groups.category_group;
  std::vector<std::uint64_t> counts(out.groups.group_category.size(), 0);
  for (const std::int32_t code : codes) {
    if (code < 0) continue;
    const auto c = static_cast<std::size_t>(code);
    QV_CHECK(c < group_of.size(), "index out of bounds");
    ++counts[group_of[c]];
  }
  out.rows.resize(counts.size());
  for (std::size_t g = 0; g < counts.size(); ++g) out.rows[g].reserve(counts[g]);
  for (std::uint64_t row = 0; row < codes.size(); ++row)
    if (codes[row] >= 0) out.rows[group_of[static_cast<std::size_t>(codes[row])]].push_back(row);
  return out;
}

}  // namespace qv::frame
