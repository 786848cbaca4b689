#include "index/sort_order.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "columnar/sort/position_sort.h"
#include "index/index_errors.h"
#include "index/set_ops.h"

namespace qv::index {

namespace {

std::vector<std::uint64_t> identity_positions(std::uint64_t n) {
  check_index_output_size(n, sizeof(std::uint64_t));
  std::vector<std::uint64_t> out(n);
  std::iota(out.begin(), out.end(), std::uint64_t{0});
  return out;
}

std::vector<std::uint64_t> reversed_positions(std::uint64_t n) {
  std::vector<std::uint64_t> out = identity_positions(n);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::uint64_t> positions_by_values(std::span<const std::int64_t> values) {
  std::vector<std::uint64_t> out = identity_positions(values.size());
  columnar::sort_positions_by_i64(out, values);
  return out;
}

}  // namespace

std::vector<std::uint64_t> index_sort_values(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (const auto* unit = labels.source_as<UnitRangeSource>()) return identity_positions(unit->len);
  if (const auto* affine = labels.source_as<AffineRangeSource>())
    return affine->len >= 2 && affine->step < 1 ? reversed_positions(affine->len) : identity_positions(affine->len);
  // A datetime range is an arithmetic run of raw values: its order is its direction.
  if (const auto* dt = labels.source_as<DatetimeRangeSource>())
    return dt->len >= 2 && dt->step < 0 ? reversed_positions(dt->len) : identity_positions(dt->len);
  if (const SharedI64 values = index_int64_values(index)) return positions_by_values(*values);
  const std::span<const IndexLabel> v = index_values_slice(index);
  for (const bool datetime : {true, false})
    if (const std::optional<std::vector<std::int64_t>> ns = label_run_ns_values(v, datetime))
      return positions_by_values(*ns);
  std::vector<std::uint64_t> out = identity_positions(v.size());
  const IndexLabel* base = v.data();
  columnar::stable_sort_positions(
      out, [base](std::uint64_t a, std::uint64_t b) { return types::label_cmp(base[a], base[b]) < 0; });
  return out;
}

}  // namespace qv::index
