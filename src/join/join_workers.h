// How many workers the join code fans out to.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::join {

// Past this many workers the per-column work of a join is too small to gain.
inline constexpr std::uint64_t kJoinWorkerCap = 16;

// The pool size capped at kJoinWorkerCap.
std::uint64_t join_worker_cap(std::uint64_t pool_size);

// Read from the worker pool at the first parallel decision of a join and kept for the
// life of the process, so a first reading of 1 (serial mode) keeps every later join serial.
std::uint64_t join_worker_count();

// Rows per range when [0, n) is split over the join workers; n itself (at least 1) when
// it is too small to split.
std::uint64_t join_range_step(std::uint64_t n);

// Runs fn(start, end) over the ranges of join_range_step(n), on the join workers when
// there are several; a failed worker is the panic "join range worker panicked".
void for_join_ranges(std::uint64_t n, const std::function<void(std::uint64_t, std::uint64_t)>& fn);

}  // namespace qv::join
