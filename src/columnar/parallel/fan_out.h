// Scoped fan-out: one call's work spread over worker threads started for that call.
//
// Every fan-out returns or throws only after every worker it started has ended. A
// worker body never lets an exception escape its thread: the outcome is captured and
// judged on the calling thread, in start order, by the fan-out's failure policy:
//   - panic with the area text ("<area>: <panic payload>"),
//   - engine error passed through unchanged, any other failure turned into
//     CompatibilityRejected carrying the area text,
//   - abandon (the caller computes serially), or skip the failed worker.
// A failure no join looked at (a worker released unjoined, or a chunk worker) ends
// the call with the panic "a scoped thread panicked"; a panic raised while starting or
// joining (a failed thread start, a broken invariant) wins over it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "columnar/parallel/thread_start.h"
#include "types/error.h"
#include "types/once_cell.h"

namespace qv::columnar {

namespace fan_out_detail {
[[noreturn]] void panic_spawn_failed(const std::system_error& err);
[[noreturn]] void panic_worker(std::string_view area);
[[noreturn]] void panic_scoped_thread();
[[noreturn]] void panic_index_out_of_bounds(std::uint64_t len, std::uint64_t index);
std::exception_ptr rejected(std::string_view area);
}  // namespace fan_out_detail

constexpr std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// Whether a worker's engine error (qv::Error) is a result of the fan-out or a failure
// like any other.
enum class WorkerErrors : std::uint8_t { AsPanics, AsResults };

// Result of a worker whose body returns nothing.
struct Done {};

// The workers of one fan-out call, in start order, with their captured outcomes.
// The destructor waits for every started worker, so an exception leaving the call
// (a failed start, a join that panics) is raised only after all workers have ended.
template <class R>
class FanOutScope {
 public:
  struct Outcome {
    std::optional<R> value;
    std::exception_ptr failure;
    bool engine_error = false;
    bool taken = false;  // a join looked at it
  };

  FanOutScope(std::size_t capacity, WorkerErrors errors)
      : outcomes_(std::make_unique<Outcome[]>(capacity)), capacity_(capacity), errors_(errors) {
    threads_.reserve(capacity);
  }
  FanOutScope(const FanOutScope&) = delete;
  FanOutScope& operator=(const FanOutScope&) = delete;
  ~FanOutScope() { wait_all(); }

  // Starts a worker running body() -> R. A thread that cannot start is the panic
  // "failed to spawn thread: <system error>"; the workers already started keep running.
  template <class Body>
  void start(Body body) {
    QV_CHECK(threads_.size() < capacity_, "fan-out workers within the reserved count");
    Outcome* out = &outcomes_[threads_.size()];
    try {
      check_thread_start_allowed();
      threads_.emplace_back([out, body = std::move(body), chain = once_cell_init_chain()]() mutable noexcept {
        const OnceCellInitScope inherited(chain);
        capture(*out, body);
      });
    } catch (const std::system_error& err) {
      fan_out_detail::panic_spawn_failed(err);
    }
  }

  std::size_t started() const { return threads_.size(); }

  // Waits for worker `i` and hands its outcome to the caller.
  Outcome& join(std::size_t i) {
    if (threads_[i].joinable()) threads_[i].join();
    outcomes_[i].taken = true;
    return outcomes_[i];
  }

  // Scope end on a path that raised nothing itself: waits for every worker, then
  // reports a panic that no join took.
  void finish() {
    wait_all();
    for (std::size_t i = 0; i < threads_.size(); ++i) {
      const Outcome& o = outcomes_[i];
      const bool is_panic = o.failure && !(o.engine_error && errors_ == WorkerErrors::AsResults);
      if (is_panic && !o.taken) fan_out_detail::panic_scoped_thread();
    }
  }

 private:
  template <class Body>
  static void capture(Outcome& out, Body& body) noexcept {
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        out.value.emplace();
      } else {
        out.value.emplace(body());
      }
    } catch (const qv::Error&) {
      out.failure = std::current_exception();
      out.engine_error = true;
    } catch (...) {
      out.failure = std::current_exception();
    }
  }

  void wait_all() {
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  // Declared before the threads: the threads are joined before the outcomes go.
  std::unique_ptr<Outcome[]> outcomes_;
  std::size_t capacity_;
  WorkerErrors errors_;
  std::vector<std::jthread> threads_;
};

// Joins in start order; the first failed worker ends the call with the panic
// "<area>: <panic payload>" (its own message is not carried over).
template <class R>
std::vector<R> join_workers_in_order(FanOutScope<R>& scope, std::string_view area) {
  std::vector<R> results;
  results.reserve(scope.started());
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    if (o.failure) fan_out_detail::panic_worker(area);
    results.push_back(std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  return results;
}

// Joins in start order; the first failed worker decides: its engine error is thrown
// unchanged, any other failure becomes CompatibilityRejected(area). Thrown after every
// worker has ended, unless an unjoined worker panicked ("a scoped thread panicked").
template <class R>
std::vector<R> join_workers_or_reject(FanOutScope<R>& scope, std::string_view area) {
  std::vector<R> results;
  results.reserve(scope.started());
  std::exception_ptr error;
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    if (o.failure) {
      error = o.engine_error ? o.failure : fan_out_detail::rejected(area);
      break;
    }
    results.push_back(std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  if (error) std::rethrow_exception(error);
  return results;
}

// Joins in start order; the first failed worker's exception is thrown again as it was
// raised (no area text, whatever its type), after every worker has ended.
template <class R>
std::vector<R> join_workers_rethrowing(FanOutScope<R>& scope) {
  std::vector<R> results;
  results.reserve(scope.started());
  std::exception_ptr error;
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    if (o.failure) {
      if (!error) error = o.failure;
      continue;
    }
    if (!error) results.push_back(std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  if (error) std::rethrow_exception(error);
  return results;
}

// Joins in start order; a failed worker abandons the attempt (none), so the caller can
// compute serially instead.
template <class R>
std::optional<std::vector<R>> join_workers_or_abandon(FanOutScope<R>& scope) {
  std::vector<R> results;
  results.reserve(scope.started());
  bool abandoned = false;
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    if (o.failure) {
      abandoned = true;
      break;
    }
    results.push_back(std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  if (abandoned) return std::nullopt;
  return results;
}

// Joins every worker in start order; a failed worker contributes an empty result.
template <class R>
std::vector<R> join_workers_skipping_failed(FanOutScope<R>& scope) {
  std::vector<R> results;
  results.reserve(scope.started());
  for (std::size_t i = 0; i < scope.started(); ++i) {
    auto& o = scope.join(i);
    results.push_back(o.failure ? R{} : std::move(*o.value));
    o.value.reset();
  }
  scope.finish();
  return results;
}

// Maps `input` into `output` chunk by chunk, one worker per pair of chunks of
// `chunk_len` elements. Only min(|in|, |out|) elements are paired: output past the
// input's end is left as it was, input past the output's end is never read.
// fn(std::span<Out> out_chunk, std::span<const In> in_chunk), both of one length.
template <class In, class Out, class Fn>
void par_chunks_zip(std::span<In> input_span, std::span<Out> output, std::size_t chunk_len, const Fn& fn) {
  const std::span<const In> input = input_span;
  if (chunk_len == 0) QV_PANIC("chunk size must be non-zero");
  if (input.empty() || output.empty()) return;
  const std::size_t pairs = std::min(ceil_div(input.size(), chunk_len), ceil_div(output.size(), chunk_len));
  FanOutScope<Done> scope(pairs, WorkerErrors::AsPanics);
  for (std::size_t j = 0; j < pairs; ++j) {
    const std::size_t begin = j * chunk_len;
    const std::size_t len = std::min({chunk_len, input.size() - begin, output.size() - begin});
    const auto out_chunk = output.subspan(begin, len);
    const auto in_chunk = input.subspan(begin, len);
    scope.start([&fn, out_chunk, in_chunk] { fn(out_chunk, in_chunk); });
  }
  scope.finish();
}

// Fills `output` chunk by chunk, one worker per chunk of `chunk_len` elements.
// fn(std::span<Out> chunk, std::uint64_t chunk_index, std::uint64_t chunk_len); the
// chunk starts at chunk_index * chunk_len of the whole output.
template <class Out, class Fn>
void par_chunks_indexed(std::span<Out> output, std::size_t chunk_len, const Fn& fn) {
  if (chunk_len == 0) QV_PANIC("chunk size must be non-zero");
  const std::size_t chunks = ceil_div(output.size(), chunk_len);
  FanOutScope<Done> scope(chunks, WorkerErrors::AsPanics);
  for (std::size_t j = 0; j < chunks; ++j) {
    const std::size_t begin = j * chunk_len;
    const auto chunk = output.subspan(begin, std::min(chunk_len, output.size() - begin));
    scope.start([&fn, chunk, j, chunk_len] { fn(chunk, std::uint64_t{j}, std::uint64_t{chunk_len}); });
  }
  scope.finish();
}

namespace fan_out_detail {
template <class Fn>
using RangeResult = std::remove_cvref_t<std::invoke_result_t<const Fn&, std::uint64_t, std::uint64_t>>;

// One worker per range [0, c), [c, 2c), ... of [0, n).
template <class R, class Fn>
void start_ranges(FanOutScope<R>& scope, std::uint64_t n, std::uint64_t c, const Fn& fn) {
  for (std::uint64_t start = 0; start < n;) {
    const std::uint64_t end = n - start > c ? start + c : n;
    scope.start([&fn, start, end] { return fn(start, end); });
    start = end;
  }
}
}  // namespace fan_out_detail

// One worker per contiguous range of [0, n) with `step` rows each (the last shorter);
// fn(start, end) -> R. Results in range order; a failed worker ends the call with the
// area-text panic once every worker has ended.
template <class Fn>
auto par_row_ranges_scope(std::uint64_t n, std::uint64_t step, const Fn& fn, std::string_view area)
    -> std::vector<fan_out_detail::RangeResult<Fn>> {
  using R = fan_out_detail::RangeResult<Fn>;
  if (step == 0) QV_PANIC("assertion failed: step != 0");
  FanOutScope<R> scope(ceil_div(n, step), WorkerErrors::AsPanics);
  fan_out_detail::start_ranges(scope, n, step, fn);
  return join_workers_in_order(scope, area);
}

// One worker per chunk of `chunk_len` entries of a list of n, each returning an owned
// result; results in chunk order, a failed worker is the area-text panic.
template <class Fn>
auto par_chunk_results(std::uint64_t n, std::uint64_t chunk_len, const Fn& fn, std::string_view area)
    -> std::vector<fan_out_detail::RangeResult<Fn>> {
  using R = fan_out_detail::RangeResult<Fn>;
  if (chunk_len == 0) QV_PANIC("chunk size must be non-zero");
  FanOutScope<R> scope(ceil_div(n, chunk_len), WorkerErrors::AsPanics);
  fan_out_detail::start_ranges(scope, n, chunk_len, fn);
  return join_workers_in_order(scope, area);
}

// As par_chunk_results, but a worker's engine error is passed on and any other failure
// becomes CompatibilityRejected(area).
template <class Fn>
auto par_chunk_results_or_reject(std::uint64_t n, std::uint64_t chunk_len, const Fn& fn, std::string_view area)
    -> std::vector<fan_out_detail::RangeResult<Fn>> {
  using R = fan_out_detail::RangeResult<Fn>;
  if (chunk_len == 0) QV_PANIC("chunk size must be non-zero");
  FanOutScope<R> scope(ceil_div(n, chunk_len), WorkerErrors::AsResults);
  fan_out_detail::start_ranges(scope, n, chunk_len, fn);
  return join_workers_or_reject(scope, area);
}

// One worker per partition, in list order; fn(const P&) -> R. Results in list order;
// a failed worker is the area-text panic.
template <class P, class Fn>
auto par_partitions_scope(std::span<P> partitions, const Fn& fn, std::string_view area)
    -> std::vector<std::remove_cvref_t<std::invoke_result_t<const Fn&, const P&>>> {
  using R = std::remove_cvref_t<std::invoke_result_t<const Fn&, const P&>>;
  FanOutScope<R> scope(partitions.size(), WorkerErrors::AsPanics);
  for (const P& part : partitions) {
    scope.start([&fn, &part] { return fn(part); });
  }
  return join_workers_in_order(scope, area);
}

}  // namespace qv::columnar
