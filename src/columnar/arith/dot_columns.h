// Dot products of Float64 columns: a left matrix of K column views times weight vectors
// of K entries, computed at once (on the persistent job pool) or as lazy Float64
// columns whose values are computed on their first read, or in one batch with the
// other pending columns of a result over scoped workers.
//
// Every route keeps the arithmetic contract of dot_kernel/dot.h, so the dot settings,
// serial mode, worker counts and the processor's extensions never change a bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/parallel/env_knobs.h"
#include "dot_kernel/dot.h"

namespace qv::columnar {

// One left column: rows [offset, offset + rows) of a shared buffer.
using DotColumnView = F64ColumnSlice;
// The K views of a left matrix, shared by every result column built from it; the
// array's identity tells whether two columns share their left matrix.
using DotLeftMatrix = SharedBuf<DotColumnView>;

// The `rows`-long slices of the views; a view whose rows leave its buffer is a panic.
std::vector<std::span<const double>> dot_views_to_slices(std::span<const DotColumnView> left, std::uint64_t rows);

// One result vector over the first min(K, |weights|) views.
std::vector<double> dot_matrix_vector(std::span<const DotColumnView> left, std::span<const double> weights,
                                      std::uint64_t rows);

// One result vector per weight vector; the blocked kernel (with `packed` when it fits
// the left matrix) for two or more vectors where the processor has the extensions. A
// weight vector shorter than K is a panic on every route.
std::vector<std::vector<double>> dot_multi_vector(std::span<const DotColumnView> left, std::span<const double> packed,
                                                  dot::DotSlices weights, std::uint64_t rows);

// The packed panels of the left matrix, or an empty buffer without the extensions.
dot::PackedPanels dot_prepack_left(std::span<const DotColumnView> left, std::uint64_t rows);

// Workers for `tasks` tasks of `work` in all: at most the limit (lowered by
// QV_DOT_MAX_WORKERS when that is set and smaller), at most one per task, at least 1,
// and no more than work / per_worker (per_worker 0: no such bound).
std::uint64_t dot_worker_count(u128 work, std::uint64_t limit, std::uint64_t tasks, u128 per_worker);
// The same with the cap given (0: none).
std::uint64_t dot_worker_count_with_cap(std::uint64_t cap, u128 work, std::uint64_t limit, std::uint64_t tasks,
                                        u128 per_worker);


// A Float64 column of `rows` rows whose values are the product of the left matrix with
// `weights` (K entries), computed once on the first read or by a batch. A view whose
// rows leave its buffer, or weights of another length than K, is a panic.
Column column_lazy_dot(DotLeftMatrix left, SharedBuf<double> weights, std::uint64_t rows);

// Whether the column holds a lazy dot product not computed yet.
bool column_lazy_dot_pending(const Column& column);

// The dot settings, read from QV_DOT_SERIAL, QV_DOT_MAX_WORKERS, QV_DOT_WORK_PER_WORKER
// and QV_DOT_POOL_WORK_PER_CHUNK once per process.
struct DotSettings {
  bool serial = false;
  std::uint64_t max_workers = 0;
  u128 work_per_worker = 2'000'000;
  u128 pool_work_per_chunk = 200'000;
};
const DotSettings& dot_settings();

// The product of the left matrix with every weight vector, in order, as jobs of the
// persistent job pool: each job takes a run of consecutive weight vectors, and the left
// matrix is packed once for all jobs when each takes more than one. One job (on the
// calling thread) in serial mode.
std::vector<std::vector<double>> dot_multi_vector_pooled(DotLeftMatrix left, std::vector<SharedBuf<double>> weights,
                                                         std::uint64_t rows);
// The same under explicit settings (max_workers and pool_work_per_chunk).
std::vector<std::vector<double>> dot_multi_vector_pooled_with(DotLeftMatrix left,
                                                              std::vector<SharedBuf<double>> weights,
                                                              std::uint64_t rows, const DotSettings& settings);

// Workers of a batch of `pending` columns of `work` cells (rows x K) in all: 1 with the
// serial setting or fewer than 2 pending, else dot_worker_count over worker_pool_size()
// (1 in serial mode).
std::uint64_t dot_batch_workers(u128 work, std::uint64_t pending, const DotSettings& settings);

// Computes every pending lazy dot column among `columns` (others are left alone),
// consecutive columns over one left matrix together through the blocked kernel, over
// scoped workers when dot_batch_workers allows. A cell that a reader filled meanwhile
// keeps its value.
void materialize_lazy_dot_columns(std::span<const Column> columns);
// The same under explicit settings.
void materialize_lazy_dot_columns_with(std::span<const Column> columns, const DotSettings& settings);

}  // namespace qv::columnar
