#include "columnar/parallel/fan_out.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/thread_start.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"

namespace qv::columnar {

namespace {
// Stands for a worker's panic payload, which is not carried over.
constexpr std::string_view kPanicPlaceholder = "<panic payload>";

std::atomic<std::int64_t> g_thread_starts_left{-1};
std::atomic<std::uint64_t> g_thread_starts{0};
}  // namespace

void check_thread_start_allowed() {
  if (g_thread_starts_left.load(std::memory_order_relaxed) >= 0 &&
      g_thread_starts_left.fetch_sub(1, std::memory_order_relaxed) <= 0) {
    g_thread_starts_left.store(0, std::memory_order_relaxed);
    throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
  }
  g_thread_starts.fetch_add(1, std::memory_order_relaxed);
}

namespace test_hooks {
void limit_thread_starts(std::int64_t allowed) {
  g_thread_starts_left.store(allowed < 0 ? -1 : allowed, std::memory_order_relaxed);
}
std::uint64_t thread_starts() { return g_thread_starts.load(std::memory_order_relaxed); }
}  // namespace test_hooks

namespace fan_out_detail {

void panic_spawn_failed(const std::system_error& err) {
  QV_PANIC(fmt::format("failed to spawn thread: {} (os error {})", err.code().message(), err.code().value()));
}

void panic_worker(std::string_view area) { QV_PANIC(fmt::format("{}: {}", area, kPanicPlaceholder)); }

void panic_scoped_thread() { QV_PANIC("a scoped thread panicked"); }

void panic_index_out_of_bounds(std::uint64_t len, std::uint64_t index) {
  QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

std::exception_ptr rejected(std::string_view area) {
  return std::make_exception_ptr(qv::CompatibilityRejected(std::string(area)));
}

}  // namespace fan_out_detail

std::uint64_t column_fan_out_workers(std::uint64_t columns, std::uint64_t rows, std::uint64_t cell_threshold,
                                     std::uint64_t max_workers) {
  if (columns < 2) return 1;
  std::uint64_t cells = 0;
  const bool overflow = __builtin_mul_overflow(rows, columns, &cells);
  if (!overflow && cells < cell_threshold) return 1;
  const std::uint64_t workers = std::min({columns, worker_pool_size(), max_workers});
  return workers >= 2 ? workers : 1;
}

RowRangePlan row_range_plan(std::uint64_t rows) {
  constexpr std::uint64_t kMinRows = 50000;
  constexpr std::uint64_t kRowsPerWorker = 16384;
  constexpr std::uint64_t kMaxRanges = 16;
  if (rows < kMinRows) return {1, rows};
  std::uint64_t workers = std::min(rows / kRowsPerWorker, worker_pool_size());
  if (workers < 2) return {1, rows};
  workers = std::min(workers, kMaxRanges);
  return {workers, ceil_div(rows, workers)};
}

std::uint64_t dense_variance_workers(std::uint64_t rows, std::uint64_t value_columns, std::uint64_t groups) {
  constexpr std::uint64_t kMinRows = 2000000;
  constexpr std::uint64_t kMaxGroups = 16384;
  constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 26;
  constexpr std::uint64_t kRowsPerWorker = 131072;
  // Row numbers are kept in 32 bits.
  if (rows < kMinRows || rows >= (std::uint64_t{1} << 32)) return 1;
  if (value_columns == 0 || groups == 0 || groups > kMaxGroups) return 1;
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(rows, value_columns, &cells) || cells > kMaxCells) return 1;
  const std::uint64_t by_groups = std::max<std::uint64_t>(1, ceil_div(groups, 8));
  const std::uint64_t by_rows = std::max<std::uint64_t>(1, rows / kRowsPerWorker);
  return std::min({by_groups, by_rows, worker_pool_size()});
}

}  // namespace qv::columnar
