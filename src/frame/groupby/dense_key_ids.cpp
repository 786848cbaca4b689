#include "frame/groupby/dense_key_ids.h"

#include <algorithm>
#include <limits>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace dense_key_ids_local {

constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();

// Writes the ids of rows [start, end) and returns the first row of each slot in them.
template <class Id>
std::vector<std::uint64_t> code_range(std::span<const std::int64_t> keys, std::uint64_t base, std::uint64_t span,
                                      Id* ids, std::uint64_t start, std::uint64_t end) {
  std::vector<std::uint64_t> first(span, kAbsent);
  for (std::uint64_t r = start; r < end; ++r) {
    const std::uint64_t s = static_cast<std::uint64_t>(keys[r]) - base;
    QV_CHECK(s < span, "dense key value outside its span");
    ids[r] = static_cast<Id>(s);
    if (first[s] == kAbsent) first[s] = r;
  }
  return first;
}

template <class Id>
std::vector<std::uint64_t> code_rows(std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span,
                                     Id* ids) {
  const auto base = static_cast<std::uint64_t>(minimum);
  const std::uint64_t rows = keys.size();
  const columnar::RowRangePlan plan = columnar::row_range_plan(rows);
  std::uint64_t tables = 0;
  // Per-range first-row tables pay off only while they are small beside the rows.
  const bool parallel = plan.workers >= 2 && !__builtin_mul_overflow(span, plan.workers, &tables) && tables <= rows;
  if (!parallel) return code_range(keys, base, span, ids, 0, rows);
  std::vector<std::vector<std::uint64_t>> firsts = columnar::par_row_ranges_scope(
      rows, plan.step,
      [&](std::uint64_t start, std::uint64_t end) { return code_range(keys, base, span, ids, start, end); },
      columnar::fan_out_text::kDenseAggregate);
  // Ranges in row order: the first range holding a slot has its first row.
  std::vector<std::uint64_t> first = std::move(firsts.front());
  for (std::size_t r = 1; r < firsts.size(); ++r) {
    for (std::uint64_t s = 0; s < span; ++s)
      if (first[s] == kAbsent) first[s] = firsts[r][s];
  }
  return first;
}

}  // namespace dense_key_ids_local
}  // namespace

DenseKeyIds dense_int_key_ids(std::span<const std::int64_t> keys, std::int64_t minimum, std::uint64_t span,
                              bool sort) {
  using namespace dense_key_ids_local;
  DenseKeyIds out;
  const std::uint64_t rows = keys.size();
  std::vector<std::uint64_t> first;
  if (span <= 0x10000) {
    out.u16 = std::make_unique_for_overwrite<std::uint16_t[]>(rows);
    first = code_rows(keys, minimum, span, out.u16.get());
    out.ids.u16 = std::span<const std::uint16_t>(out.u16.get(), rows);
  } else if (span <= (std::uint64_t{1} << 32)) {
    out.u32 = std::make_unique_for_overwrite<std::uint32_t[]>(rows);
    first = code_rows(keys, minimum, span, out.u32.get());
    out.ids.u32 = std::span<const std::uint32_t>(out.u32.get(), rows);
  } else {
    out.u64 = std::make_unique_for_overwrite<std::uint64_t[]>(rows);
    first = code_rows(keys, minimum, span, out.u64.get());
    out.ids.u64 = std::span<const std::uint64_t>(out.u64.get(), rows);
  }
  for (std::uint64_t s = 0; s < span; ++s)
    if (first[s] != kAbsent) out.order.push_back(s);
  // First rows are distinct, so any sort by them is the stable one.
  if (!sort) {
    std::sort(out.order.begin(), out.order.end(),
              [&](std::uint64_t a, std::uint64_t b) { return first[a] < first[b]; });
  }
  return out;
}

}  // namespace qv::frame
