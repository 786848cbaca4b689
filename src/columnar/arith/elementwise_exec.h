// Parallel elementwise execution: one output element per row, the rows cut into
// contiguous chunks computed on short-lived workers that write disjoint slices of one
// output allocated before they start.
//
// The fixed gate (at most 8 workers, parallel from 200,000 rows) serves the column
// arithmetic; the configurable gate follows the QV_ELEMENTWISE_* settings. Serial and
// parallel runs compute the same loop, so results never depend on the path.
#pragma once

#include <cstdint>
#include <span>

namespace qv::columnar {

inline constexpr std::uint64_t kElementwiseParMin = 200000;
inline constexpr std::uint64_t kElementwiseMaxWorkers = 8;

// Workers below 2 mean a serial run over all rows; `chunk` is rows per worker.
struct ElementwisePlan {
  std::uint64_t workers = 1;
  std::uint64_t chunk = 0;
  bool parallel() const { return workers >= 2; }
};

// Serial in serial mode, on fewer than 2 processors or below 200,000 rows; else
// min(processors, 8) workers of ceil(n / workers) rows.
ElementwisePlan elementwise_fixed_plan(std::uint64_t n);
// The same cut with the QV_ELEMENTWISE_MAX_WORKERS cap and QV_ELEMENTWISE_PAR_MIN threshold.
ElementwisePlan elementwise_configured_plan(std::uint64_t n);

// A borrowed callable fn(start, end) -> flag bits for the rows [start, end).
class RowRangeFn {
 public:
  template <class F>
  RowRangeFn(const F& f)  // NOLINT: implicit, borrowed for the call
      : obj_(&f), call_([](const void* o, std::uint64_t s, std::uint64_t e) -> std::uint32_t {
          return (*static_cast<const F*>(o))(s, e);
        }) {}
  std::uint32_t operator()(std::uint64_t start, std::uint64_t end) const { return call_(obj_, start, end); }

 private:
  const void* obj_;
  std::uint32_t (*call_)(const void*, std::uint64_t, std::uint64_t);
};

// One worker per chunk [k * chunk, min((k + 1) * chunk, n)), started in order; returns
// when all have ended, with the OR of their flag bits. A zero chunk panics "chunk size
// must be non-zero", a thread that cannot start "failed to spawn thread", and a failed
// worker "a scoped thread panicked" once every worker has ended.
std::uint32_t elementwise_fanout_ranges(std::uint64_t n, std::uint64_t chunk, RowRangeFn fn);

// Runs fn over all n rows: one call on the calling thread, or the plan's fan-out.
std::uint32_t elementwise_run(std::uint64_t n, const ElementwisePlan& plan, RowRangeFn fn);

// out[j] = f(row start + j) chunk by chunk: fill(out_chunk, start) per chunk.
template <class T, class Fill>
void elementwise_fanout(std::span<T> out, std::uint64_t chunk, const Fill& fill) {
  elementwise_fanout_ranges(out.size(), chunk, [&](std::uint64_t s, std::uint64_t e) -> std::uint32_t {
    fill(out.subspan(s, e - s), s);
    return 0;
  });
}

// fill(out_chunk, start) over the whole output, serially or under the plan.
template <class T, class Fill>
void elementwise_fill(std::span<T> out, const ElementwisePlan& plan, const Fill& fill) {
  elementwise_run(out.size(), plan, [&](std::uint64_t s, std::uint64_t e) -> std::uint32_t {
    fill(out.subspan(s, e - s), s);
    return 0;
  });
}

}  // namespace qv::columnar
