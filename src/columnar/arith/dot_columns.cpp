#include "columnar/arith/dot_columns.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "columnar/storage/column_views.h"
#include "columnar/parallel/fan_out.h"
// GCC (12) reports the pool's optional result sender as maybe uninitialised: a false
// positive of its inlining, not a read of an empty optional.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "columnar/parallel/job_pool.h"
#pragma GCC diagnostic pop
#include "columnar/storage/storage_checks.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

namespace {

void check_weights_cover(dot::DotSlices weights, std::uint64_t k) {
  for (std::uint64_t c = 0; c < weights.size(); ++c) {
    if (weights[c].size() < k)
      QV_PANIC(fmt::format("dot: weight vector {} holds {} entries, expected at least {}", c, weights[c].size(), k));
  }
}

std::span<const double> view_slice(const DotColumnView& view, std::uint64_t rows) {
  const auto all = span_of(view.buffer);
  checked_range_end(view.offset, rows, all.size());
  return all.subspan(view.offset, rows);
}

// A lazy dot column found pending at the start of a batch.
struct PendingDot {
  const ColumnStorage* storage;
  const F64WeightedSum* backing;
};

bool is_pending(const F64WeightedSum& b) { return b.typed.get() == nullptr; }

std::vector<PendingDot> pending_lazy_dot_backings(std::span<const Column> columns) {
  std::vector<PendingDot> out;
  for (const Column& c : columns) {
    const auto* b = c.storage().get_if<F64WeightedSum>();
    if (b && is_pending(*b)) out.push_back({&c.storage(), b});
  }
  return out;
}

// Stores a computed vector unless a reader filled the cell first (its value is equal).
void store(const F64WeightedSum& b, std::vector<double> values) { b.typed.set(share_vec(std::move(values))); }

void compute_alone(const F64WeightedSum& b) {
  if (!is_pending(b)) return;
  store(b, dot_matrix_vector(span_of(b.columns), span_of(b.weights), b.rows));
}

// Panels packed once for a whole batch, with the left matrix and row count they belong to.
struct SharedPanels {
  const std::vector<DotColumnView>* left = nullptr;
  std::uint64_t rows = 0;
  dot::PackedPanels packed;
};

bool same_left(const F64WeightedSum& a, const F64WeightedSum& b) { return a.columns == b.columns && a.rows == b.rows; }

// Consecutive pending columns over one left matrix go through the blocked kernel
// together; a run of one, or one that changed meanwhile, is computed column by column.
void dot_materialize_chunk(std::span<const PendingDot> chunk, const SharedPanels* shared) {
  if (!dot::dot_wide_enabled()) {
    for (const PendingDot& p : chunk) compute_alone(*p.backing);
    return;
  }
  std::size_t i = 0;
  while (i < chunk.size()) {
    const F64WeightedSum& head = *chunk[i].backing;
    if (!is_pending(head)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < chunk.size() && same_left(head, *chunk[end].backing)) ++end;
    const std::span<const PendingDot> run = chunk.subspan(i, end - i);
    i = end;

    const auto left = span_of(head.columns);
    std::vector<const ColumnStorage*> storages;
    for (const PendingDot& p : run) storages.push_back(p.storage);
    const auto gathered = weighted_sum_pending_weights(storages);
    const bool all_cover = std::all_of(gathered.begin(), gathered.end(),
                                       [&](const auto& w) { return w.second >= left.size(); });
    if (run.size() < 2 || gathered.size() != run.size() || !all_cover) {
      for (const PendingDot& p : run) compute_alone(*p.backing);
      continue;
    }
    std::vector<std::span<const double>> weights;
    weights.reserve(gathered.size());
    for (const auto& [data, len] : gathered) weights.emplace_back(data, len);
    const auto slices = dot_views_to_slices(left, head.rows);
    const bool panels_fit = shared && shared->left == head.columns.get() && shared->rows == head.rows;
    auto results = panels_fit ? dot::dot_f64_kernel(shared->packed, slices, weights, head.rows)
                              : dot::dot_pack_and_multiply(slices, weights, head.rows);
    for (std::size_t c = 0; c < run.size(); ++c) store(*run[c].backing, std::move(results[c]));
  }
}

// One scoped worker per consecutive chunk; a failed worker is "a scoped thread
// panicked" once every worker has ended.
template <class Fn>
void dot_scoped_fanout(std::span<const PendingDot> pending, std::uint64_t chunk, const Fn& fn) {
  FanOutScope<Done> scope(ceil_div(pending.size(), chunk), WorkerErrors::AsPanics);
  for (std::uint64_t start = 0; start < pending.size(); start += chunk) {
    const auto part = pending.subspan(start, std::min<std::uint64_t>(chunk, pending.size() - start));
    scope.start([&fn, part] { fn(part); });
  }
  scope.finish();
}

// One job of the pooled product; it owns what it reads, so it may outlive a caller
// that failed.
struct DotPoolJob {
  DotLeftMatrix left;
  std::shared_ptr<const dot::PackedPanels> packed;
  std::vector<SharedBuf<double>> weights;
  std::uint64_t rows;
};

std::vector<std::vector<double>> run_dot_pool_job(DotPoolJob job) {
  std::vector<std::span<const double>> weights;
  weights.reserve(job.weights.size());
  for (const auto& w : job.weights) weights.push_back(span_of(w));
  const auto packed = job.packed ? std::span<const double>(*job.packed) : std::span<const double>();
  return dot_multi_vector(span_of(job.left), packed, weights, job.rows);
}

}  // namespace

std::vector<std::span<const double>> dot_views_to_slices(std::span<const DotColumnView> left, std::uint64_t rows) {
  std::vector<std::span<const double>> out;
  out.reserve(left.size());
  for (const DotColumnView& v : left) out.push_back(view_slice(v, rows));
  return out;
}

std::vector<double> dot_matrix_vector(std::span<const DotColumnView> left, std::span<const double> weights,
                                      std::uint64_t rows) {
  const std::uint64_t used = std::min<std::uint64_t>(left.size(), weights.size());
  if (dot::dot_wide_enabled())
    return dot::dot_matrix_vector_wide(dot_views_to_slices(left.first(used), rows), weights, rows);
  std::vector<double> out(rows, 0.0);
  for (std::uint64_t k = 0; k < used; ++k) {
    const double w = weights[k];
    const double* x = view_slice(left[k], rows).data();
    double* o = out.data();
    for (std::uint64_t i = 0; i < rows; ++i) o[i] = o[i] + w * x[i];
  }
  return out;
}

std::vector<std::vector<double>> dot_multi_vector(std::span<const DotColumnView> left, std::span<const double> packed,
                                                  dot::DotSlices weights, std::uint64_t rows) {
  check_weights_cover(weights, left.size());
  if (weights.size() >= 2 && dot::dot_wide_enabled())
    return dot::dot_f64_kernel(packed, dot_views_to_slices(left, rows), weights, rows);
  std::vector<std::vector<double>> out;
  out.reserve(weights.size());
  for (const auto& w : weights) out.push_back(dot_matrix_vector(left, w, rows));
  return out;
}

dot::PackedPanels dot_prepack_left(std::span<const DotColumnView> left, std::uint64_t rows) {
  if (!dot::dot_wide_enabled()) return {};
  return dot::dot_pack_panels(dot_views_to_slices(left, rows), rows);
}

std::uint64_t dot_worker_count_with_cap(std::uint64_t cap, u128 work, std::uint64_t limit, std::uint64_t tasks,
                                        u128 per_worker) {
  const std::uint64_t workers = std::max<std::uint64_t>(1, std::min(tasks, cap_workers(cap, limit)));
  if (per_worker == 0) return workers;
  return std::min(work_limited_workers(work, per_worker), workers);
}

std::uint64_t dot_worker_count(u128 work, std::uint64_t limit, std::uint64_t tasks, u128 per_worker) {
  return dot_worker_count_with_cap(read_dot_max_workers_env(), work, limit, tasks, per_worker);
}

std::vector<std::vector<double>> dot_multi_vector_pooled(DotLeftMatrix left, std::vector<SharedBuf<double>> weights,
                                                         std::uint64_t rows) {
  return dot_multi_vector_pooled_with(std::move(left), std::move(weights), rows, dot_settings());
}

std::vector<std::vector<double>> dot_multi_vector_pooled_with(DotLeftMatrix left,
                                                              std::vector<SharedBuf<double>> weights,
                                                              std::uint64_t rows, const DotSettings& settings) {
  const std::uint64_t r = weights.size();
  if (r == 0) return {};
  const std::uint64_t k = span_of(left).size();
  JobPool& pool = job_pool();
  const std::uint64_t limit = serial_mode_active() ? 1 : std::max<std::uint64_t>(1, pool.slot_count());
  const u128 work = u128{rows} * k * r;
  const std::uint64_t workers =
      dot_worker_count_with_cap(settings.max_workers, work, limit, r, settings.pool_work_per_chunk);
  const std::uint64_t per_job = ceil_div(r, workers);

  std::shared_ptr<const dot::PackedPanels> packed;
  if (per_job > 1) packed = std::make_shared<const dot::PackedPanels>(dot_prepack_left(span_of(left), rows));
  std::vector<DotPoolJob> jobs;
  for (std::uint64_t start = 0; start < r; start += per_job) {
    const std::uint64_t end = std::min(r, start + per_job);
    jobs.push_back(DotPoolJob{.left = left,
                              .packed = packed,
                              .weights = std::vector<SharedBuf<double>>(weights.begin() + start, weights.begin() + end),
                              .rows = rows});
  }
  auto parts = job_pool_run(pool, std::move(jobs), [](DotPoolJob job) { return run_dot_pool_job(std::move(job)); });
  std::vector<std::vector<double>> out;
  out.reserve(r);
  for (auto& part : parts)
    for (auto& v : part) out.push_back(std::move(v));
  return out;
}

Column column_lazy_dot(DotLeftMatrix left, SharedBuf<double> weights, std::uint64_t rows) {
  const auto views = span_of(left);
  dot_views_to_slices(views, rows);
  if (span_of(weights).size() != views.size())
    QV_PANIC(fmt::format("dot: {} weights for {} left columns", span_of(weights).size(), views.size()));
  StoragePtr storage = make_storage(F64WeightedSum{.columns = std::move(left), .weights = std::move(weights), .rows = rows});
  return Column(DType(DTypeKind::Float64), std::move(storage), validity_new_all_valid(rows));
}

bool column_lazy_dot_pending(const Column& column) {
  const auto* b = column.storage().get_if<F64WeightedSum>();
  return b && is_pending(*b);
}

const DotSettings& dot_settings() {
  static const DotSettings settings{
      .serial = read_dot_serial_env(),
      .max_workers = read_dot_max_workers_env(),
      .work_per_worker = read_dot_work_per_worker_env(),
      .pool_work_per_chunk = read_dot_pool_work_per_chunk_env()};
  return settings;
}

std::uint64_t dot_batch_workers(u128 work, std::uint64_t pending, const DotSettings& settings) {
  if (settings.serial || pending < 2) return 1;
  return dot_worker_count_with_cap(settings.max_workers, work, worker_pool_size(), pending, settings.work_per_worker);
}

void materialize_lazy_dot_columns(std::span<const Column> columns) {
  materialize_lazy_dot_columns_with(columns, dot_settings());
}

void materialize_lazy_dot_columns_with(std::span<const Column> columns, const DotSettings& settings) {
  const std::vector<PendingDot> pending = pending_lazy_dot_backings(columns);
  u128 work = 0;
  for (const PendingDot& p : pending) work += u128{p.backing->rows} * span_of(p.backing->columns).size();
  const std::uint64_t workers = dot_batch_workers(work, pending.size(), settings);
  if (workers <= 1) {
    for (const PendingDot& p : pending) compute_alone(*p.backing);
    return;
  }

  // One packing serves every worker when the whole batch shares its left matrix.
  std::unique_ptr<SharedPanels> shared;
  const F64WeightedSum& first = *pending.front().backing;
  const bool one_left = std::all_of(pending.begin(), pending.end(),
                                    [&](const PendingDot& p) { return same_left(first, *p.backing); });
  if (dot::dot_wide_enabled() && one_left && first.columns) {
    shared = std::make_unique<SharedPanels>();
    shared->left = first.columns.get();
    shared->rows = first.rows;
    shared->packed = dot_prepack_left(*first.columns, first.rows);
  }
  const SharedPanels* panels = shared.get();
  dot_scoped_fanout(pending, ceil_div(pending.size(), workers),
                    [panels](std::span<const PendingDot> part) { dot_materialize_chunk(part, panels); });
}

}  // namespace qv::columnar
