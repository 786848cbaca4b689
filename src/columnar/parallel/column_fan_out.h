// Claim fan-outs: a fixed number of workers take items (columns, column pairs, groups)
// one at a time, or a block at a time, from a shared counter.
//
// Results travel in per-worker lists of (item index, result), are joined in start order
// and placed by item index, so the output never depends on timing. Callers pass a
// ColumnFanOut that fixes the size gate and the failure texts of their area.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"

namespace qv::columnar {

template <class R>
using ClaimedList = std::vector<std::pair<std::uint64_t, R>>;

template <class Work>
using ItemResult = std::remove_cvref_t<std::invoke_result_t<const Work&, std::uint64_t>>;

// A per-item result that may be the item's engine error, for the fan-outs whose
// workers never fail and report the lowest failing item instead.
template <class R>
struct Fallible {
  std::optional<R> value;
  std::exception_ptr error;
};

template <class Fn>
auto catch_engine_error(const Fn& fn) -> Fallible<std::invoke_result_t<const Fn&>> {
  try {
    return {fn(), nullptr};
  } catch (const qv::Error&) {
    return {std::nullopt, std::current_exception()};
  }
}

enum class OnWorkerFailure : std::uint8_t {
  Panic,   // the area-text panic
  Reject,  // engine errors pass through; any other failure is CompatibilityRejected(area)
  Skip,    // the worker's items stay unfilled; the slot check reports them
};

// How one calling area fans its columns out.
struct ColumnFanOut {
  std::string_view area;
  std::string_view check;  // panic text for a slot no result reached
  OnWorkerFailure on_failure;
  std::uint64_t cell_threshold = 16384;  // columns x rows from which threads pay off
  std::uint64_t max_workers = std::numeric_limits<std::uint64_t>::max();

  constexpr ColumnFanOut with_threshold(std::uint64_t cells) const {
    ColumnFanOut copy = *this;
    copy.cell_threshold = cells;
    return copy;
  }
};

namespace column_fan_out {
using OF = OnWorkerFailure;
namespace t = fan_out_text;
// Column-wise frame operations by column name, and by column position.
inline constexpr ColumnFanOut kByName{t::kColumnReduction, t::kColumnIndexAssigned, OF::Reject};
inline constexpr ColumnFanOut kByPosition{t::kColumnMapping, t::kColumnPositionAssigned, OF::Reject};
// Window statistics of frames.
inline constexpr ColumnFanOut kRolling{t::kRolling, t::kAllSlotsFilled, OF::Reject};
inline constexpr ColumnFanOut kExpanding{t::kExpanding, t::kAllSlotsFilled, OF::Reject};
inline constexpr ColumnFanOut kEwm{t::kEwm, t::kAllSlotsFilled, OF::Reject};
// Grouped aggregations by name. Results are placed by position: two value columns
// with one label still give two results.
inline constexpr ColumnFanOut kGroupAggregate{t::kDenseAggregate, t::kColumnIndexAssigned, OF::Reject};
// Row gathers and reorders; their workers never fail, so a failure is a panic.
inline constexpr ColumnFanOut kTakePositions{t::kTakePositions, t::kEveryColumnGathered, OF::Panic};
inline constexpr ColumnFanOut kReorderRows{t::kReorderRows, t::kEveryColumnGathered, OF::Panic, 262144};
inline constexpr ColumnFanOut kTakePositionRuns{t::kTakePositionRuns, t::kAllColumnsGathered, OF::Panic, 4000000};
inline constexpr ColumnFanOut kTakeRows{t::kTakeRows, t::kEveryColumnGathered, OF::Panic, 262144, 64};
// Per-column errors travel as Fallible results; the lowest failing column decides.
inline constexpr ColumnFanOut kReindex{t::kReindex, t::kEveryColumnBuilt, OF::Panic, 262144, 64};
inline constexpr ColumnFanOut kDotAssembly{t::kDotAssembly, t::kEveryOutputColumnBuilt, OF::Panic};
inline constexpr ColumnFanOut kKendallPrepare{{}, t::kEveryColumnPrepped, OF::Skip};
}  // namespace column_fan_out

// Workers for `columns` columns of `rows` rows: 1 (serial) below 2 columns or below
// `cell_threshold` cells (an overflowing product counts as large), else
// min(columns, worker_pool_size, max_workers).
std::uint64_t column_fan_out_workers(std::uint64_t columns, std::uint64_t rows, std::uint64_t cell_threshold,
                                     std::uint64_t max_workers = std::numeric_limits<std::uint64_t>::max());

// Row-wise work over t rows (row-wise reductions, stacking, JSON rows): serial below
// 50,000 rows or below 2 workers of 16,384 rows each; at most 16 ranges.
struct RowRangePlan {
  std::uint64_t workers;  // < 2: serial
  std::uint64_t step;     // rows per range
};
RowRangePlan row_range_plan(std::uint64_t rows);

// Workers of the dense var/std path over `rows` rows, `value_columns` Float64 columns
// and `groups` groups; below 2 the generic column loop runs instead.
std::uint64_t dense_variance_workers(std::uint64_t rows, std::uint64_t value_columns, std::uint64_t groups);

namespace fan_out_detail {
// Worker loop: claims `block` items at a time until the counter passes n.
template <class Work>
ClaimedList<ItemResult<Work>> claim_items(std::atomic<std::uint64_t>& column_claim_counter, std::uint64_t n,
                                          std::uint64_t block, const Work& work) {
  ClaimedList<ItemResult<Work>> list;
  for (;;) {
    const std::uint64_t first = column_claim_counter.fetch_add(block, std::memory_order_relaxed);
    if (first >= n) return list;
    const std::uint64_t last = n - first > block ? first + block : n;
    for (std::uint64_t i = first; i < last; ++i) list.emplace_back(i, work(i));
  }
}

template <class Work>
void start_claim_workers(FanOutScope<ClaimedList<ItemResult<Work>>>& scope, std::uint64_t workers,
                         std::atomic<std::uint64_t>& column_claim_counter, std::uint64_t n, std::uint64_t block,
                         const Work& work) {
  QV_CHECK(block != 0, "claim block is non-zero");
  for (std::uint64_t k = 0; k < workers; ++k) {
    scope.start([&column_claim_counter, n, block, &work] { return claim_items(column_claim_counter, n, block, work); });
  }
}
}  // namespace fan_out_detail

// Places every (index, result) into its slot, a later result replacing an earlier one.
template <class R>
std::vector<std::optional<R>> place_claimed(std::vector<ClaimedList<R>> lists, std::uint64_t n) {
  std::vector<std::optional<R>> slots(n);
  for (auto& list : lists) {
    for (auto& [index, result] : list) {
      if (index >= n) fan_out_detail::panic_index_out_of_bounds(n, index);
      slots[index] = std::move(result);
    }
  }
  return slots;
}

// The slots' results in slot order; an empty slot is the panic `check`.
template <class R>
std::vector<R> take_gathered_slots(std::vector<std::optional<R>> slots, std::string_view check) {
  std::vector<R> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot) QV_PANIC(std::string(check));
    out.push_back(std::move(*slot));
  }
  return out;
}

// As above for per-item errors: the first error in slot order met before any empty
// slot is thrown.
template <class R>
std::vector<R> take_gathered_slots(std::vector<std::optional<Fallible<R>>> slots, std::string_view check) {
  std::vector<R> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot) QV_PANIC(std::string(check));
    if (slot->error) std::rethrow_exception(slot->error);
    out.push_back(std::move(*slot->value));
  }
  return out;
}

// Claims items on `workers` threads and joins them under the area's policy; the
// workers' lists come back in start order.
template <class Work>
std::vector<ClaimedList<ItemResult<Work>>> par_claim_lists(std::uint64_t workers, std::uint64_t n, const Work& work,
                                                           std::string_view area, OnWorkerFailure on_failure,
                                                           std::uint64_t block = 1) {
  std::atomic<std::uint64_t> column_claim_counter{0};
  using List = ClaimedList<ItemResult<Work>>;
  FanOutScope<List> scope(workers,
                          on_failure == OnWorkerFailure::Reject ? WorkerErrors::AsResults : WorkerErrors::AsPanics);
  fan_out_detail::start_claim_workers(scope, workers, column_claim_counter, n, block, work);
  switch (on_failure) {
    case OnWorkerFailure::Reject:
      return join_workers_or_reject(scope, area);
    case OnWorkerFailure::Skip:
      return join_workers_skipping_failed(scope);
    case OnWorkerFailure::Panic:
      break;
  }
  return join_workers_in_order(scope, area);
}

// Joined claim fan-out whose failed worker is the area-text panic; `block` items per claim.
template <class Work>
std::vector<ClaimedList<ItemResult<Work>>> par_claim_scope(std::uint64_t workers, std::uint64_t n, const Work& work,
                                                           std::string_view area, std::uint64_t block = 1) {
  return par_claim_lists(workers, n, work, area, OnWorkerFailure::Panic, block);
}

// Claim fan-out whose failed worker abandons the attempt: none tells the caller to
// compute serially.
template <class Work>
std::optional<std::vector<ClaimedList<ItemResult<Work>>>> par_claim_scope_or_fallback(std::uint64_t workers,
                                                                                       std::uint64_t n,
                                                                                       const Work& work,
                                                                                       std::uint64_t block = 1) {
  std::atomic<std::uint64_t> column_claim_counter{0};
  FanOutScope<ClaimedList<ItemResult<Work>>> scope(workers, WorkerErrors::AsPanics);
  fan_out_detail::start_claim_workers(scope, workers, column_claim_counter, n, block, work);
  return join_workers_or_abandon(scope);
}

// Column-parallel map over n columns on `workers` threads; work(i) -> R for column i.
// Results in column order; failures as the area's ColumnFanOut says.
template <class Work>
auto par_column_map_scope(std::uint64_t workers, std::uint64_t n, const Work& work, const ColumnFanOut& form) {
  return take_gathered_slots(place_claimed(par_claim_lists(workers, n, work, form.area, form.on_failure), n),
                             form.check);
}

// The gate every column-wise operation runs: serial on the calling thread below the
// area's size (the first error, in column order, ends the loop), else the fan-out.
template <class Work>
auto par_map_columns(std::uint64_t n, std::uint64_t rows, const Work& work, const ColumnFanOut& form) {
  const std::uint64_t workers = column_fan_out_workers(n, rows, form.cell_threshold, form.max_workers);
  if (workers >= 2) return par_column_map_scope(workers, n, work, form);
  std::vector<std::optional<ItemResult<Work>>> slots;
  slots.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) slots.emplace_back(work(i));
  return take_gathered_slots(std::move(slots), form.check);
}

// Window statistics of a frame: one (label text, column) pair per listed column.
template <class Work>
auto par_window_columns_scope(std::uint64_t workers, std::uint64_t n, const Work& work, const ColumnFanOut& kind) {
  return par_column_map_scope(workers, n, work, kind);
}

// Grouped aggregation by name, results by value-column position.
template <class Work>
auto par_group_aggregate_scope(std::uint64_t workers, std::uint64_t n, const Work& work) {
  return par_column_map_scope(workers, n, work, column_fan_out::kGroupAggregate);
}

// Dense group transforms: work(i) -> std::optional<R>, none where the dense kernel does
// not take column i. The slots come back unchecked (none = absent or never reached);
// a failed worker is the panic `area` (fan_out_text::kCumDense or kDenseTransform).
template <class Work>
auto par_dense_group_scope(std::uint64_t workers, std::uint64_t n, const Work& work, std::string_view area)
    -> std::vector<ItemResult<Work>> {
  auto lists = par_claim_lists(workers, n, work, area, OnWorkerFailure::Panic);
  std::vector<ItemResult<Work>> slots(n);
  for (auto& list : lists) {
    for (auto& [index, result] : list) {
      if (index >= n) fan_out_detail::panic_index_out_of_bounds(n, index);
      slots[index] = std::move(result);
    }
  }
  return slots;
}

// The dense-layout path of a group transform over n value columns of `rows` rows:
// every column's result in list order, or none when some column is not taken, so the
// caller runs its general grouping path for the whole call.
template <class Work>
auto map_dense_group_columns(std::uint64_t n, std::uint64_t rows, const Work& work, std::string_view area)
    -> std::optional<std::vector<typename ItemResult<Work>::value_type>> {
  std::vector<ItemResult<Work>> slots;
  const std::uint64_t workers = column_fan_out_workers(n, rows, 16384);
  if (workers >= 2) {
    slots = par_dense_group_scope(workers, n, work, area);
  } else {
    slots.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) slots.push_back(work(i));
  }
  std::vector<typename ItemResult<Work>::value_type> out;
  out.reserve(n);
  for (auto& slot : slots) {
    if (!slot) return std::nullopt;
    out.push_back(std::move(*slot));
  }
  return out;
}

// Dense var/std, phase 1: the rows cut into `workers` contiguous ranges,
// fn(start, end) -> partition record; records in row order.
template <class Fn>
auto par_variance_partitions_scope(std::uint64_t workers, std::uint64_t rows, const Fn& fn) {
  QV_CHECK(workers != 0, "variance partitions have a worker");
  return par_chunk_results_or_reject(rows, ceil_div(rows, workers), fn, fan_out_text::kDenseVariancePartition);
}

// Dense var/std, phase 2: workers claim entries of the group order list;
// work(i) -> group result for entry i. The workers' lists in start order.
template <class Work>
auto par_variance_groups_scope(std::uint64_t workers, std::uint64_t entries, const Work& work) {
  return par_claim_lists(workers, entries, work, fan_out_text::kDenseVarianceGroup, OnWorkerFailure::Reject);
}

}  // namespace qv::columnar
