#include "index/multi_sort.h"

#include <bit>
#include <numeric>

#include "columnar/sort/position_sort.h"
#include "columnar/sort/radix_sort.h"
#include "types/error.h"

namespace qv::index {

namespace {

using types::label_cmp;

int row_cmp(const Levels& levels, std::uint64_t a, std::uint64_t b) {
  for (const LabelVec& level : levels) {
    const int c = label_cmp(level[a], level[b]);
    if (c != 0) return c;
  }
  return 0;
}

// Each row's rank tuple as one mixed-radix number, level 0 most significant; none
// when the product of the per-level distinct counts passes 64 bits. `product` gets
// that product.
std::optional<std::vector<std::uint64_t>> rank_keys(const Levels& levels, std::uint64_t& product) {
  const std::uint64_t h = levels[0].size();
  std::vector<std::uint64_t> keys(h, 0);
  product = 1;
  for (const LabelVec& level : levels) {
    const std::span<const IndexLabel> arrays[] = {level};
    auto numbering = number_labels(arrays, std::uint64_t{1} << 32);
    if (!numbering) return std::nullopt;
    const std::vector<const IndexLabel*>& distinct = numbering->distinct;
    const std::uint64_t m = distinct.size();
    if (__builtin_mul_overflow(product, m, &product)) return std::nullopt;

    std::vector<std::uint64_t> order(m);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    columnar::stable_sort_positions(
        order, [&](std::uint64_t x, std::uint64_t y) { return label_cmp(*distinct[x], *distinct[y]) < 0; });
    // Labels the order cannot tell apart share a rank, as the direct comparison sees them.
    std::vector<std::uint64_t> rank(m, 0);
    for (std::uint64_t k = 1; k < m; ++k) {
      const bool tie = label_cmp(*distinct[order[k - 1]], *distinct[order[k]]) == 0;
      rank[order[k]] = tie ? rank[order[k - 1]] : k;
    }
    const std::vector<std::uint32_t>& codes = numbering->codes[0];
    for (std::uint64_t r = 0; r < h; ++r) keys[r] = keys[r] * m + rank[codes[r]];
  }
  return keys;
}

bool monotonic(const MultiIndex& mi, int forbidden) {
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  for (std::uint64_t r = 1; r < h; ++r) {
    if (row_cmp(mi.levels, r - 1, r) == forbidden) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint64_t> multiindex_sort_order(const MultiIndex& mi) {
  if (mi.levels.empty()) return {};
  multiindex_check_levels(mi);
  const std::uint64_t h = multiindex_height(mi);
  std::vector<std::uint64_t> perm(h);
  std::iota(perm.begin(), perm.end(), std::uint64_t{0});
  std::uint64_t product = 0;
  if (auto keys = rank_keys(mi.levels, product)) {
    const auto bits = static_cast<unsigned>(std::bit_width(product == 0 ? 0 : product - 1));
    if (bits == 0) return perm;  // every key is 0
    std::vector<std::uint64_t> scratch(h);
    const std::span<const std::uint64_t> columns[] = {*keys};
    columnar::radix_sort_positions(perm, scratch, columns, bits, true);
    return perm;
  }
  columnar::stable_sort_positions(perm,
                                  [&](std::uint64_t a, std::uint64_t b) { return row_cmp(mi.levels, a, b) < 0; });
  return perm;
}

MultiIndex multiindex_sort_values(const MultiIndex& mi) { return multiindex_sortlevel(mi).first; }

std::pair<MultiIndex, std::vector<std::uint64_t>> multiindex_sortlevel(const MultiIndex& mi) {
  std::vector<std::uint64_t> perm = multiindex_sort_order(mi);
  MultiIndex sorted = multiindex_select_rows(mi, perm);
  return {std::move(sorted), std::move(perm)};
}

bool multiindex_is_monotonic_increasing(const MultiIndex& mi) { return monotonic(mi, 1); }

bool multiindex_is_monotonic_decreasing(const MultiIndex& mi) { return monotonic(mi, -1); }

}  // namespace qv::index
