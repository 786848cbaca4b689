#include "frame/binary/alignment.h"

#include <algorithm>
#include <numeric>

#include "frame/model/series.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/set_ops.h"

namespace qv::frame {

namespace {
namespace alignment_local {

index::PositionVec iota_positions(std::uint64_t n) {
  index::PositionVec out(n);
  std::iota(out.begin(), out.end(), std::int64_t{0});
  return out;
}

// The first and last label of a unit-step Int64 run, read without materialising.
struct UnitRun {
  std::int64_t first;
  std::int64_t last;
};

std::optional<UnitRun> unit_run_of(const Index& index) {
  const index::IndexLabels& labels = index.labels();
  if (const auto* unit = labels.source_as<index::UnitRangeSource>()) {
    __int128 last = static_cast<__int128>(unit->start) + static_cast<__int128>(unit->len) - 1;
    if (last < INT64_MIN || last > INT64_MAX) return std::nullopt;
    return UnitRun{unit->start, static_cast<std::int64_t>(last)};
  }
  const std::uint64_t n = labels.len();
  if (n == 0) return std::nullopt;
  const types::IndexLabel first = labels.label_at(0);
  const types::IndexLabel last = labels.label_at(n - 1);
  if (!first.is(index::IndexLabelKind::Int64) || !last.is(index::IndexLabelKind::Int64)) return std::nullopt;
  // The caller knows the labels strictly increase, so first..last with n labels is the
  // whole run exactly when the count matches.
  const __int128 count = static_cast<__int128>(last.as_int64()) - first.as_int64() + 1;
  if (count != static_cast<__int128>(n)) return std::nullopt;
  return UnitRun{first.as_int64(), last.as_int64()};
}

}  // namespace alignment_local
}  // namespace

std::optional<index::LabelName> alignment_result_name(const Index& left, const Index& right) {
  return index::index_shared_name(left, right);
}

index::LabelPositionsMultimap label_positions_map(const Index& index) {
  return index::LabelPositionsMultimap(index::index_values_slice(index));
}

IndexAlignment identity_alignment(const Index& left, const Index& right) {
  const std::uint64_t n = index::index_len(left);
  index::check_index_output_size(n, 2 * sizeof(std::int64_t));
  index::PositionVec positions = alignment_local::iota_positions(n);
  index::PositionVec copy = positions;
  return IndexAlignment{index_with_name(left, alignment_result_name(left, right)), std::move(positions),
                        std::move(copy)};
}

IndexAlignment align_with_duplicates(const Index& left, const Index& right) {
  // The index library's outer join of non-unique indexes walks exactly this order:
  // each left row once per matching right row (right rows ascending), then the
  // right-only rows in right order.
  IndexAlignment out = index::index_align_nonunique(left, right, index::JoinHow::Outer);
  out.joined.set_name(alignment_result_name(left, right));
  return out;
}

IndexAlignment align_for_binary_op(const Index& left, const Index& right) {
  const bool left_repeats = index::index_has_duplicates(left);
  if (left_repeats && index::index_equals(left, right)) return identity_alignment(left, right);
  if (left_repeats || index::index_has_duplicates(right)) return align_with_duplicates(left, right);
  // Equal unique indexes keep the left labels in order with identity positions; a copy
  // of the left index gives exactly that without rebuilding its labels.
  if (index::index_equals(left, right)) return identity_alignment(left, right);
  return align_outer_union(left, right);
}

IndexAlignment align_exact_order(const Index& left, const Index& right) {
  const bool left_repeats = index::index_has_duplicates(left);
  if (left_repeats && index::index_equals(left, right)) return identity_alignment(left, right);
  if (!left_repeats && !index::index_has_duplicates(right)) {
    // Left labels in order, then the right-only labels in right order.
    IndexAlignment out = index::index_align_outer_unique(left, right);
    out.joined.set_name(alignment_result_name(left, right));
    return out;
  }
  return align_with_duplicates(left, right);
}

IndexAlignment align_index_pair(const Index& left, const Index& right) { return align_exact_order(left, right); }

std::optional<UnitRangePlan> unit_range_gate(const Index& left, const Index& right) {
  if (index::index_has_duplicates(left) || index::index_has_duplicates(right)) return std::nullopt;
  if (!index::index_is_strictly_increasing(left) || !index::index_is_strictly_increasing(right)) return std::nullopt;
  const std::optional<alignment_local::UnitRun> l = alignment_local::unit_run_of(left);
  if (!l) return std::nullopt;
  const std::optional<alignment_local::UnitRun> r = alignment_local::unit_run_of(right);
  if (!r) return std::nullopt;
  // Wide arithmetic: the differences of two 64-bit labels need 65 bits.
  const __int128 a = l->first, b = l->last, c = r->first, d = r->last;
  const bool joins = b >= c ? (d >= a || a - d <= 1) : c - b <= 1;
  if (!joins) return std::nullopt;
  const std::int64_t first = std::min(l->first, r->first);
  const std::int64_t last = std::max(l->last, r->last);
  const __int128 count = static_cast<__int128>(last) - first + 1;
  if (count > INT64_MAX) return std::nullopt;
  return UnitRangePlan{l->first, l->last, r->first, r->last, first, last, static_cast<std::int64_t>(count)};
}

}  // namespace qv::frame
