#include "index/index_slice.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "index/index_internal.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "types/error.h"

namespace qv::index {

namespace {

using i128 = __int128;


// The label source of positions [s, e) (k = e - s), taking the first rule that fits;
// a rule whose arithmetic overflows is skipped.
IndexLabels slice_source(const IndexLabels& labels, std::uint64_t s, std::uint64_t e) {
  const std::uint64_t k = e - s;
  if (const auto* unit = labels.source_as<UnitRangeSource>()) {
    const i128 first = static_cast<i128>(unit->start) + s;
    // An empty range may start anywhere; keep the source's start when s runs past it.
    if (k == 0) return *affine_int64_run_storage(AffineRun{fits_i64(first) ? static_cast<std::int64_t>(first) : unit->start, 1, 0});
    if (fits_i64(first + k - 1))
      if (auto out = affine_int64_run_storage(AffineRun{static_cast<std::int64_t>(first), 1, k})) return *std::move(out);
  } else if (const auto* affine = labels.source_as<AffineRangeSource>()) {
    const i128 first = static_cast<i128>(affine->start) + static_cast<i128>(affine->step) * s;
    if (k == 0)
      return *affine_int64_run_storage(
          AffineRun{fits_i64(first) ? static_cast<std::int64_t>(first) : affine->start, affine->step, 0});
    if (fits_i64(first))
      if (auto out = affine_int64_run_storage(AffineRun{static_cast<std::int64_t>(first), affine->step, k}))
        return *std::move(out);
  } else if (const auto* two = labels.source_as<TwoRunSource>()) {
    const auto run_from = [&](const AffineRun& run, std::uint64_t at) -> std::optional<IndexLabels> {
      const i128 first = static_cast<i128>(run.start) + static_cast<i128>(run.step) * at;
      if (!fits_i64(first)) return std::nullopt;
      return affine_int64_run_storage(AffineRun{static_cast<std::int64_t>(first), run.step, k});
    };
    std::optional<IndexLabels> out;
    if (k == 0) {
      out = affine_int64_run_storage(AffineRun{two->first.start, two->first.step, 0});
    } else if (e <= two->first.len) {
      out = run_from(two->first, s);
    } else if (s >= two->first.len) {
      out = run_from(two->second, s - two->first.len);
    }
    if (out) return *std::move(out);
  } else if (const auto* strided = labels.source_as<StridedViewSource>()) {
    std::uint64_t skip = 0;
    std::uint64_t offset = 0;
    if (!__builtin_mul_overflow(s, strided->stride, &skip) && !__builtin_add_overflow(strided->offset, skip, &offset))
      if (auto out = strided_view_storage(strided->values, offset, strided->stride, k)) return *std::move(out);
  }
  if (const std::optional<SharedI64> typed = labels.int64_values_if_built(); typed && *typed)
    if (auto out = strided_view_storage(*typed, s, 1, k)) return *std::move(out);
  if (const auto* dt = labels.source_as<DatetimeRangeSource>()) {
    const i128 first = static_cast<i128>(dt->start) + static_cast<i128>(dt->step) * s;
    const i128 start = k == 0 && !fits_i64(first) ? dt->start : first;
    if (fits_i64(start) && (k < 2 || dt->step != 0) && k <= static_cast<std::uint64_t>(INT64_MAX))
      if (auto out = datetime_range_storage(static_cast<std::int64_t>(start), dt->step, static_cast<std::int64_t>(k)))
        return *std::move(out);
  }
  if (const auto* view = labels.source_as<SliceViewSource>()) {
    std::uint64_t end = 0;
    if (!__builtin_add_overflow(view->offset, e, &end) && end <= view->labels->size())
      if (auto out = slice_view_storage(view->labels, view->offset + s, k)) return *std::move(out);
  }
  if (const SharedLabels built = labels.materialised_if_built())
    if (auto out = slice_view_storage(built, s, k)) return *std::move(out);
  const std::span<const IndexLabel> all = labels.values();
  return IndexLabels::from_labels(LabelVec(all.begin() + static_cast<std::ptrdiff_t>(s),
                                           all.begin() + static_cast<std::ptrdiff_t>(e)));
}

}  // namespace

Index index_position_slice(const Index& index, std::uint64_t start, std::uint64_t count) {
  const std::uint64_t n = index_len(index);
  const std::uint64_t s = std::min(start, n);
  // Ranges can hold more than 2^63 labels, so s is not assumed signed: the arithmetic
  // below runs in 128 bits.
  std::uint64_t end = 0;
  if (__builtin_add_overflow(s, count, &end)) end = UINT64_MAX;
  const std::uint64_t e = std::min(n, end);
  const std::uint64_t k = e - s;

  Index out = index_inherit_metadata(index, Index(slice_source(index.labels(), s, e)));
  out.set_freq(index.freq());
  if (index.stored_range_span()) {
    if (const std::optional<RangeSpan> span = index.range_span()) {
      const i128 first = static_cast<i128>(span->start) + static_cast<i128>(s) * span->step;
      const i128 stop = static_cast<i128>(span->start) + (static_cast<i128>(s) + k) * span->step;
      if (fits_i64(first) && fits_i64(stop))
        out.set_range_span(RangeSpan{static_cast<std::int64_t>(first), static_cast<std::int64_t>(stop), span->step});
    }
  }
  if (const std::shared_ptr<const MultiIndex>& mi = index.row_multiindex()) {
    check_index_output_size(k, sizeof(std::uint64_t));
    std::vector<std::uint64_t> rows(k);
    std::iota(rows.begin(), rows.end(), s);
    std::optional<MultiIndex> taken;
    try {
      taken = multiindex_take(*mi, rows);
    } catch (const IndexEngineError&) {
      // Rows the record does not have: the slice carries no row MultiIndex.
    }
    if (taken) out = index_replace_row_multiindex(std::move(out), *std::move(taken));
  }
  return out;
}

Index index_replace_row_multiindex(Index index, MultiIndex mi) {
  index.set_row_multiindex(std::make_shared<const MultiIndex>(std::move(mi)));
  return index;
}

}  // namespace qv::index
